#pragma once
// The operating system's store of secrets, reduced to what the vault needs: one text
// secret per (service, account). Linux uses the Secret Service; tests use a map.
#include <optional>
#include <string>

#include "identity/result.hpp"

namespace okurova::vault {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The stored secret, or nothing when there is no entry. A failure carries the
  // store's own error text (store unreachable, locked, refused).
  virtual Result<std::optional<std::string>> read(const std::string& service, const std::string& account) = 0;
  // Creates or replaces the entry; answers the store's error text on failure.
  virtual std::optional<std::string> write(const std::string& service, const std::string& account,
                                           const std::string& secret) = 0;
};

}  // namespace okurova::vault
