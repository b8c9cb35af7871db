/*
 * Exercises asset lookup, decompression and content types, first with small assets compressed on
 * the spot and finally with the assets embedded in the program. The Fixture compresses its items
 * with brotli() and keeps the blobs alive beside the entries made from them.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/asset_map.hpp"
#include "settings/settings.hpp"

using namespace okurova::assets;

namespace {

std::string brotli(const std::string& raw) {
  // The size goes in as the buffer's capacity and comes back as the number of bytes written, hence
  // the resize afterwards.
  size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
  std::string out(size, '\0');
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, raw.size(), reinterpret_cast<const uint8_t*>(raw.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

struct Fixture {
  std::vector<std::string> blobs;
  std::vector<EmbeddedAsset> entries;
  Fixture(std::initializer_list<std::pair<const char*, std::string>> items) {
    // Reserving prevents reallocation, so blobs already handed to an entry stay at the same
    // address while later ones are added.
    blobs.reserve(items.size());
    for (const auto& [path, raw] : items) {
      blobs.push_back(brotli(raw));
      entries.push_back({path, blobs.back(), raw.size()});
    }
  }
};

}  // namespace

TEST(AssetMap, LookupRetriesHtmlThenIndexAndNeverFallsBackToTheDocument) {
  Fixture f{{"/APP-0.5.69.html", "<html>doc</html>"},
            {"/lx-assets/patterns/p1.webp", "RIFFxxxxWEBP"},
            {"/help.html", "help"},
            {"/guide/index.html", "guide"}};
  AssetMap map(f.entries);
  struct Case { const char* path; const char* expect; };
  // "/APP-0.5.69" shows that dots in a name do not stop the ".html" retry, and "/guide" that the
  // index is tried as well. The null cases cover the root, a ".." segment that must not be
  // resolved, and paths without a leading slash.
  const Case cases[] = {
      {"/APP-0.5.69.html", "/APP-0.5.69.html"},
      {"/APP-0.5.69", "/APP-0.5.69.html"},
      {"/help", "/help.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/lx-assets/patterns/p1.webp", "/lx-assets/patterns/p1.webp"},
      {"/lx-assets/patterns/missing.webp", nullptr},
      {"/", nullptr},
      {"/index.html", nullptr},
      {"/lx-assets/../APP-0.5.69.html", nullptr},
      {"APP-0.5.69.html", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const EmbeddedAsset* e = map.lookup(c.path);
    if (c.expect) {
      ASSERT_NE(e, nullptr) << c.path;
      EXPECT_EQ(e->path, c.expect) << c.path;
    } else {
      EXPECT_EQ(e, nullptr) << c.path;
    }
  }
}

TEST(AssetMap, DecompressesAndRejectsADamagedStream) {
  // The non-ASCII tail makes bytes and characters differ: 5000 + 15 bytes in UTF-8 for 5008
  // characters, so the recorded size must count bytes.
  Fixture f{{"/a.html", std::string(5000, 'x') + "ğüşiöçİı"}};
  auto ok = AssetMap::decompress(f.entries[0]);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, std::string(5000, 'x') + "ğüşiöçİı");

  std::string broken = f.blobs[0].substr(0, f.blobs[0].size() / 2);
  // The recorded size stays correct, so the truncated stream is the only thing wrong with this
  // entry.
  EmbeddedAsset damaged{"/a.html", broken, f.entries[0].size};
  EXPECT_FALSE(AssetMap::decompress(damaged).has_value());
}

TEST(AssetMap, ContentTypeFromExtension) {
  struct Case { const char* path; const char* type; };
  // The upper-case ".WEBP" needs a match that ignores case, and "/dir.v2/noext" checks that a dot
  // in a folder name is not taken for an extension.
  const Case cases[] = {
      {"/APP-0.5.69.html", "text/html; charset=utf-8"},
      {"/lx-assets/differences/a-1.WEBP", "image/webp"},
      {"/x.png", "image/png"},
      {"/x.svg", "image/svg+xml"},
      {"/x.json", "application/json"},
      {"/dir.v2/noext", "application/octet-stream"},
      {"/x.unknown", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(content_type(c.path), c.type) << c.path;
}

TEST(AssetMap, EmbeddedMapHoldsTheDocumentAndItDecompresses) {
  AssetMap map(embedded_assets());
  const std::string key = "/" + std::string(okurova::settings::kFrontendDocument);
  const EmbeddedAsset* doc = map.lookup(key);
  ASSERT_NE(doc, nullptr);
  auto html = AssetMap::decompress(*doc);
  ASSERT_TRUE(html.has_value());
  // Finding the title shows that the decompressed bytes really are the application's page.
  EXPECT_NE(html->find("Okurova Hızlı Okuma"), std::string::npos);
  EXPECT_EQ(map.lookup("/index.html"), nullptr);
}
