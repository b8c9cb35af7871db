#include "auth.hpp"

#include <argon2.h>

#include <stdexcept>
#include <thread>

#include "util.hpp"
#include "workers.hpp"

namespace okurova::service {
namespace {

// PIN hashes run on threads of their own, one per core: extra sign-ins wait their turn
// instead of all taking their memory at once, and the hashing never waits behind uploads
// (which run on lower-priority threads of their own).
Workers& hashers() {
  static Workers w(usable_cores(), 0);
  return w;
}

const std::string& dummy_hash() {
  static const std::string h = hash_pin("000000");
  return h;
}

}  // namespace

bool is_valid_pin(std::string_view pin) {
  if (pin.size() < 4 || pin.size() > 6) return false;
  for (char c : pin) if (c < '0' || c > '9') return false;
  return true;
}

std::string hash_pin(std::string_view pin) {
  const std::string salt = random_bytes(16);
  const std::size_t len = argon2_encodedlen(kArgonPasses, kArgonMemoryKiB, kArgonLanes, 16, 32, Argon2_id);
  std::string encoded(len, '\0');
  int rc = ARGON2_OK;
  hashers().run([&] {
    rc = argon2id_hash_encoded(kArgonPasses, kArgonMemoryKiB, kArgonLanes, pin.data(), pin.size(), salt.data(),
                               salt.size(), 32, encoded.data(), encoded.size());
  });
  if (rc != ARGON2_OK) throw std::runtime_error(std::string("argon2id failed: ") + argon2_error_message(rc));
  encoded.resize(encoded.find('\0') == std::string::npos ? encoded.size() : encoded.find('\0'));
  return encoded;
}

bool verify_pin(std::string_view pin, const std::string& encoded) {
  bool ok = false;
  hashers().run([&] { ok = argon2id_verify(encoded.c_str(), pin.data(), pin.size()) == ARGON2_OK; });
  return ok;
}

void verify_dummy(std::string_view pin) { (void)verify_pin(pin, dummy_hash()); }

}  // namespace okurova::service
