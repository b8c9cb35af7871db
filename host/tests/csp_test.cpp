/*
 * Checks that the content security policy fits the page that is really embedded in the program.
 * The tests unpack that page from the asset map, scan it for inline scripts and style tags, and
 * compare the result with the embedded hashes and with the policy text that build_csp assembles.
 * Scripts are admitted by the hash of their exact text, styles by a nonce put into the page for
 * one load, so page and policy have to be built from the same values.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "assets/asset_map.hpp"
#include "assets/csp.hpp"
#include "digest.hpp"
#include "html_scan.hpp"
#include "settings/settings.hpp"

using namespace okurova::assets;
namespace pack = okurova::pack;

namespace {

// Returns one directive with its sources but without the closing semicolon, or an empty string
// when the name is absent. From "img-src 'self'; font-src data:" the name img-src gives "img-src
// 'self'". The last directive has no semicolon after it and runs to the end of the text.
std::string directive(const std::string& csp, const std::string& name) {
  const size_t at = csp.find(name + " ");
  if (at == std::string::npos) return {};
  const size_t end = csp.find(';', at);
  return csp.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The asset map is keyed by paths with a leading slash and holds compressed data, so the document
// name gets a slash and the result is unpacked before use.
std::string built_document() {
  AssetMap map(embedded_assets());
  return *AssetMap::decompress(*map.lookup("/" + std::string(okurova::settings::kFrontendDocument)));
}

}  // namespace

TEST(Csp, HashesMatchEveryInlineScriptOfTheBuiltDocument) {
  const std::string html = built_document();
  const auto blocks = pack::inline_script_blocks(html);
  ASSERT_GE(blocks.size(), 2u);  // the boot watcher and the application module
  const auto hashes = embedded_script_hashes();
  // Hashes and blocks are compared by position, so their numbers have to agree before the loop
  // indexes both.
  ASSERT_EQ(hashes.size(), blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(hashes[i], "sha256-" + pack::sha256_base64(blocks[i])) << "block " << i;
  }
  const std::string csp = build_csp({}, hashes, "n0nce");
  // A hash source takes effect only inside single quotes, so the search includes them.
  for (auto h : hashes) EXPECT_NE(directive(csp, "script-src").find("'" + std::string(h) + "'"), std::string::npos);
}

TEST(Csp, ScriptScanSkipsExternalScriptsAndKeepsExactText) {
  // Four traps for the scanner: tag names in capitals, line breaks and spaces that belong to the
  // hashed text, data-src, which is not src, and the longer tag name scripts, which is not a
  // script.
  const std::string html =
      "<script>a()</script><SCRIPT type=\"module\">\n b() </SCRIPT><script src=\"x.js\"></script>"
      "<script data-src=\"y\">c()</script><scripts>no</scripts>";
  const auto blocks = pack::inline_script_blocks(html);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0], "a()");
  EXPECT_EQ(blocks[1], "\n b() ");
  EXPECT_EQ(blocks[2], "c()");
}

TEST(Csp, PolicyHasEveryDirectiveWithTheServiceOriginsAndTheNonce) {
  CspSources s;
  s.connect = {"https://sonuc.example", "http://127.0.0.1:3300"};
  const std::string_view hashes[] = {"sha256-AAA="};
  const std::string csp = build_csp(s, hashes, "abc123");
  EXPECT_EQ(directive(csp, "default-src"), "default-src 'self'");
  EXPECT_EQ(directive(csp, "connect-src"), "connect-src 'self' https://sonuc.example http://127.0.0.1:3300");
  EXPECT_EQ(directive(csp, "img-src"), "img-src 'self' data: blob:");
  EXPECT_EQ(directive(csp, "style-src"), "style-src 'self' 'unsafe-inline' 'nonce-abc123'");
  EXPECT_EQ(directive(csp, "font-src"), "font-src 'self' data:");
  EXPECT_EQ(directive(csp, "script-src"), "script-src 'self' 'unsafe-inline' 'sha256-AAA='");
  EXPECT_EQ(directive(csp, "object-src"), "object-src 'none'");
  EXPECT_EQ(directive(csp, "base-uri"), "base-uri 'self'");
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos);
}

TEST(Csp, EveryStyleBlockGetsTheLoadsFreshNonce) {
  const std::string html = built_document();
  const std::regex style_tag("<style[^>]*>");
  // Iterating to the default-constructed end iterator counts the style tags in the page as built.
  const size_t styles = std::distance(std::sregex_iterator(html.begin(), html.end(), style_tag), std::sregex_iterator());
  ASSERT_GE(styles, 1u);

  const std::string n1 = fresh_nonce();
  const std::string n2 = fresh_nonce();
  EXPECT_NE(n1, n2);
  EXPECT_EQ(n1.size(), 24u);
  const std::string served = apply_style_nonce(html, n1);
  EXPECT_EQ(served.find(kStyleNoncePlaceholder), std::string::npos);
  size_t with_nonce = 0;
  for (auto it = std::sregex_iterator(served.begin(), served.end(), style_tag); it != std::sregex_iterator(); ++it) {
    if (it->str().find("nonce=\"" + n1 + "\"") != std::string::npos) ++with_nonce;
  }
  // Equal counts prove that no style tag was passed over; a single tag without the nonce would
  // make the left side smaller.
  EXPECT_EQ(with_nonce, styles);
}
