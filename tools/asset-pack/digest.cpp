/*
 * Computes SHA-256 digests and encodes them as Base64 text through OpenSSL.
 */
#include "digest.hpp"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace okurova::pack {

std::string base64(std::string_view bytes) {
  // Four characters per started group of three bytes: 5 bytes give 8. The encoder's closing NUL
  // lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string sha256_base64(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md.data(), &len, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha256 failed");
  }
  // Only len bytes of the larger buffer are digest.
  return base64(std::string_view(reinterpret_cast<const char*>(md.data()), len));
}

}  // namespace okurova::pack
