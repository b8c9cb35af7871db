#pragma once
#include <string_view>

#ifndef OKUROVA_VERSION
#error "OKUROVA_VERSION is set by the build"
#endif
#ifndef OKUROVA_SERVICE_ORIGIN
#define OKUROVA_SERVICE_ORIGIN "https://sonuc.okurova.org"
#endif

namespace okurova::settings {

// Fixed when the program is built; nothing here is read from a file at run time.
inline constexpr std::string_view kProductName = "Okurova Hızlı Okuma";
inline constexpr std::string_view kVersion = OKUROVA_VERSION;
inline constexpr std::string_view kApplicationId = "org.okurova.dorad";
inline constexpr std::string_view kFrontendDocument = "APP-" OKUROVA_VERSION ".html";

// The results service: the production origin chosen at build time, and the local
// development service on loopback, which is always allowed.
inline constexpr std::string_view kServiceOrigin = OKUROVA_SERVICE_ORIGIN;
inline constexpr std::string_view kLoopbackServiceOrigin = "http://127.0.0.1:3300";

// The document is served from this scheme and host.
inline constexpr std::string_view kScheme = "okurova";
inline constexpr std::string_view kOrigin = "okurova://app";

}  // namespace okurova::settings
