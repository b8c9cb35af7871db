#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "identity/result.hpp"

namespace okurova::updates {

// An update the endpoint offers: its version, where its package lies and the package's
// signature (Base64 of a Minisign signature file).
struct Offer {
  std::string version;
  std::string url;
  std::string signature;
  std::string notes;
};

// Reads the endpoint's answer. 204 = no update; a `version` not above `current` = no
// update (downgrades are never offered); otherwise the package of the first platform
// key found in `platforms`, else the top-level `url` and `signature`.
Result<std::optional<Offer>> read_manifest(long status, std::string_view body, std::string_view current,
                                           const std::vector<std::string>& platform_keys);

}  // namespace okurova::updates
