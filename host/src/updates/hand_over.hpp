#pragma once
#include <filesystem>
#include <string>

#include "identity/result.hpp"
#include "updates/slot.hpp"

namespace okurova::updates {

// Linux: writes the package and its signature into a new folder only the user can read
// (under `parent`), then starts `installer --hand-over <folder> <version> <host pid>`
// in a session of its own, so it outlives the program, which then ends. The installer
// asks the system (pkexec) to install, and reopens the program.
Status hand_over(const PendingUpdate& update, const std::filesystem::path& parent, const std::string& installer);

}  // namespace okurova::updates
