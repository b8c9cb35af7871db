#pragma once
// The record format: "LXV1", a 12-byte nonce, the AES-256-GCM ciphertext of the
// payload (no associated data) and the 16-byte tag.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "identity/result.hpp"

namespace okurova::vault {

inline constexpr std::string_view kMagic = "LXV1";
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kHeaderSize = 4 + kNonceSize;
inline constexpr std::size_t kKeySize = 32;

// Key bytes, wiped when they go out of scope.
class Key {
 public:
  Key() = default;
  Key(const Key& other) : bytes_(other.bytes_) {}
  Key& operator=(const Key& other) {
    bytes_ = other.bytes_;
    return *this;
  }
  ~Key();
  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }
  static constexpr std::size_t size() { return kKeySize; }

 private:
  std::array<unsigned char, kKeySize> bytes_{};
};

// A whole record for the payload under a fresh nonce from the system's random source.
Result<std::string> seal_record(const Key& key, std::string_view payload);

// The same with a given nonce (checks against other implementations use it).
Result<std::string> seal_record_with_nonce(const Key& key, std::string_view nonce, std::string_view payload);

// The plaintext of a whole record file, its tag checked. Not yet checked as text.
Result<std::string> open_record(const Key& key, std::string_view file);

}  // namespace okurova::vault
