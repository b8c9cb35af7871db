/*
 * Performs one blocking HTTPS GET through libcurl and returns the status with the whole body in
 * memory. fetch turns away other schemes before it creates a curl handle; curl then passes the
 * answer piece by piece to write_cb, which fills a Sink on fetch's stack and enforces the size
 * limit. An HTTP error such as 404 still counts as a successful fetch, so callers have to look at
 * the status.
 */
#include "updates/http.hpp"

#include <curl/curl.h>

#include <memory>

#include "updates/messages.hpp"

namespace okurova::updates {
namespace {

struct Sink {
  std::string body;
  std::size_t limit;
  bool overflow = false;
};

size_t write_cb(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // Tested before appending, so the body never grows past the limit: with limit 10 and 8 bytes
  // held, a 3-byte piece is refused and 8 remain. A limit of 0 switches the test off.
  if (sink->limit && sink->body.size() + n > sink->limit) {
    sink->overflow = true;
    return 0;  // aborts the transfer
  }
  sink->body.append(data, n);
  return n;
}

bool is_https(const std::string& url) {
  if (url.size() < 8) return false;
  std::string scheme = url.substr(0, 8);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "https://";
}

}  // namespace

void init_http() { curl_global_init(CURL_GLOBAL_DEFAULT); }

Result<Response> fetch(const std::string& url, const FetchOptions& options) {
  if (!is_https(url)) return Failure{std::string(messages::kNotEncrypted)};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return Failure{std::string(messages::kTransfer) + "curl"};
  Sink sink{{}, options.max_bytes};
  char error[CURL_ERROR_SIZE] = {0};
  struct curl_slist* headers = nullptr;
  // curl_slist_append copies the text, so the temporary string may go.
  if (!options.accept.empty()) headers = curl_slist_append(headers, ("Accept: " + options.accept).c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, curl_slist_free_all);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.total_ms);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.total_ms);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // background threads: no SIGALRM for name look-ups
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_cb);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "okurova-update");
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  const CURLcode rc = curl_easy_perform(c);
  // Comes before the rc test because the refused write also makes curl report an error, which
  // would hide the real reason.
  if (sink.overflow) return Failure{std::string(messages::kTooLarge)};
  if (rc != CURLE_OK) {
    // curl does not fill the buffer for every error; the generic text stands in then.
    std::string why = error[0] ? error : curl_easy_strerror(rc);
    return Failure{std::string(messages::kTransfer) + why};
  }
  Response r;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  r.body = std::move(sink.body);
  return r;
}

}  // namespace okurova::updates
