/*
 * Checks the vault from Base64 and record layout up to the bridge commands, using a data folder
 * per test and a fake credential store whose entries, call counts and errors the tests control. A
 * store checks the namespace and size, finds the key by installation identifier, writes the sealed
 * record to ".tmp", moves ".vault" to ".previous", moves ".tmp" to ".vault" and clears the backup.
 * A load tries ".vault" first and then ".previous". Many tests therefore store a good record,
 * edit, rename or remove files by hand to imitate damage or an interrupted write, and then check
 * the answer or the exact error text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "identity/installation_id.hpp"
#include "vault/base64.hpp"
#include "vault/cipher.hpp"
#include "vault/commands.hpp"
#include "vault/vault.hpp"
#include "vault_test_support.hpp"

using namespace okurova;
using namespace okurova::vault;
using okurova::testing::DataFolder;
using okurova::testing::FakeStore;
using okurova::testing::mode_of;
using okurova::testing::read_file;
using okurova::testing::write_file;
namespace fs = std::filesystem;

namespace {

const std::string kNs = "progress-sync";

// Loads and expects success; nullopt stands for the answer null.
std::optional<std::string> load_ok(Vault& v, const std::string& ns = kNs) {
  auto r = v.load(ns);
  EXPECT_TRUE(r) << r.error();
  // A failed load returns a marker text instead of nullopt, so it cannot satisfy a check that
  // expects the answer null.
  return r ? r.value() : std::optional<std::string>("<failed>");
}

// ASSERT_TRUE leaves only this helper, which must return void for that reason; the calling test
// carries on after a failed store.
void store_ok(Vault& v, const std::string& payload, const std::string& ns = kNs) {
  auto r = v.store(ns, payload);
  ASSERT_TRUE(r) << r.error();
}

// Success becomes "<ok>", so a call that should have failed shows up as a plain text mismatch
// against the expected message.
std::string error_of(const Status& s) { return s ? "<ok>" : s.error(); }
template <class T>
std::string error_of(const Result<T>& r) {
  return r ? "<ok>" : r.error();
}

// Needs an earlier store or load that made the key: at() throws when the entry is missing, and the
// decoded secret is taken to be exactly 32 bytes.
Key current_key(FakeStore& store) {
  auto id = identity::read_or_create_installation_id();
  const auto raw = base64_decode(store.entries.at({service_name(), id.value()}));
  Key k;
  std::copy(raw->begin(), raw->end(), k.data());
  return k;
}

}  // namespace

TEST(Base64, StandardAlphabetWithPaddingAndStrictDecoding) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "+/+/"},
  };
  // The last pair covers the two symbols in which the standard and URL alphabets differ: the bits
  // of fb ff bf split into 62, 63, 62, 63, which is "+/+/".
  for (const auto& [plain, text] : vectors) {
    EXPECT_EQ(base64_encode(plain), text);
    EXPECT_EQ(base64_decode(text), plain) << text;
  }
  // In turn: missing or incomplete padding, too much padding, a trailing newline, padding inside a
  // group, data after the padding, and the two URL-alphabet symbols.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm=v", "Zg==Zg==", "Zm9-", "Zm9_"}) {
    EXPECT_FALSE(base64_decode(bad)) << bad;
  }
}

TEST(Vault, StoredRecordsHaveTheLayoutAndLoadBack) {
  DataFolder dir;
  FakeStore keys;
  Vault v(keys);
  const std::vector<std::string> payloads = {
      "", "x", "Öğrenci çalışmasını kaydetti: ıİğĞüÜşŞöÖçÇ", std::string(4096, 'k'),
      R"({"version":1,"items":[{"day":3,"kdk":145}]})"};
  for (const std::string& p : payloads) {
    SCOPED_TRACE(p.size());
    store_ok(v, p);
    const std::string file = read_file(dir.record(kNs, ".vault"));
    // The fixed part is 4 bytes of magic, 12 of nonce and 16 of tag, so the empty payload gives a
    // 32-byte file. p.size() counts UTF-8 bytes, not letters.
    EXPECT_EQ(file.size(), 32 + p.size());
    EXPECT_EQ(file.substr(0, 4), "LXV1");
    // For the first payload this also separates a stored empty text from the answer null.
    EXPECT_EQ(load_ok(v), p);
  }
  // Only the current record is left between writes, readable by the user only.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.vault_dir())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"progress-sync.vault"});
  EXPECT_EQ(mode_of(dir.record(kNs, ".vault")), 0600u);
  EXPECT_EQ(mode_of(dir.vault_dir()), 0700u);

  // One key, under the vault service and the installation identifier, as padded Base64.
  ASSERT_EQ(keys.entries.size(), 1u);
  const auto& [who, secret] = *keys.entries.begin();
  // Written out instead of calling service_name(), so a change of the name fails here; keys saved
  // under the old name would no longer be found.
  EXPECT_EQ(who.first, "org.okurova.dorad.vault");
  EXPECT_EQ(who.second, read_file(dir.path() / "installation.id"));
  EXPECT_EQ(secret.size(), 44u);
  EXPECT_EQ(base64_decode(secret)->size(), 32u);
  // Five stores and five loads shared the key made by the first store.
  EXPECT_EQ(keys.writes, 1);
}

TEST(Vault, NeverStoredNamespaceLoadsNullWithoutTouchingTheKey) {
  DataFolder dir;
  FakeStore keys;
  Vault v(keys);
  EXPECT_EQ(load_ok(v), std::nullopt);
  // The vault has to notice that no record exists before it asks for the key. Otherwise merely
  // looking into an empty namespace would create an identifier and a credential entry.
  EXPECT_EQ(keys.reads + keys.writes, 0);
  EXPECT_TRUE(fs::is_directory(dir.vault_dir()));
  EXPECT_FALSE(fs::exists(dir.path() / "installation.id"));
}

TEST(Vault, PayloadLimitIsEightMebibytes) {
  DataFolder dir;
  FakeStore keys;
  Vault v(keys);
  const std::string full(kMaxPayload, 'a');
  store_ok(v, full);
  // The limit itself is still allowed: 8 x 1024 x 1024 = 8,388,608 payload bytes plus the 32 fixed
  // bytes.
  EXPECT_EQ(fs::file_size(dir.record(kNs, ".vault")), 8'388'640u);
  EXPECT_EQ(load_ok(v), full);

  const std::string over(kMaxPayload + 1, 'b');
  EXPECT_EQ(error_of(v.store("other-ns", over)), "Kasa verisi çok büyük.");
  // One byte over is refused without leaving a partial file behind, and the other namespace's
  // record stays as it was.
  EXPECT_FALSE(fs::exists(dir.record("other-ns", ".tmp")));
  EXPECT_EQ(load_ok(v), full);
}

TEST(Vault, NamespaceRule) {
  DataFolder dir;
  FakeStore keys;
  Vault v(keys);
  // Accepted names have 2 to 80 characters; the samples cover both ends and ASCII letters, digits,
  // '_' and '-'.
  for (const std::string& ns : std::vector<std::string>{"progress-sync", "ab", std::string(80, 'n'), "A_9-z"}) {
    EXPECT_TRUE(v.load(ns)) << ns;
    EXPECT_TRUE(v.store(ns, "x")) << ns;
    EXPECT_TRUE(fs::exists(dir.record(ns, ".vault"))) << ns;
  }
  // The lengths just outside the range, a non-ASCII letter, separators, dots and a trailing
  // newline are all refused, by load and store alike.
  for (const std::string& ns : std::vector<std::string>{"a", "", std::string(81, 'n'), "ağ", "a b", "a.b", "a/b", "..", "../etc", "ab\n"}) {
    EXPECT_EQ(error_of(v.load(ns)), "Kasa bölümü geçersiz.") << ns;
    EXPECT_EQ(error_of(v.store(ns, "x")), "Kasa bölümü geçersiz.") << ns;
  }
  // The namespace becomes part of a file name, so "../etc" would climb out of the recovery-vault
  // folder and land here if it were joined to the path unchecked.
  EXPECT_FALSE(fs::exists(dir.path() / "etc.vault"));
  EXPECT_FALSE(fs::exists(dir.root() / "etc.tmp"));
}

TEST(Vault, EachStoreUsesAFreshNonce) {
  DataFolder dir;
  FakeStore keys;
  Vault v(keys);
  const std::string payload = "aynı içerik";
  store_ok(v, payload);
  const std::string first = read_file(dir.record(kNs, ".vault"));
  store_ok(v, payload);
  const std::string second = read_file(dir.record(kNs, ".vault"));
  // Bytes 4 to 15 hold the nonce. Using one nonce twice with the same key breaks GCM's protection,
  // so equal payloads must still get different nonces.
  EXPECT_NE(first.substr(4, 12), second.substr(4, 12));
  EXPECT_NE(first, second);
  EXPECT_EQ(load_ok(v), payload);
  // The earlier record still opens because it carries its own nonce and the key has not changed.
  write_file(dir.record(kNs, ".vault"), first);
  EXPECT_EQ(load_ok(v), payload);
}

TEST(Vault, DamagedCurrentRecordFallsBackToThePreviousOne) {
  DataFolder dir;
  FakeStore keys;
  Vault v(keys);
  store_ok(v, "old");
  const std::string old_file = read_file(dir.record(kNs, ".vault"));
  store_ok(v, "new!!");
  const std::string good = read_file(dir.record(kNs, ".vault"));
  std::string bad_previous = old_file;
  // In this 35-byte record the magic and nonce end at byte 15 and the ciphertext at 18, so byte 20
  // lies in the tag. The backup keeps a valid format and fails only on integrity.
  bad_previous[20] ^= 0x01;

  // Damages each byte of the 37-byte record in turn: magic 0-3, nonce 4-15, ciphertext 16-20, tag
  // 21-36. A change anywhere must be noticed.
  for (std::size_t at = 0; at < good.size(); ++at) {
    SCOPED_TRACE(at);
    std::string damaged = good;
    damaged[at] ^= 0x40;
    write_file(dir.record(kNs, ".vault"), damaged);
    // The previous pass left its bad backup here; with it in place the load would report an error
    // instead of none.
    fs::remove(dir.record(kNs, ".previous"));
    EXPECT_EQ(load_ok(v), std::nullopt) << "a damaged record without a backup reads as none";

    write_file(dir.record(kNs, ".previous"), old_file);
    EXPECT_EQ(load_ok(v), "old");

    write_file(dir.record(kNs, ".previous"), bad_previous);
    // When both files fail, the current record's error is the one reported. The backup always
    // fails on integrity, so the format message for the first four bytes can only come from
    // ".vault".
    EXPECT_EQ(error_of(v.load(kNs)), at < 4 ? "Kasa biçimi doğrulanamadı." : "Kasa bütünlüğü doğrulanamadı.");
  }

  struct Case {
    const char* name;
    std::string vault_file;
    const char* expect;
  };
  // Magic and nonce alone, 16 bytes, still count as a format error. At 31 bytes only 15 follow the
  // nonce, one short of a tag, which counts as an integrity error.
  const Case short_files[] = {
      {"10 bytes", good.substr(0, 10), "Kasa biçimi doğrulanamadı."},
      {"16 bytes", good.substr(0, 16), "Kasa biçimi doğrulanamadı."},
      {"too short for a tag", good.substr(0, 31), "Kasa bütünlüğü doğrulanamadı."},
      {"other magic", "LXV2" + good.substr(4), "Kasa biçimi doğrulanamadı."},
  };
  for (const Case& c : short_files) {
    SCOPED_TRACE(c.name);
    write_file(dir.record(kNs, ".vault"), c.vault_file);
    write_file(dir.record(kNs, ".previous"), bad_previous);
    EXPECT_EQ(error_of(v.load(kNs)), c.expect);
  }
}

TEST(Vault, MissingCurrentRecordIsReadFromThePreviousOne) {
  DataFolder dir;
  FakeStore keys;
  Vault v(keys);
  store_ok(v, "önceki kayıt");
  // Recreates the moment after the backup rename and before the commit, when ".previous" is the
  // only copy.
  fs::rename(dir.record(kNs, ".vault"), dir.record(kNs, ".previous"));
  EXPECT_EQ(load_ok(v), "önceki kayıt");

  std::string damaged = read_file(dir.record(kNs, ".previous"));
  damaged.back() ^= 1;
  write_file(dir.record(kNs, ".previous"), damaged);
  // With no ".vault" at all, a bad backup is an error and not null: something was stored here and
  // cannot be read.
  EXPECT_EQ(error_of(v.load(kNs)), "Kasa bütünlüğü doğrulanamadı.");
}

TEST(Vault, DecryptedRecordMustBeText) {
  DataFolder dir;
  FakeStore keys;
  Vault v(keys);
  store_ok(v, "ok");
  // Sealed with the real key, so decryption succeeds and only the text check can reject it; the
  // byte 0xff never occurs in UTF-8.
  auto record = seal_record(current_key(keys), "geçersiz \xff metin");
  ASSERT_TRUE(record);
  write_file(dir.record(kNs, ".vault"), record.value());
  EXPECT_EQ(load_ok(v), std::nullopt);
  // Without a backup the unreadable record reads as none; with a bad backup its own
  // failure is reported.
  write_file(dir.record(kNs, ".previous"), "LXV1 not a record at all");
  // The backup has the right magic, but its 24 bytes leave only 8 after the nonce, so it fails on
  // integrity. Seeing the text error instead shows that the current record's failure takes
  // precedence.
  EXPECT_EQ(error_of(v.load(kNs)), "Kasa metni doğrulanamadı.");
}

TEST(Vault, LeftOversOfAnInterruptedWriteAreCleanedUpByTheNextStore) {
  DataFolder dir;
  FakeStore keys;
  Vault v(keys);
  store_ok(v, "A");
  const std::string a_file = read_file(dir.record(kNs, ".vault"));

  // Stopped after the commit: ".previous" next to ".vault"; and a stale ".tmp".
  write_file(dir.record(kNs, ".previous"), a_file);
  write_file(dir.record(kNs, ".tmp"), "half a reco");
  // Must get past both leftovers: the stale ".tmp" is replaced, and the old ".previous" is cleared
  // so that ".vault" can take its place.
  store_ok(v, "B");
  EXPECT_EQ(load_ok(v), "B");

  // Stopped between backing up and committing: only ".previous" holds the record.
  fs::rename(dir.record(kNs, ".vault"), dir.record(kNs, ".previous"));
  // There is no ".vault" to back up this time, and the store must still commit and then remove the
  // old ".previous".
  store_ok(v, "C");
  EXPECT_EQ(load_ok(v), "C");
  EXPECT_FALSE(fs::exists(dir.record(kNs, ".previous")));
  EXPECT_FALSE(fs::exists(dir.record(kNs, ".tmp")));
}

TEST(Vault, FailedStoresKeepTheOldRecordReadable) {
  using Hook = std::function<void(const DataFolder&, Vault&)>;
  // Puts a non-empty folder where a file belongs. Opening it for writing, deleting it with a plain
  // remove and renaming a file onto it all fail, so one trick serves several cases.
  const auto block = [](const fs::path& p) { fs::create_directories(p / "blocker"); };
  struct Case {
    const char* name;
    Hook setup;
    std::string expect_prefix;
  };
  const Case cases[] = {
      {"the .tmp file cannot be written", [&](const DataFolder& d, Vault&) { block(d.record(kNs, ".tmp")); },
       "Kasa kaydedilemedi: "},
      {"a left-over .previous cannot be deleted",
       [&](const DataFolder& d, Vault&) { block(d.record(kNs, ".previous")); }, "Önceki kasa kopyası temizlenemedi: "},
      {".vault cannot become .previous",
       [&](const DataFolder& d, Vault& v) {
         v.set_step_hook([&d, block](WriteStep s) {
           // The block has to appear after the clearing step; placed earlier, it would trigger the
           // clearing error of the case above instead of the rename error. The hook runs during
           // the later store, when setup has already returned, so it refers to the folder object
           // that outlives it.
           if (s == WriteStep::PreviousCleared) block(d.record(kNs, ".previous"));
         });
       },
       "Kasa yedeği hazırlanamadı: "},
      {".tmp cannot become .vault",
       [&](const DataFolder& d, Vault& v) {
         v.set_step_hook([&d](WriteStep s) {
           // By now the old record has been moved to ".previous", and removing ".tmp" leaves the
           // commit rename without a source. The store then has to move the backup back to
           // ".vault".
           if (s == WriteStep::VaultBackedUp) fs::remove(d.record(kNs, ".tmp"));
         });
       },
       "Kasa kesinleştirilemedi: "},
      {"recovery-vault is not a folder",
       [&](const DataFolder& d, Vault&) {
         // The folder must go first, since a file cannot be created under a name that a folder
         // holds. This also deletes the old record.
         fs::remove_all(d.vault_dir());
         write_file(d.vault_dir(), "");
       },
       "Kasa klasörü hazırlanamadı: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataFolder dir;
    FakeStore keys;
    Vault v(keys);
    store_ok(v, "eski");
    c.setup(dir, v);
    const std::string got = error_of(v.store(kNs, "yeni"));
    EXPECT_TRUE(got.starts_with(c.expect_prefix)) << got;
    EXPECT_GT(got.size(), c.expect_prefix.size()) << "the system's error text follows";
    v.set_step_hook({});
    // Skips the last case, where no folder or record is left to load.
    if (fs::is_directory(dir.vault_dir())) {
      // Checked before the load, which would also succeed from ".previous" and so hide a record
      // that was never moved back.
      EXPECT_TRUE(fs::is_regular_file(dir.record(kNs, ".vault"))) << "the old record stays the current one";
      EXPECT_EQ(load_ok(v), "eski");
    }
  }
}

TEST(Vault, KeyComesFromTheCredentialStoreEveryTime) {
  DataFolder dir;
  FakeStore keys;
  Vault v(keys);
  store_ok(v, "ilk");
  // Both are copies, because clearing the map below would invalidate references into it.
  const auto entry = keys.entries.begin()->first;
  const std::string first_secret = keys.entries.begin()->second;
  EXPECT_EQ(load_ok(v), "ilk");
  EXPECT_EQ(keys.writes, 1) << "an existing key is reused";

  // Entry removed: a new key is made, the old record reads as none and is replaced.
  keys.entries.clear();
  // The load finds no entry, makes a new key and cannot open the old record with it; with no
  // backup the answer is none.
  EXPECT_EQ(load_ok(v), std::nullopt);
  ASSERT_EQ(keys.entries.size(), 1u);
  EXPECT_NE(keys.entries.begin()->second, first_secret);
  store_ok(v, "ikinci");
  EXPECT_EQ(load_ok(v), "ikinci");

  // An unusable secret is replaced the same way.
  for (const std::string& bad : std::vector<std::string>{"not base64!", base64_encode(std::string(31, 'k')), base64_encode(std::string(33, 'k'))}) {
    SCOPED_TRACE(bad);
    // Changes the entry behind the vault's back. The same Vault object must notice, so it may not
    // keep the key between calls.
    keys.entries[entry] = bad;
    EXPECT_EQ(load_ok(v), std::nullopt);
    // Looked up after the load, which is what replaces the unusable secret.
    const std::string& now = keys.entries[entry];
    EXPECT_NE(now, bad);
    EXPECT_EQ(base64_decode(now)->size(), 32u);
    store_ok(v, "sonra");
    EXPECT_EQ(load_ok(v), "sonra");
  }
}

TEST(Vault, NewInstallationIdentifierSelectsANewKey) {
  DataFolder dir;
  FakeStore keys;
  Vault v(keys);
  store_ok(v, "A");
  store_ok(v, "B");
  // Kept as a sound record under the first identifier's key, to serve later as a backup that the
  // new key cannot open.
  const std::string b_file = read_file(dir.record(kNs, ".vault"));
  const std::string old_id = read_file(dir.path() / "installation.id");

  fs::remove(dir.path() / "installation.id");
  // The load makes a new identifier and a key for it. The current record then fails to open, and
  // without a backup that reads as none.
  EXPECT_EQ(load_ok(v), std::nullopt);
  EXPECT_NE(read_file(dir.path() / "installation.id"), old_id);
  EXPECT_EQ(keys.entries.size(), 2u) << "the old entry is left alone, the new identifier has its own";

  // A backup written under the old key fails as well, and that is reported.
  write_file(dir.record(kNs, ".previous"), b_file);
  EXPECT_EQ(error_of(v.load(kNs)), "Kasa bütünlüğü doğrulanamadı.");
}

TEST(Vault, CredentialStoreFailuresAreReportedAndNeverReplaceTheKey) {
  DataFolder dir;
  FakeStore keys;
  Vault v(keys);
  store_ok(v, "korunacak");
  const auto before = keys.entries;

  keys.read_error = "The name org.freedesktop.secrets was not provided by any .service files";
  const std::string expect = "Güvenli kasa açılamadı: " + *keys.read_error;
  EXPECT_EQ(error_of(v.store(kNs, "x")), expect);
  EXPECT_EQ(error_of(v.load(kNs)), expect) << "an unreachable store is not an empty vault";
  // A backup must not change the outcome: the missing key is reported as such and not treated as a
  // damaged record to fall back from.
  fs::copy_file(dir.record(kNs, ".vault"), dir.record(kNs, ".previous"));
  EXPECT_EQ(error_of(v.load(kNs)), expect);
  fs::remove(dir.record(kNs, ".previous"));
  // Replacing the key after a mere read error would make every record sealed with it unreadable,
  // so neither the entries nor the write count may move.
  EXPECT_EQ(keys.entries, before);
  EXPECT_EQ(keys.writes, 1);

  keys.read_error.reset();
  EXPECT_EQ(load_ok(v), "korunacak");

  keys.entries.clear();
  keys.write_error = "Cannot create an item in a locked collection";
  // Here the read succeeds and finds no entry, so the vault makes a key and fails to save it,
  // which has a message of its own. The store must stop there, as a record under an unsaved key
  // could not be opened again.
  EXPECT_EQ(error_of(v.store(kNs, "x")), "Güvenli kasa anahtarı saklanamadı: " + *keys.write_error);
  keys.write_error.reset();
  // No key file appears anywhere in the data folder.
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = e.path().filename();
    EXPECT_TRUE(name == "installation.id" || name == "recovery-vault" || name.starts_with("progress-sync."))
        << name;
  }
}

TEST(VaultCommands, BridgeCallsAnswerValuesAndRejectionStrings) {
  DataFolder dir;
  FakeStore keys;
  bridge::CommandRegistry registry;
  register_vault_commands(registry, keys);
  auto call = [&](const std::string& name, const bridge::json& args) {
    // Starts as a failure, so a command that never answers is reported as "<no answer>". The
    // callback writes to locals of this lambda, so the answer has to arrive before dispatch
    // returns.
    bridge::Outcome got = bridge::Outcome::failure("<no answer>");
    int answers = 0;
    registry.dispatch(name, args, [&](bridge::Outcome o) {
      got = std::move(o);
      ++answers;
    });
    // Each call must be answered exactly once; a second answer would overwrite the first
    // unnoticed.
    EXPECT_EQ(answers, 1) << name;
    return got;
  };

  const auto id = call("installation_id", bridge::json::object());
  ASSERT_TRUE(id.ok) << id.error;
  EXPECT_TRUE(id.value.get<std::string>().starts_with("lx-desktop-"));
  EXPECT_EQ(call("installation_id", bridge::json::object()).value, id.value);

  EXPECT_EQ(call("vault_load", {{"namespace", "progress-sync"}}).value, nullptr);
  const auto stored = call("vault_store", {{"namespace", "progress-sync"}, {"payload", "{\"kuyruk\":[1,2]}"}});
  EXPECT_TRUE(stored.ok) << stored.error;
  // A successful store also answers null, so ok, not the value, tells success from failure.
  EXPECT_EQ(stored.value, nullptr);
  const auto loaded = call("vault_load", {{"namespace", "progress-sync"}});
  EXPECT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.value, "{\"kuyruk\":[1,2]}");

  const auto bad = call("vault_load", {{"namespace", "a/b"}});
  EXPECT_FALSE(bad.ok);
  // The vault's error text reaches the caller unchanged, without a prefix.
  EXPECT_EQ(bad.error, "Kasa bölümü geçersiz.");
  const auto big = call("vault_store", {{"namespace", "progress-sync"}, {"payload", std::string(kMaxPayload + 1, 'x')}});
  EXPECT_EQ(big.error, "Kasa verisi çok büyük.");
  // A missing argument is refused with a message that names it, instead of being stored as an
  // empty payload.
  EXPECT_EQ(call("vault_store", {{"namespace", "progress-sync"}}).error, "Eksik bağımsız değişken: payload");
}
