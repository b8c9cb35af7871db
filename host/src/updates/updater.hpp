#pragma once
// The update facility: check the endpoint, download and verify a named version into the
// pending-update slot, hand the slot's content out for installing. Safe to call from
// background threads; the slot is the only shared state.
#include <optional>
#include <string>

#include "identity/result.hpp"
#include "updates/manifest.hpp"
#include "updates/slot.hpp"
#include "updates/update_settings.hpp"

namespace okurova::updates {

class Updater {
 public:
  explicit Updater(UpdateSettings settings);

  // The offered version, or none.
  Result<std::optional<std::string>> check() const;
  // Asks again, requires the offer to be exactly `version`, downloads, verifies, stores.
  Status download(const std::string& version);
  // Empties the slot; its content only when it holds exactly `version`.
  Result<PendingUpdate> take_for_install(const std::string& version);

  // Verifies `bytes` as the package of `version` (also the root installer's check).
  Status verify_package(const std::string& bytes, const std::string& signature, const std::string& version) const;

  PendingSlot& slot() { return slot_; }
  const UpdateSettings& settings() const { return settings_; }

 private:
  Result<std::optional<Offer>> ask() const;

  UpdateSettings settings_;
  PendingSlot slot_;
};

}  // namespace okurova::updates
