#pragma once
#include <string>
#include <string_view>

namespace okurova::pack {

std::string base64(std::string_view bytes);
// SHA-256 of the bytes, standard Base64 with padding, as CSP hash sources use it.
std::string sha256_base64(std::string_view bytes);

}  // namespace okurova::pack
