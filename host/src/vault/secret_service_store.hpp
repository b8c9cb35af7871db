#pragma once
#include "vault/credential_store.hpp"

namespace okurova::vault {

// The desktop's Secret Service (gnome-keyring or any other), through libsecret: one
// password item in the default collection per (service, account).
class SecretServiceStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override;
  std::optional<std::string> write(const std::string& service, const std::string& account,
                                   const std::string& secret) override;
  // Removes the entry; answers the store's error text on failure. Nothing in the
  // program removes keys; tests use it to simulate a user clearing the keyring.
  std::optional<std::string> erase(const std::string& service, const std::string& account);
};

// The instance the host's commands use.
SecretServiceStore& system_credential_store();

}  // namespace okurova::vault
