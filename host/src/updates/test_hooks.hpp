#pragma once
// Only the test build of the host (okurova-testhooks) reads these; the shipped program
// is compiled without them, so no variable can point it at another server, key,
// certificate authority or installer.
#include <cstdlib>
#include <string>

#include "updates/update_settings.hpp"

namespace okurova::updates {

inline void apply_test_hooks([[maybe_unused]] UpdateSettings& settings, [[maybe_unused]] std::string& installer) {
#ifdef OKUROVA_TEST_HOOKS
  if (const char* v = std::getenv("OKUROVA_TEST_UPDATE_ENDPOINT")) settings.endpoint = v;
  if (const char* v = std::getenv("OKUROVA_TEST_UPDATE_CA")) settings.ca_file = v;
  if (const char* v = std::getenv("OKUROVA_TEST_UPDATE_PUBLIC_KEY")) settings.public_key = v;
  if (const char* v = std::getenv("OKUROVA_TEST_UPDATE_INSTALLER")) installer = v;
#endif
}

}  // namespace okurova::updates
