/*
 * Keeps text secrets in the desktop's Secret Service through libsecret's blocking calls. Reading,
 * writing and erasing all pass the same schema and the same service and account pair, so they
 * address the same item. Errors arrive as a GError, which take_message() turns into text and
 * frees.
 */
#include "vault/secret_service_store.hpp"

#include <libsecret/secret.h>

namespace okurova::vault {
namespace {

// Items are found by the two attributes alone, whatever schema name wrote them.
const SecretSchema* schema() {
  static const SecretSchema s = [] {
    // Zero-initialising leaves a null name after the two attributes, which is how libsecret finds
    // the end of the list.
    SecretSchema x{};
    x.name = "org.okurova.dorad.vault";
    x.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    x.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    x.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return x;
  }();
  return &s;
}

// Takes ownership of the error, which must not be used afterwards. A null error still gives a
// text, so a failure is never reported without one.
std::string take_message(GError* error) {
  std::string m = error && error->message ? error->message : "unknown Secret Service error";
  if (error) g_error_free(error);
  return m;
}

}  // namespace

Result<std::optional<std::string>> SecretServiceStore::read(const std::string& service, const std::string& account) {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(), "account",
                                              account.c_str(), nullptr);
  // A null secret alone does not tell a failed lookup from a missing entry, so the error is
  // examined first.
  if (error) {
    if (secret) secret_password_free(secret);
    return Failure{take_message(error)};
  }
  if (!secret) return std::optional<std::string>();
  std::optional<std::string> out(secret);
  secret_password_free(secret);  // wipes the copy libsecret held
  return out;
}

std::optional<std::string> SecretServiceStore::write(const std::string& service, const std::string& account,
                                                     const std::string& secret) {
  GError* error = nullptr;
  // The closing nullptr ends the variable list of attribute pairs. An item with the same
  // attributes is replaced.
  const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Okurova güvenli kasa anahtarı",
                                                 secret.c_str(), nullptr, &error, "service", service.c_str(),
                                                 "account", account.c_str(), nullptr);
  if (!ok || error) return take_message(error);
  return std::nullopt;
}

std::optional<std::string> SecretServiceStore::erase(const std::string& service, const std::string& account) {
  GError* error = nullptr;
  // The boolean result is ignored because it is also false when nothing matched; only an error
  // counts as failure.
  secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(),
                             nullptr);
  if (error) return take_message(error);
  return std::nullopt;
}

SecretServiceStore& system_credential_store() {
  // Created on the first call and shared by all later ones.
  static SecretServiceStore store;
  return store;
}

}  // namespace okurova::vault
