/*
 * Keeps the pending update behind one mutex. store and take pass small lambdas to locked, which
 * turns exceptions into failures. The mutex is not recursive, so a function given to locked must
 * not call back into the same slot.
 */
#include "updates/slot.hpp"

#include "updates/messages.hpp"

namespace okurova::updates {

Status PendingSlot::locked(const std::function<void(std::optional<PendingUpdate>&)>& fn) {
  std::unique_lock lock(mutex_, std::defer_lock);
  try {
    lock.lock();
  } catch (const std::system_error&) {
    return Failure{std::string(messages::kNotPrepared)};
  }
  if (broken_) return Failure{std::string(messages::kNotPrepared)};
  try {
    fn(content_);
  } catch (...) {
    broken_ = true;
    content_.reset();
    return Failure{std::string(messages::kNotPrepared)};
  }
  return ok_status();
}

Status PendingSlot::store(PendingUpdate update) {
  return locked([&](std::optional<PendingUpdate>& slot) { slot = std::move(update); });
}

Result<std::optional<PendingUpdate>> PendingSlot::take() {
  std::optional<PendingUpdate> out;
  Status s = locked([&](std::optional<PendingUpdate>& slot) {
    out = std::move(slot);
    // Moving from an optional leaves it engaged, so reset is what empties the slot.
    slot.reset();
  });
  if (!s) return s.failure();
  return out;
}

}  // namespace okurova::updates
