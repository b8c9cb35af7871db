#include "auth.hpp"

#include <argon2.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "util.hpp"

namespace okurova::service {
namespace {

// At most one hash per core runs at a time: extra sign-ins wait here instead of all
// taking their 19 MiB at once and slowing each other down.
class Gate {
 public:
  Gate() : free_(usable_cores()) {}
  void enter() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return free_ > 0; });
    --free_;
  }
  void leave() {
    { std::lock_guard lock(mu_); ++free_; }
    cv_.notify_one();
  }

 private:
  unsigned free_;
  std::mutex mu_;
  std::condition_variable cv_;
};

Gate& gate() {
  static Gate g;
  return g;
}

struct Turn {
  Turn() { gate().enter(); }
  ~Turn() { gate().leave(); }
};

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
  int rc;
  {
    Turn turn;
    rc = argon2id_hash_encoded(kArgonPasses, kArgonMemoryKiB, kArgonLanes, pin.data(), pin.size(), salt.data(),
                               salt.size(), 32, encoded.data(), encoded.size());
  }
  if (rc != ARGON2_OK) throw std::runtime_error(std::string("argon2id failed: ") + argon2_error_message(rc));
  encoded.resize(encoded.find('\0') == std::string::npos ? encoded.size() : encoded.find('\0'));
  return encoded;
}

bool verify_pin(std::string_view pin, const std::string& encoded) {
  Turn turn;
  return argon2id_verify(encoded.c_str(), pin.data(), pin.size()) == ARGON2_OK;
}

void verify_dummy(std::string_view pin) { (void)verify_pin(pin, dummy_hash()); }

}  // namespace okurova::service
