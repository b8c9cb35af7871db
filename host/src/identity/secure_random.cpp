/*
 * Loops over getrandom, since one call may deliver fewer bytes than asked; a zero size succeeds at
 * once.
 */
#include "identity/secure_random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace okurova::identity {

std::optional<std::string> secure_random(void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t n = getrandom(out, size, 0);
    if (n < 0) {
      // A signal interrupted the call before it delivered anything.
      if (errno == EINTR) continue;
      return std::string(std::strerror(errno));
    }
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

}  // namespace okurova::identity
