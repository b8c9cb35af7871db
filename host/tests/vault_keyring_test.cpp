// Against the desktop's real Secret Service: run inside scripts/headless.sh, which
// starts a private D-Bus session with an unlocked keyring.
#include <gtest/gtest.h>

#include <string>

#include "identity/installation_id.hpp"
#include "vault/base64.hpp"
#include "vault/cipher.hpp"
#include "vault/secret_service_store.hpp"
#include "vault/vault.hpp"
#include "vault_test_support.hpp"

using namespace okurova;
using namespace okurova::vault;
using okurova::testing::DataFolder;
using okurova::testing::read_file;
namespace fs = std::filesystem;

namespace {

const std::string kNs = "progress-sync";

// Creates the identifier when the folder has none, so calling this changes the state that a test
// starts from.
std::string current_id() { return identity::read_or_create_installation_id().value(); }

// There are two layers of answer: a failed read is recorded as a test failure and then returned as
// nullopt, while nullopt without a recorded failure means the item does not exist.
std::optional<std::string> stored_secret(const std::string& account) {
  auto r = system_credential_store().read(service_name(), account);
  EXPECT_TRUE(r) << r.error();
  return r ? r.value() : std::nullopt;
}

}  // namespace

TEST(VaultKeyring, KeyIsAPaddedBase64ItemUnderServiceAndInstallation) {
  DataFolder dir;
  Vault v(system_credential_store());
  ASSERT_TRUE(v.store(kNs, "gerçek anahtar deposu"));
  auto loaded = v.load(kNs);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded.value(), "gerçek anahtar deposu");

  const auto secret = stored_secret(current_id());
  ASSERT_TRUE(secret);
  // 32 bytes fill ten groups of three and leave two over, so Base64 needs 11 groups of 4
  // characters, 44 in all, and ends in a single '='.
  ASSERT_EQ(secret->size(), 44u);
  EXPECT_EQ(secret->back(), '=');
  const auto raw = base64_decode(*secret);
  // The size has to be settled before the copy below, which writes as many bytes as were decoded
  // into the fixed-size key.
  ASSERT_TRUE(raw && raw->size() == 32);
  // The item's secret really is the record's key.
  Key key;
  std::copy(raw->begin(), raw->end(), key.data());
  EXPECT_EQ(open_record(key, read_file(dir.record(kNs, ".vault"))).value(), "gerçek anahtar deposu");

  ASSERT_TRUE(v.store(kNs, "ikinci"));
  EXPECT_EQ(stored_secret(current_id()), secret) << "the key is reused, not remade";
}

TEST(VaultKeyring, NeverStoredNamespaceCreatesNoItem) {
  DataFolder dir;
  Vault v(system_credential_store());
  // Fetched before the load so that the identifier already exists; an item created by the load
  // would then be found under this account.
  const std::string id = current_id();
  auto loaded = v.load(kNs);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded.value(), std::nullopt);
  EXPECT_EQ(stored_secret(id), std::nullopt);
}

TEST(VaultKeyring, RemovedItemGivesANewKeyAndOldRecordsReadAsNone) {
  DataFolder dir;
  Vault v(system_credential_store());
  ASSERT_TRUE(v.store(kNs, "anahtar silinmeden önce"));
  const std::string id = current_id();
  const auto before = stored_secret(id);
  ASSERT_TRUE(before);

  // erase answers with an optional error, so nullopt means the item was removed.
  ASSERT_EQ(system_credential_store().erase(service_name(), id), std::nullopt);
  auto loaded = v.load(kNs);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded.value(), std::nullopt);
  // Read before the next store, which shows that the load itself put the new key in place.
  const auto after = stored_secret(id);
  ASSERT_TRUE(after);
  EXPECT_NE(after, before);

  ASSERT_TRUE(v.store(kNs, "yeni anahtarla"));
  EXPECT_EQ(v.load(kNs).value(), "yeni anahtarla");
}

TEST(VaultKeyring, NewInstallationIdentifierUsesItsOwnItem) {
  DataFolder dir;
  Vault v(system_credential_store());
  ASSERT_TRUE(v.store(kNs, "eski kimlik"));
  const std::string old_id = current_id();
  // Taken while the old identifier is still current, to compare at the end with what the keyring
  // holds for it.
  const auto old_secret = stored_secret(old_id);

  // Without the file the next load makes a new identifier and looks for the key under it. The
  // record on disk was sealed with the old key, so it no longer opens and, having no backup, reads
  // as none.
  fs::remove(dir.path() / "installation.id");
  auto loaded = v.load(kNs);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded.value(), std::nullopt);
  const std::string new_id = current_id();
  EXPECT_NE(new_id, old_id);
  EXPECT_TRUE(stored_secret(new_id));
  EXPECT_EQ(stored_secret(old_id), old_secret) << "the old item is left alone";
}
