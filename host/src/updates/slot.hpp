#pragma once
// The pending-update slot: at most one downloaded and verified update, shared by the
// download (a background task) and the install (the command thread) under one lock.
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "identity/result.hpp"

namespace okurova::updates {

struct PendingUpdate {
  std::string version;
  std::string bytes;      // the package
  std::string signature;  // kept so the installer can check the same bytes again
};

class PendingSlot {
 public:
  // Replaces whatever was there.
  Status store(PendingUpdate update);
  // Takes the content out, leaving the slot empty.
  Result<std::optional<PendingUpdate>> take();

  // Runs `fn` under the lock. If it throws, the slot is marked unusable (its content may
  // be half-written) and every later store or take answers "Güncelleme hazırlanamadı.".
  Status locked(const std::function<void(std::optional<PendingUpdate>&)>& fn);

 private:
  std::mutex mutex_;
  bool broken_ = false;
  std::optional<PendingUpdate> content_;
};

}  // namespace okurova::updates
