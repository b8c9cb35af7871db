/*
 * Finds embedded files by request path and turns them back into plain bytes. A caller passes the
 * path to lookup, hands the entry it gets to decompress, and takes the media type from
 * content_type. The map holds only a view of the entry table, so that table must outlive both the
 * map and the pointers lookup returns. Nothing is cached: each decompress call builds a new
 * string.
 */
#include "assets/asset_map.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace okurova::assets {

// Scans in table order, so the first of two entries with the same path wins.
const EmbeddedAsset* AssetMap::find(std::string_view key) const {
  for (const EmbeddedAsset& e : entries_) {
    if (e.path == key) return &e;
  }
  return nullptr;
}

const EmbeddedAsset* AssetMap::lookup(std::string_view path) const {
  if (path.empty() || path.front() != '/') return nullptr;
  // Dot segments never name an entry; refusing them keeps the lookup a plain key match.
  if (path.find("/../") != std::string_view::npos || path.ends_with("/..")) return nullptr;
  if (const EmbeddedAsset* e = find(path)) return e;
  // For "/docs" the keys tried are "/docs", "/docs.html" and "/docs/index.html"; for "/" the last
  // one is "/index.html".
  if (const EmbeddedAsset* e = find(std::string(path) + ".html")) return e;
  std::string index(path);
  if (index.back() != '/') index += '/';
  index += "index.html";
  return find(index);
}

std::optional<std::string> AssetMap::decompress(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  // Passed in as the buffer's capacity and overwritten with the number of bytes produced.
  size_t decoded = out.size();
  const auto result = BrotliDecoderDecompress(asset.compressed.size(),
                                              reinterpret_cast<const uint8_t*>(asset.compressed.data()), &decoded,
                                              reinterpret_cast<uint8_t*>(out.data()));
  // A stream longer than the declared size fails for lack of room, and a shorter one is caught by
  // the size comparison.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
  return out;
}

std::string_view content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webp", "image/webp"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
      {".ico", "image/x-icon"},
  }};
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name, so "/v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "application/octet-stream";
  std::string ext(path.substr(dot));
  // Taking unsigned char matters because tolower is undefined for negative values other than EOF.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace okurova::assets
