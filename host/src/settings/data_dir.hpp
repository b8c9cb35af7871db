#pragma once
#include <filesystem>
#include <system_error>

namespace okurova::settings {

// <local application data>/<application id>: $OKUROVA_DATA_DIR when set (tests),
// else $XDG_DATA_HOME/<id>, else ~/.local/share/<id>. Not created here.
std::filesystem::path local_data_folder();

// Creates the folder (and missing parents) readable by the user only.
std::error_code ensure_folder(const std::filesystem::path& p);

}  // namespace okurova::settings
