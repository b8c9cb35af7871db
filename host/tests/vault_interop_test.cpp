// Records must be plain AES-256-GCM as published: checked against the standard's test
// vectors and against Node's crypto module in both directions.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "identity/installation_id.hpp"
#include "vault/base64.hpp"
#include "vault/cipher.hpp"
#include "vault/vault.hpp"
#include "vault_test_support.hpp"

using namespace okurova;
using namespace okurova::vault;
using okurova::testing::DataFolder;
using okurova::testing::FakeStore;
using okurova::testing::read_file;
using okurova::testing::write_file;

namespace {

// Takes two hex digits per step, so "cea7" becomes the bytes 0xce 0xa7. The input needs an even
// length, since a leftover digit would parse as a byte of its own.
std::string unhex(const std::string& h) {
  std::string out;
  for (std::size_t i = 0; i < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

// Runs node with the helper script; true when it exited cleanly. An expected refusal
// runs quietly.
bool run_node(const std::vector<std::string>& args, bool quiet = false) {
  std::vector<std::string> argv = {"node", OKUROVA_TEST_SOURCE_DIR "/vault_interop.mjs"};
  // The argument list has to be complete before raw is filled: raw points into these strings, and
  // a later insert could move them and leave the pointers dangling.
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (quiet) freopen("/dev/null", "w", stderr);
    execvp("node", raw.data());
    // Reached only when execvp fails. _exit keeps the child from flushing the parent's buffered
    // output or running its exit handlers, and status 127 makes run_node answer false.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(VaultCipher, MatchesPublishedGcmVectors) {
  Key zero;  // all zero bytes
  const std::string nonce(12, '\0');
  struct Case {
    std::string plain, cipher_hex, tag_hex;
  };
  const Case cases[] = {
      {"", "", "530f8afbc74536b9a963b4f1c4cb738b"},
      {std::string(16, '\0'), "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
  };
  for (const Case& c : cases) {
    // With the nonce fixed the whole record is predictable, so it can be compared byte for byte.
    // The 16-byte case gives 4 + 12 + 16 + 16 = 48 bytes.
    auto rec = seal_record_with_nonce(zero, nonce, c.plain);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec.value(), "LXV1" + nonce + unhex(c.cipher_hex) + unhex(c.tag_hex));
    EXPECT_EQ(open_record(zero, rec.value()).value(), c.plain);
  }
}

TEST(VaultInterop, NodeReadsHostRecordsAndHostReadsNodeRecords) {
  DataFolder dir;
  FakeStore keys;
  Vault v(keys);
  std::mt19937 rng(3);
  std::string payload = "Okuma hızı 145 KDK, anlama %80 — ğüşıöç ĞÜŞİÖÇ\n";
  for (int i = 0; i < 5000; ++i) payload += static_cast<char>('a' + rng() % 26);
  ASSERT_TRUE(v.store("progress-sync", payload));
  const std::string id = identity::read_or_create_installation_id().value();
  // The key exists only once the store above has run; at() throws if it was filed under another
  // identifier.
  const std::string key_text = keys.entries.at({service_name(), id});

  const auto out = dir.root() / "node-plain.txt";
  ASSERT_TRUE(run_node({"open", dir.record("progress-sync", ".vault").string(), key_text, out.string()}));
  EXPECT_EQ(read_file(out), payload);

  const std::string from_node = "Node yazdı: çalışma kuyruğu {\"n\":3}";
  const auto in = dir.root() / "node-in.txt";
  write_file(in, from_node);
  // Nothing has been stored under this namespace, so the load below can only be reading Node's
  // record. Both namespaces share the installation's one key.
  ASSERT_TRUE(run_node({"seal", dir.record("other-ns", ".vault").string(), key_text, in.string()}));
  auto loaded = v.load("other-ns");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded.value(), from_node);

  // And Node refuses a host record under another key, as the host does.
  const std::string wrong = base64_encode(std::string(32, 'w'));
  // The wrong key has the right length and differs only in value. A node that could not start
  // would also give false, but the two runs asserted above have shown that it starts.
  EXPECT_FALSE(run_node({"open", dir.record("progress-sync", ".vault").string(), wrong, out.string()}, true));
}
