#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace okurova::vault {

// Standard alphabet, with "=" padding.
std::string base64_encode(std::string_view bytes);

// Strict: only the standard alphabet, padded to a multiple of four, no white space.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace okurova::vault
