/*
 * Walks the bytes once, one sequence at a time, and stops at the first malformed one; empty input
 * is valid.
 */
#include "identity/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace okurova::identity {

bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // Records are mostly ASCII: skip such bytes 32 at a time.
    if (end - p >= 32) {
      std::uint64_t w[4];
      std::memcpy(w, p, sizeof w);
      // One set high bit among the 32 bytes sends the loop to the byte-wise path.
      if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) == 0) {
        p += 32;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    unsigned char lo = 0x80, hi = 0xbf;  // allowed range of the second byte
    // 0xc0 and 0xc1 are left out because they could only start overlong forms.
    if (c >= 0xc2 && c <= 0xdf) {
      extra = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
      extra = 2;
      if (c == 0xe0) lo = 0xa0;          // overlong
      if (c == 0xed) hi = 0x9f;          // surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
      extra = 3;
      if (c == 0xf0) lo = 0x90;          // overlong
      if (c == 0xf4) hi = 0x8f;          // above U+10FFFF
    } else {
      return false;
    }
    // A sequence needs extra + 1 bytes: with 0xe2 0x82 at the end, 2 <= 2 rejects it before p[2]
    // is read.
    if (end - p <= extra) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int i = 2; i <= extra; ++i) {
      if ((p[i] & 0xc0) != 0x80) return false;
    }
    p += extra + 1;
  }
  return true;
}

}  // namespace okurova::identity
