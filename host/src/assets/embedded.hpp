#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace okurova::assets {

struct EmbeddedAsset {
  std::string_view path;        // absolute key, e.g. "/APP-0.5.69.html"
  std::string_view compressed;  // brotli stream
  std::size_t size;             // decompressed size
};

// Generated at build time from the built interface document and its pictures.
std::span<const EmbeddedAsset> embedded_assets();
// "sha256-…" sources for every inline script block of the document, in document order.
std::span<const std::string_view> embedded_script_hashes();

}  // namespace okurova::assets
