#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace okurova::pack {

// The text between <script ...> and </script> of every script element without a src
// attribute, in document order. Browsers hash exactly this text for 'sha256-…' sources.
std::vector<std::string_view> inline_script_blocks(std::string_view html);

// Every "./lx-assets/…" reference in the document (path without the leading "."),
// sorted and unique.
std::vector<std::string> picture_references(std::string_view html);

}  // namespace okurova::pack
