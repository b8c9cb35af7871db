/*
 * Works out where the program keeps its data from the environment, and creates folders on request.
 */
#include "settings/data_dir.hpp"

#include <cstdlib>

#include "settings/settings.hpp"

namespace okurova::settings {

std::filesystem::path local_data_folder() {
  // An empty variable counts as unset.
  if (const char* o = std::getenv("OKUROVA_DATA_DIR"); o && *o) return std::filesystem::path(o);
  const std::string id(kApplicationId);
  // A relative path is ignored, as the result would depend on the working directory.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x && std::filesystem::path(x).is_absolute()) {
    return std::filesystem::path(x) / id;
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / id;
}

std::error_code ensure_folder(const std::filesystem::path& p) {
  std::error_code ec;
  // An existing folder keeps its permissions.
  if (std::filesystem::is_directory(p, ec)) return {};
  std::filesystem::create_directories(p, ec);
  if (ec) return ec;
  // Narrows only the last folder; parents created above keep their default mode.
  std::filesystem::permissions(p, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  return ec;
}

}  // namespace okurova::settings
