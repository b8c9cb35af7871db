#pragma once
// The interface document as the service sends it: the same bytes on every load except the
// style nonce, which is fresh each time. Compressing a megabyte on every page load costs
// seconds of a core, so the parts between the nonce placeholders are compressed once, at
// start, and each answer splices its own nonce in as an uncompressed (stored) deflate block.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace okurova::service {

class DocumentCache {
 public:
  DocumentCache() = default;
  DocumentCache(std::string_view document, std::string_view placeholder);

  bool empty() const { return parts_.empty(); }
  // The document with every placeholder replaced by the nonce.
  std::string plain(std::string_view nonce) const;
  // The same bytes as one gzip member (what `plain` gives, once inflated).
  std::string gzip(std::string_view nonce) const;

 private:
  struct Part {
    std::string text, deflated;
    unsigned long crc = 0;
  };
  std::vector<Part> parts_;  // the text before the first placeholder, between two, after the last
  std::size_t plain_size_ = 0, gzip_size_ = 0;
};

// Whether an Accept-Encoding header accepts gzip (a listed "gzip" or "*" not given q=0).
bool accepts_gzip(std::string_view accept_encoding);

}  // namespace okurova::service
