// With no Secret Service on the session bus the vault commands fail with the store's
// own error text, the identifier still works, and no key ends up in a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bridge/bridge.hpp"
#include "vault/commands.hpp"
#include "vault/secret_service_store.hpp"
#include "vault_test_support.hpp"

using namespace okurova;
using okurova::testing::DataFolder;
using okurova::testing::write_file;
namespace fs = std::filesystem;

TEST(VaultWithoutSecretService, CommandsFailWithTheStoresErrorText) {
  DataFolder dir;
  // A bus address that leads nowhere; no display, so nothing is autolaunched.
  const std::string bus = "unix:path=" + (dir.root() / "no-bus").string();
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  unsetenv("DISPLAY");

  bridge::CommandRegistry registry;
  vault::register_vault_commands(registry, vault::system_credential_store());
  auto call = [&](const std::string& name, const bridge::json& args) {
    bridge::Outcome got = bridge::Outcome::failure("<no answer>");
    registry.dispatch(name, args, [&](bridge::Outcome o) { got = std::move(o); });
    return got;
  };

  const std::string prefix = "Güvenli kasa açılamadı: ";
  const auto stored = call("vault_store", {{"namespace", "progress-sync"}, {"payload", "x"}});
  ASSERT_FALSE(stored.ok);
  EXPECT_TRUE(stored.error.starts_with(prefix)) << stored.error;
  EXPECT_GT(stored.error.size(), prefix.size() + 5) << stored.error;

  // Nothing stored: the key is never asked for.
  const auto empty = call("vault_load", {{"namespace", "progress-sync"}});
  EXPECT_TRUE(empty.ok) << empty.error;
  EXPECT_EQ(empty.value, nullptr);

  // A record exists: the outage is reported, not mistaken for an empty vault.
  write_file(dir.record("progress-sync", ".vault"), "LXV1" + std::string(40, 'r'));
  const auto loaded = call("vault_load", {{"namespace", "progress-sync"}});
  EXPECT_FALSE(loaded.ok);
  EXPECT_TRUE(loaded.error.starts_with(prefix)) << loaded.error;

  const auto id = call("installation_id", bridge::json::object());
  EXPECT_TRUE(id.ok) << id.error;

  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"installation.id", "progress-sync.vault", "recovery-vault"}));
}
