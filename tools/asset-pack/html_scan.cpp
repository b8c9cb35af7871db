/*
 * Scans HTML text for inline scripts and picture paths by plain searching, without building a
 * document tree. Both scans move a position forward through the text; the script scan ignores
 * case, the picture scan does not.
 */
#include "html_scan.hpp"

#include <algorithm>
#include <cctype>
#include <set>

namespace okurova::pack {
namespace {

// word must be lower case, and at must not exceed text.size(), or the subtraction wraps around.
bool iequal_prefix(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  }
  return true;
}

size_t ifind(std::string_view text, std::string_view word, size_t from) {
  for (size_t i = from; i + word.size() <= text.size(); ++i) {
    if (iequal_prefix(text, i, word)) return i;
  }
  return std::string_view::npos;
}

// True when the tag's attribute text names a src attribute (src=, src =, bare src).
bool has_src_attribute(std::string_view attrs) {
  for (size_t i = 0; i + 3 <= attrs.size(); ++i) {
    if (!iequal_prefix(attrs, i, "src")) continue;
    // Checking both neighbours rejects data-src and srcset; the end of the text counts as a space.
    const bool start_ok = i == 0 || std::isspace(static_cast<unsigned char>(attrs[i - 1]));
    const char after = i + 3 < attrs.size() ? attrs[i + 3] : ' ';
    const bool end_ok = after == '=' || std::isspace(static_cast<unsigned char>(after)) || after == '/';
    if (start_ok && end_ok) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string_view> inline_script_blocks(std::string_view html) {
  std::vector<std::string_view> blocks;
  size_t pos = 0;
  while ((pos = ifind(html, "<script", pos)) != std::string_view::npos) {
    const size_t name_end = pos + 7;
    // Skips longer tag names that merely begin with script.
    if (name_end < html.size() && !(std::isspace(static_cast<unsigned char>(html[name_end])) || html[name_end] == '>')) {
      pos = name_end;
      continue;
    }
    const size_t tag_end = html.find('>', name_end);
    if (tag_end == std::string_view::npos) break;
    const size_t close = ifind(html, "</script", tag_end + 1);
    // An unclosed script ends the scan and is not reported.
    if (close == std::string_view::npos) break;
    if (!has_src_attribute(html.substr(name_end, tag_end - name_end))) {
      // The views point into html, so its text must outlive the result.
      blocks.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    }
    pos = close + 8;
  }
  return blocks;
}

std::vector<std::string> picture_references(std::string_view html) {
  static constexpr std::string_view kPrefix = "./lx-assets/";
  std::set<std::string> found;
  size_t pos = 0;
  while ((pos = html.find(kPrefix, pos)) != std::string_view::npos) {
    size_t end = pos + kPrefix.size();
    while (end < html.size()) {
      const unsigned char c = static_cast<unsigned char>(html[end]);
      if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') ++end;
      else break;
    }
    // Starting at pos + 1 drops the dot: "./lx-assets/a.png" becomes "/lx-assets/a.png". The
    // folder part is then 11 characters, kPrefix.size() - 1, so the search for a dot below begins
    // right after it.
    std::string ref(html.substr(pos + 1, end - pos - 1));
    // A bare folder prefix (code that builds names at run time) is not a picture.
    if (!ref.empty() && ref.back() != '/' && ref.find('.', kPrefix.size() - 1) != std::string::npos) found.insert(ref);
    pos = end;
  }
  return {found.begin(), found.end()};
}

}  // namespace okurova::pack
