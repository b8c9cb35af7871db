#pragma once
#include <string>
#include <string_view>
#include <vector>

#ifndef OKUROVA_UPDATE_ORIGIN
#define OKUROVA_UPDATE_ORIGIN ""
#endif
#ifndef OKUROVA_UPDATE_PUBLIC_KEY
#define OKUROVA_UPDATE_PUBLIC_KEY ""
#endif

namespace okurova::updates {

// Fixed when the program is built. An empty origin or key (the default of a build that
// was not given the maker's) refuses to check: nothing is asked of any server.
inline constexpr std::string_view kUpdateOrigin = OKUROVA_UPDATE_ORIGIN;
inline constexpr std::string_view kPublicKey = OKUROVA_UPDATE_PUBLIC_KEY;
#ifdef _WIN32
inline constexpr std::string_view kEndpointPath = "/updates/windows.json";
#else
inline constexpr std::string_view kEndpointPath = "/updates/linux.json";
#endif
inline constexpr long kTimeoutMs = 15000;
inline constexpr bool kSignedVersionRequired = true;
// Where the Linux package puts the installer that the host hands a download to.
inline constexpr std::string_view kInstallerPath = "/usr/libexec/okurova/okurova-update-install";
inline constexpr std::string_view kProgramPath = "/usr/bin/okurova";

// Platform keys looked up in a manifest's `platforms`, most specific first.
inline std::vector<std::string> platform_keys() {
#ifdef _WIN32
  return {"windows-x86_64-nsis", "windows-x86_64"};
#else
  return {"linux-x86_64-deb", "linux-x86_64"};
#endif
}

struct UpdateSettings {
  std::string endpoint;    // empty = not configured
  std::string public_key;  // Base64 of a Minisign public-key file
  std::vector<std::string> platform_keys;
  std::string current_version;
  long timeout_ms = kTimeoutMs;
  bool signed_version_required = kSignedVersionRequired;
  std::string ca_file;  // test builds only: the one authority trusted instead of the system's
  std::size_t max_manifest_bytes = 1u << 20;
  std::size_t max_package_bytes = 512u << 20;
};

// The settings of this build.
UpdateSettings build_settings();

}  // namespace okurova::updates
