/*
 * Exposes the installation identifier and the vault to the command bridge. Each handler calls the
 * matching function and turns its result into one success or failure reply.
 */
#include "vault/commands.hpp"

#include <memory>

#include "identity/installation_id.hpp"
#include "vault/vault.hpp"

namespace okurova::vault {

void register_vault_commands(bridge::CommandRegistry& registry, CredentialStore& store) {
  using bridge::ArgType;
  using bridge::json;
  using bridge::Outcome;
  using bridge::Reply;
  // Both vault handlers capture this pointer, so the Vault lives as long as either of them and
  // they share one instance. It still only refers to the caller's store.
  auto vault = std::make_shared<Vault>(store);

  registry.add("installation_id", {}, [](const json&, Reply reply) {
    auto id = identity::read_or_create_installation_id();
    reply(id ? Outcome::success(id.value()) : Outcome::failure(id.error()));
  });

  registry.add("vault_store", {{"namespace", ArgType::String}, {"payload", ArgType::String}},
               [vault](const json& args, Reply reply) {
                 // The payload is taken by reference to spare a copy of what may be megabytes.
                 auto done = vault->store(args.at("namespace").get<std::string>(),
                                          args.at("payload").get_ref<const std::string&>());
                 reply(done ? Outcome::success() : Outcome::failure(done.error()));
               });

  registry.add("vault_load", {{"namespace", ArgType::String}}, [vault](const json& args, Reply reply) {
    auto text = vault->load(args.at("namespace").get<std::string>());
    if (!text) {
      reply(Outcome::failure(text.error()));
    } else if (text.value()) {
      reply(Outcome::success(std::move(*text.value())));
    } else {
      // Null means no record, which keeps it distinct from a stored empty text.
      reply(Outcome::success(nullptr));
    }
  });
}

}  // namespace okurova::vault
