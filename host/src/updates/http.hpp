#pragma once
#include <cstddef>
#include <string>

#include "identity/result.hpp"

namespace okurova::updates {

struct FetchOptions {
  long total_ms = 15000;         // the whole request, transfer included
  std::size_t max_bytes = 0;     // larger answers fail
  std::string accept;            // Accept header, empty = none
  std::string ca_file;           // empty = the system's authorities (test builds set one)
};

struct Response {
  long status = 0;
  std::string body;
};

// GET over TLS only: an http:// address, or a redirect to one, fails; certificates and
// host names are always verified.
Result<Response> fetch(const std::string& url, const FetchOptions& options);

// libcurl's global set-up; call once on the main thread before any background fetch.
void init_http();

}  // namespace okurova::updates
