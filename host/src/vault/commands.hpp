#pragma once
#include "bridge/bridge.hpp"
#include "vault/credential_store.hpp"

namespace okurova::vault {

// installation_id, vault_store and vault_load. The store must outlive the registry.
void register_vault_commands(bridge::CommandRegistry& registry, CredentialStore& store);

}  // namespace okurova::vault
