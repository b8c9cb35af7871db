#pragma once
// The root installer's checks on the files a user handed it: only bytes read once into
// memory, from regular files (no links, nothing huge), signed by the built-in key for the
// named version, and newer than the installed program, may reach dpkg.
#include <string>

#include "identity/result.hpp"
#include "updates/update_settings.hpp"

namespace okurova::updates {

Result<std::string> read_verified_package(const std::string& package_path, const std::string& signature_path,
                                          const std::string& version, const UpdateSettings& settings);

}  // namespace okurova::updates
