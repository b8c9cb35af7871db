#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace okurova::assets {

// The placeholder every style block of the document carries in its nonce attribute.
inline constexpr std::string_view kStyleNoncePlaceholder = "LX_STYLE_NONCE_PLACEHOLDER";

struct CspSources {
  std::vector<std::string> connect;    // results-service origins (production and loopback)
  std::vector<std::string> font_css;   // web-font style-sheet origin, if any
  std::vector<std::string> font_files; // web-font file origin, if any
};

// The policy for one load: script hashes from the build, one nonce for every style block.
std::string build_csp(const CspSources& sources, std::span<const std::string_view> script_hashes,
                      std::string_view nonce);

// Replaces every nonce placeholder of the document by the load's nonce.
std::string apply_style_nonce(std::string_view document, std::string_view nonce);

// 128 bits from the operating system's secure random source, Base64.
std::string fresh_nonce();

}  // namespace okurova::assets
