#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assets/embedded.hpp"

namespace okurova::assets {

class AssetMap {
 public:
  explicit AssetMap(std::span<const EmbeddedAsset> entries) : entries_(entries) {}

  // Exact key, then key + ".html", then the folder's "index.html". Never falls back
  // to the interface document for an unknown path.
  const EmbeddedAsset* lookup(std::string_view path) const;

  // Decompressed bytes, or nothing when the stream is damaged.
  static std::optional<std::string> decompress(const EmbeddedAsset& asset);

 private:
  const EmbeddedAsset* find(std::string_view key) const;
  std::span<const EmbeddedAsset> entries_;
};

// Content type from the file extension (case-insensitive).
std::string_view content_type(std::string_view path);

}  // namespace okurova::assets
