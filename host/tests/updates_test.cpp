// The update facility: manifest rules, Minisign signatures made with the real minisign
// tool, the pending-update slot, and the whole check/download path against a local
// HTTPS server with its own throw-away authority.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "updates/commands.hpp"
#include "updates/http.hpp"
#include "updates/install_check.hpp"
#include "updates/manifest.hpp"
#include "updates/messages.hpp"
#include "updates/minisign.hpp"
#include "updates/semver.hpp"
#include "updates/updater.hpp"
#include "vault/base64.hpp"

namespace fs = std::filesystem;
using namespace okurova;
using namespace okurova::updates;

namespace {

// A manifest entry under either of these names counts as ours; one for another platform alone is
// an error.
const std::vector<std::string> kKeys = {"linux-x86_64-deb", "linux-x86_64"};

// Reads in binary mode, since packages and signatures must come back byte for byte. A file that
// cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces earlier content, and the stream is closed on return, so a tool started next finds the
// whole file.
void spit(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

// Gives the raw status of system(), where 0 means that the command ran and succeeded.
int sh(const std::string& cmd) { return std::system(cmd.c_str()); }

// Single quotes keep spaces in a path from splitting the shell word; the path itself must not
// contain a single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Two key pairs of our own and a way to sign with the real tool.
struct Keys {
  // Carries the process id, so test programs running at the same time do not share keys.
  fs::path dir;
  // Base64 of the complete public key file, comment line included, which is the form the settings
  // expect.
  std::string pub_b64, other_pub_b64;

  // Creates both key pairs. ASSERT returns from the enclosing function, which is why this is a
  // void method and not a constructor. The -W option leaves the secret keys without a password, so
  // the tool does not stop to ask for one.
  void make() {
    dir = fs::temp_directory_path() / ("okurova-keys-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(sh("minisign -G -W -p " + quoted(dir / "k.pub") + " -s " + quoted(dir / "k.sec") + " >/dev/null"), 0);
    ASSERT_EQ(sh("minisign -G -W -p " + quoted(dir / "o.pub") + " -s " + quoted(dir / "o.sec") + " >/dev/null"), 0);
    pub_b64 = vault::base64_encode(slurp(dir / "k.pub"));
    other_pub_b64 = vault::base64_encode(slurp(dir / "o.pub"));
  }

  // The signature file's text for `data`, signed with `key` ("k" or "o").
  std::string sign(const std::string& data, const std::string& comment, const std::string& key = "k",
                   bool legacy = false) const {
    // Gives each call a new file name, data1, data2 and so on, so one signature does not overwrite
    // another.
    static int n = 0;
    const fs::path f = dir / ("data" + std::to_string(++n));
    spit(f, data);
    // The trusted comment goes into the shell command between single quotes and must not contain
    // one. The -l option asks for the older form that signs the data directly instead of its hash.
    const std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(dir / (key + ".sec")) +
                            " -m " + quoted(f) + " -t '" + comment + "' >/dev/null";
    EXPECT_EQ(sh(cmd), 0);
    // The tool writes its result beside the data file, under the same name with .minisig added.
    return slurp(f.string() + ".minisig");
  }
};

// Built on first use but empty until the test environment has called make, so key texts must not
// be read during static initialisation.
Keys& keys() {
  static Keys k;
  return k;
}

// Settings for a program at version 0.5.69 that trusts the key "k". With no ca given, the HTTPS
// client is left with the system's authorities.
UpdateSettings settings_for(const std::string& endpoint, const std::string& ca = {}) {
  UpdateSettings s;
  s.endpoint = endpoint;
  s.public_key = keys().pub_b64;
  s.platform_keys = kKeys;
  s.current_version = "0.5.69";
  s.ca_file = ca;
  return s;
}

}  // namespace

// Prepares what the tests share, once before the first of them: the HTTP library and the key
// pairs. The keys have to exist before settings_for or sign is called.
class UpdatesEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    init_http();
    keys().make();
  }
  void TearDown() override { fs::remove_all(keys().dir); }
};
// GoogleTest takes ownership of the environment, so nothing here deletes it. Registration happens
// during static initialisation because it has to come before the tests are run.
static auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UpdatesEnv);

// ------------------------------------------------------------------------------ manifest

TEST(UpdateManifest, OffersOnlyNewerVersionsAndReadsBothShapes) {
  // Completes a manifest that a case has merely opened: it starts with a comma and closes one
  // brace more than it opens. A case therefore writes {"version":"0.5.70" and appends this.
  const std::string plat = R"(,"platforms":{"linux-x86_64-deb":{"url":"https://u/p.deb","signature":"c2ln"}}})";
  // Two quiet results are kept apart here: an older or equal version, like status 204, is a
  // success without an offer, while a bad body or status is a failure. A manifest without an entry
  // for our platform gives kNoPlatform, but an entry that lacks its signature gives kBadManifest.
  struct Case {
    long status;
    std::string body;
    std::string offered;  // "" = none
    std::string error;    // part of the failure text, "" = no failure
  } cases[] = {
      {200, R"({"version":"0.5.69")" + plat, "", ""},
      {200, R"({"version":"0.5.68")" + plat, "", ""},
      {200, R"({"version":"0.4.99")" + plat, "", ""},
      {200, R"({"version":"0.5.69-rc.1")" + plat, "", ""},  // a pre-release of this version is older
      {200, R"({"version":"0.5.70-beta.1")" + plat, "0.5.70-beta.1", ""},
      {200, R"({"version":"0.5.70")" + plat, "0.5.70", ""},
      {200, R"({"version":"0.10.0")" + plat, "0.10.0", ""},  // numeric, not text, order
      {200, R"({"version":"0.5.70+build.7")" + plat, "0.5.70+build.7", ""},
      {200, R"({"version":"0.5.70","url":"https://u/p.deb","signature":"c2ln"})", "0.5.70", ""},
      {200, R"({"version":"0.5.70","platforms":{"linux-x86_64":{"url":"https://u/p","signature":"c2ln"}}})", "0.5.70", ""},
      {204, "", "", ""},
      {200, R"({"version":"0.5.70","platforms":{"windows-x86_64":{"url":"https://u/p","signature":"c2ln"}}})", "",
       std::string(messages::kNoPlatform)},
      {200, R"({"version":"0.5.70"})", "", std::string(messages::kNoPlatform)},
      {200, R"({"version":"0.5.70","platforms":{"linux-x86_64-deb":{"url":"https://u/p"}}})", "",
       std::string(messages::kBadManifest)},
      {200, R"({"version":"0.5.70",)", "", std::string(messages::kBadManifest)},
      {200, R"(["0.5.70"])", "", std::string(messages::kBadManifest)},
      {200, R"({"version":"v0.5.70")" + plat, "", std::string(messages::kBadManifest)},
      {200, R"({"version":"0.5")" + plat, "", std::string(messages::kBadManifest)},
      {200, R"({"version":"00.5.70")" + plat, "", std::string(messages::kBadManifest)},
      {500, "oops", "", std::string(messages::kStatus) + "500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = read_manifest(c.status, c.body, "0.5.69", kKeys);
    if (!c.error.empty()) {
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
      // A failed result holds no value, so the checks below must not touch it.
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    if (c.offered.empty()) {
      EXPECT_FALSE(r.value().has_value());
    } else {
      ASSERT_TRUE(r.value().has_value());
      EXPECT_EQ(r.value()->version, c.offered);
      EXPECT_FALSE(r.value()->url.empty());
    }
  }
}

TEST(UpdateManifest, PreReleasesSortBeforeTheirRelease) {
  // Written in ascending order, so comparing neighbours is enough. Numeric parts sort before words
  // (alpha.1 before alpha.beta) and by value, so beta.2 comes before beta.11 although plain text
  // order would put it after.
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0"};
  // Writing i + 1 on the left stops the loop one short of the end: eleven versions give ten pairs.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = SemVer::parse(ordered[i]), b = SemVer::parse(ordered[i + 1]);
    ASSERT_TRUE(a && b) << ordered[i];
    EXPECT_LT(compare(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
    // The reverse comparison catches a compare that gives the same sign whichever way round it is
    // asked.
    EXPECT_GT(compare(*b, *a), 0);
  }
  // Build metadata after the plus sign takes no part in precedence, so the two versions rank as
  // equal.
  EXPECT_EQ(compare(*SemVer::parse("1.0.0+a"), *SemVer::parse("1.0.0+b")), 0);
}

// ----------------------------------------------------------------------------- signatures

TEST(UpdateSignature, MinisignSignaturesOfBothFormsAndTheirFaults) {
  const std::string data = "paket içeriği \x01\x02\x03 okurova 0.5.70";
  const auto key = parse_public_key(keys().pub_b64);
  // The key is dereferenced in each case below, so the test has to end here if it did not parse.
  ASSERT_TRUE(key);
  ASSERT_EQ(keys().pub_b64.size(), 152u);  // the build setting's form
  const std::string good = keys().sign(data, "timestamp:1 version:0.5.70 file:okurova.deb");
  const std::string legacy = keys().sign(data, "version:0.5.70", "k", true);
  const std::string other = keys().sign(data, "version:0.5.70", "o");
  std::string flipped = data;
  // Changes a single bit, turning the "e" of "paket" into "d"; the length and the other bytes stay
  // the same.
  flipped[3] ^= 0x01;
  std::string forged_comment = good;
  // Old and new text are both 14 characters, so nothing but the version differs. Minisign signs
  // the trusted comment too, which is why this edit has to be noticed even though the data is
  // intact.
  forged_comment.replace(forged_comment.find("version:0.5.70"), 14, "version:0.5.71");

  struct Case {
    const char* name;
    std::string data, signature;
    bool ok;
  } cases[] = {
      {"prehashed, as file text", data, good, true},
      {"prehashed, as Base64 (manifest form)", data, vault::base64_encode(good), true},
      {"legacy (not prehashed)", data, legacy, true},
      {"one flipped byte", flipped, good, false},
      {"another key", data, other, false},
      {"trusted comment changed", data, forged_comment, false},
      {"not a signature", data, "c2lnbmF0dXJl", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = verify(c.data, c.signature, *key);
    EXPECT_EQ(r.ok(), c.ok) << (r.ok() ? "" : r.error());
    if (!r.ok()) {
      // A search from the end limited to position 0 can match only at the start, so this is a
      // prefix test that leaves room for detail after the message.
      EXPECT_EQ(r.error().rfind(messages::kBadSignature, 0), 0u);
    }
  }
  EXPECT_EQ(verify(data, good, *key).value().trusted_comment, "timestamp:1 version:0.5.70 file:okurova.deb");
}

TEST(UpdateSignature, SignedVersionMustEqualTheAnnouncedOne) {
  Updater u(settings_for("https://127.0.0.1:1/updates/linux.json"));
  const std::string data = "deb";
  // Bytes and signature are passed in directly, so no server is needed for this check.
  EXPECT_TRUE(u.verify_package(data, keys().sign(data, "version:0.5.70"), "0.5.70").ok());
  // These signatures are genuine, so the version alone can cause the refusal: another version,
  // none, two at once, a longer one that merely begins with 0.5.70, and an empty one.
  for (const char* comment : {"version:0.5.71", "timestamp:1 file:okurova.deb", "version:0.5.70 version:0.5.71",
                              "version:0.5.700", "version:"}) {
    SCOPED_TRACE(comment);
    auto r = u.verify_package(data, keys().sign(data, comment), "0.5.70");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), messages::kSignedVersion);
  }
  // An unusable key in the settings gets its own message, so it is not mistaken for a damaged
  // package.
  UpdateSettings bad_key = settings_for("https://127.0.0.1:1/x");
  bad_key.public_key = "bm90IGEga2V5";
  EXPECT_EQ(Updater(bad_key).verify_package(data, keys().sign(data, "version:0.5.70"), "0.5.70").error(),
            messages::kBadPublicKey);
}

// ---------------------------------------------------------------------------------- slot

TEST(UpdateSlot, InstallNeedsTheDownloadOfExactlyThatVersion) {
  Updater u(settings_for("https://127.0.0.1:1/x"));
  // Nothing has been stored yet, and an empty slot gives the same answer as a wrong version:
  // download again.
  EXPECT_EQ(u.take_for_install("0.5.70").error(), messages::kDownloadAgain);

  ASSERT_TRUE(u.slot().store({"0.5.70", "bytes-1", "sig"}).ok());
  ASSERT_TRUE(u.slot().store({"0.5.70", "bytes-2", "sig"}).ok());  // replaces
  auto taken = u.take_for_install("0.5.70");
  ASSERT_TRUE(taken.ok());
  // The second store replaced the first although both carry the same version, so the newest bytes
  // are the ones handed out.
  EXPECT_EQ(taken.value().bytes, "bytes-2");
  // The first install took it out: a second one (after a failed installation) must download again.
  EXPECT_EQ(u.take_for_install("0.5.70").error(), messages::kDownloadAgain);

  // A download of another version is discarded by the mismatching install.
  ASSERT_TRUE(u.slot().store({"0.5.71", "b", "s"}).ok());
  EXPECT_EQ(u.take_for_install("0.5.70").error(), messages::kDownloadAgain);
  // Even the version that was stored is gone now, because the mismatching request before it
  // emptied the slot.
  EXPECT_EQ(u.take_for_install("0.5.71").error(), messages::kDownloadAgain);

  // A holder that failed half-way leaves the slot unusable, not half-filled.
  ASSERT_TRUE(u.slot().store({"0.5.72", "b", "s"}).ok());
  // The callback runs while the slot is locked and throws after it has already cleared the bytes.
  // The exception comes back as a failed result, and the slot refuses both store and take from
  // then on.
  EXPECT_FALSE(u.slot().locked([](std::optional<PendingUpdate>& s) {
                 s->bytes.clear();
                 throw std::runtime_error("interrupted");
               }).ok());
  EXPECT_EQ(u.slot().store({"0.5.72", "b", "s"}).error(), messages::kNotPrepared);
  EXPECT_EQ(u.take_for_install("0.5.72").error(), messages::kNotPrepared);
}

// ------------------------------------------------------------------- against HTTPS servers

namespace {

// A local update server: HTTPS with the test authority's certificate, and a plain HTTP
// one that only counts the requests reaching it.
class UpdateServer {
 public:
  UpdateServer() {
    // Named after the process, so the certificates are made once and used again by the later
    // servers of the same run.
    dir_ = fs::temp_directory_path() / ("okurova-tls-" + std::to_string(::getpid()));
    if (!fs::exists(dir_ / "ca.pem")) {
      EXPECT_EQ(sh(std::string(OKUROVA_TEST_SOURCE_DIR) + "/make-test-ca.sh " + quoted(dir_)), 0);
    }
    // The server loads its certificate and key here, so both files must be in place before this
    // line.
    tls_ = std::make_unique<httplib::SSLServer>((dir_ / "server.pem").c_str(), (dir_ / "server.key").c_str());
    tls_->Get("/updates/linux.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++manifest_hits_;
      if (manifests_.empty()) {
        res.status = 204;
        return;
      }
      // Serves the front manifest and drops it unless it is the last. With A and B announced, the
      // first request gets A and each later one gets B; with none announced the answer is 204.
      res.set_content(manifests_.front(), "application/json");
      if (manifests_.size() > 1) manifests_.pop_front();
    });
    tls_->Get("/pkg/okurova.deb", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Kept so that a test can check what the client asked for.
      accept_seen_ = req.get_header_value("Accept");
      res.set_content(package_, "application/octet-stream");
    });
    tls_->Get("/pkg/slow.deb", [this](const httplib::Request&, httplib::Response& res) {
      // The provider runs after this handler has returned, so it captures its own copy of the
      // bytes.
      const std::string body = package_;
      res.set_content_provider(body.size(), "application/octet-stream",
                               [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // The library calls the provider again until the full length has
                                 // been sent, with a quarter of a second of delay each time. For
                                 // 50,000 bytes a step is 5,001, which takes ten steps and about
                                 // 2.5 seconds.
                                 std::this_thread::sleep_for(std::chrono::milliseconds(250));
                                 const std::size_t n = std::min<std::size_t>(body.size() - offset, body.size() / 10 + 1);
                                 return sink.write(body.data() + offset, n);
                               });
    });
    tls_->Get("/to-http", [this](const httplib::Request&, httplib::Response& res) {
      // The port is read when a request arrives, by which time the constructor has set it.
      res.set_redirect("http://127.0.0.1:" + std::to_string(http_port_) + "/updates/linux.json");
    });
    plain_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      // Counts GET requests for whatever path, so a test can show that no unencrypted request got
      // through.
      ++plain_hits_;
      res.status = 204;
    });
    // Binding before the threads start makes the port numbers available to the URLs below; the
    // system picks free ports, so parallel runs do not collide.
    tls_port_ = tls_->bind_to_any_port("127.0.0.1");
    http_port_ = plain_.bind_to_any_port("127.0.0.1");
    tls_thread_ = std::thread([this] { tls_->listen_after_bind(); });
    http_thread_ = std::thread([this] { plain_.listen_after_bind(); });
    // Both sockets listen from bind_to_any_port on: early connections wait in the backlog.
  }
  ~UpdateServer() {
    // Both listeners must be told to stop before the joins, which would otherwise wait for loops
    // that do not end. Joining here also keeps the threads from using members that are about to be
    // destroyed.
    tls_->stop();
    plain_.stop();
    tls_thread_.join();
    http_thread_.join();
  }

  std::string base() const { return "https://127.0.0.1:" + std::to_string(tls_port_); }
  std::string endpoint() const { return base() + "/updates/linux.json"; }
  std::string http_base() const { return "http://127.0.0.1:" + std::to_string(http_port_); }
  std::string ca() const { return (dir_ / "ca.pem").string(); }

  // Each check takes the next manifest; the last one stays.
  void announce(std::vector<std::string> manifests) {
    std::lock_guard lock(mutex_);
    manifests_.assign(manifests.begin(), manifests.end());
  }
  void set_package(std::string bytes) {
    std::lock_guard lock(mutex_);
    package_ = std::move(bytes);
  }
  // Builds a manifest for one version whose package lies on this server. The signature file has
  // several lines, so it is encoded as Base64 to fit into a JSON string.
  std::string manifest(const std::string& version, const std::string& path, const std::string& signature) const {
    return R"({"version":")" + version + R"(","notes":"","pub_date":"2026-12-01T00:00:00Z","platforms":{"linux-x86_64-deb":{"url":")" +
           base() + path + R"(","signature":")" + vault::base64_encode(signature) + "\"}}}";
  }
  int manifest_hits() {
    std::lock_guard lock(mutex_);
    return manifest_hits_;
  }
  std::string accept_seen() {
    std::lock_guard lock(mutex_);
    return accept_seen_;
  }
  // Atomic because the plain server's threads raise it without taking the mutex.
  std::atomic<int> plain_hits_{0};

 private:
  fs::path dir_;
  std::unique_ptr<httplib::SSLServer> tls_;
  httplib::Server plain_;
  int tls_port_ = 0, http_port_ = 0;
  std::thread tls_thread_, http_thread_;
  // Request handlers run on server threads while the tests change manifests and packages, so the
  // setters and getters above take this lock.
  std::mutex mutex_;
  std::deque<std::string> manifests_;
  std::string package_;
  int manifest_hits_ = 0;
  std::string accept_seen_;
};

}  // namespace

TEST(UpdateTransfer, ChecksDownloadsVerifiesAndStores) {
  UpdateServer server;
  const std::string pkg(200000, 'p');
  server.set_package(pkg);
  // The signature covers the same bytes that the server hands out, and its comment names the
  // version the manifest announces; download needs both to match.
  server.announce({server.manifest("0.5.70", "/pkg/okurova.deb", keys().sign(pkg, "version:0.5.70"))});
  Updater u(settings_for(server.endpoint(), server.ca()));
  auto offered = u.check();
  ASSERT_TRUE(offered.ok()) << offered.error();
  EXPECT_EQ(offered.value(), std::optional<std::string>("0.5.70"));
  ASSERT_TRUE(u.download("0.5.70").ok());
  EXPECT_EQ(server.accept_seen(), "application/octet-stream");
  auto taken = u.take_for_install("0.5.70");
  ASSERT_TRUE(taken.ok());
  // The bytes come back unchanged from the server through verification and the slot.
  EXPECT_EQ(taken.value().bytes, pkg);

  // 204: nothing to offer, and nothing to download.
  server.announce({});
  EXPECT_EQ(u.check().value(), std::nullopt);
  // A download reads the manifest again instead of relying on the earlier check, so an offer that
  // has been withdrawn is noticed.
  EXPECT_EQ(u.download("0.5.70").error(), messages::kVersionChanged);

  // The system's authorities do not know the test authority: TLS verification is on.
  auto untrusted = Updater(settings_for(server.endpoint())).check();
  ASSERT_FALSE(untrusted.ok());
  // The detail after the prefix comes from the transfer layer and can vary, so only the beginning
  // is compared.
  EXPECT_EQ(untrusted.error().rfind(messages::kTransfer, 0), 0u) << untrusted.error();
}

TEST(UpdateTransfer, ManifestChangedBetweenOfferAndDownload) {
  UpdateServer server;
  const std::string pkg = "paket";
  server.set_package(pkg);
  // The check uses up the first manifest and the download meets the second, as if a release had
  // appeared between the two.
  server.announce({server.manifest("0.5.70", "/pkg/okurova.deb", keys().sign(pkg, "version:0.5.70")),
                   server.manifest("0.5.71", "/pkg/okurova.deb", keys().sign(pkg, "version:0.5.71"))});
  Updater u(settings_for(server.endpoint(), server.ca()));
  ASSERT_EQ(u.check().value(), std::optional<std::string>("0.5.70"));
  EXPECT_EQ(u.download("0.5.70").error(), messages::kVersionChanged);
  // A refused download must leave nothing behind for an installation to pick up.
  EXPECT_EQ(u.take_for_install("0.5.70").error(), messages::kDownloadAgain);
}

TEST(UpdateTransfer, DownloadsThatFailVerificationOrTimeAreNotStored) {
  UpdateServer server;
  const std::string pkg(50000, 'q');
  server.set_package(pkg);
  // Each manifest announces 0.5.70, so the version test passes and the fault named in the row is
  // what stops the download. The third row has a valid signature whose comment names 0.5.69, which
  // gives kSignedVersion rather than kBadSignature.
  struct Case {
    const char* name;
    std::string manifest;
    std::string error_prefix;
  } cases[] = {
      {"bytes changed after signing", server.manifest("0.5.70", "/pkg/okurova.deb", keys().sign(pkg + "x", "version:0.5.70")),
       std::string(messages::kBadSignature)},
      {"signed by another key", server.manifest("0.5.70", "/pkg/okurova.deb", keys().sign(pkg, "version:0.5.70", "o")),
       std::string(messages::kBadSignature)},
      {"signed for another version", server.manifest("0.5.70", "/pkg/okurova.deb", keys().sign(pkg, "version:0.5.69")),
       std::string(messages::kSignedVersion)},
      {"slower than the time limit", server.manifest("0.5.70", "/pkg/slow.deb", keys().sign(pkg, "version:0.5.70")),
       std::string(messages::kTransfer)},
      {"package over plain HTTP", R"({"version":"0.5.70","url":")" + server.http_base() + R"(/p.deb","signature":"c2ln"})",
       std::string(messages::kNotEncrypted)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateSettings s = settings_for(server.endpoint(), server.ca());
    s.timeout_ms = 1000;  // the shipped 15 s, scaled down; the slow package needs 2.5 s
    // A new updater for each case starts with an empty slot, so the last check cannot be affected
    // by an earlier case.
    Updater u(s);
    server.announce({c.manifest});
    const auto started = std::chrono::steady_clock::now();
    // No check comes first: download fetches the manifest itself.
    auto r = u.download("0.5.70");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind(c.error_prefix, 0), 0u) << r.error();
    // Two seconds lies between the limit of 1 s and the 2.5 s the slow package needs, so passing
    // means that the transfer was cut off and not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
    EXPECT_EQ(u.take_for_install("0.5.70").error(), messages::kDownloadAgain);
  }
  // The plain HTTP package was refused before a request left, not after an answer had come back.
  EXPECT_EQ(server.plain_hits_.load(), 0);
  EXPECT_EQ(build_settings().timeout_ms, 15000);
}

TEST(UpdateTransfer, UnencryptedEndpointsAndRedirectsAreRefused) {
  UpdateServer server;
  auto direct = Updater(settings_for(server.http_base() + "/updates/linux.json", server.ca())).check();
  EXPECT_EQ(direct.error(), messages::kNotEncrypted);
  // The first request is encrypted and allowed; it is the step to an http address that fails. The
  // error is therefore a transfer error and not kNotEncrypted, which is reported for the
  // configured address itself.
  auto redirected = Updater(settings_for(server.base() + "/to-http", server.ca())).check();
  ASSERT_FALSE(redirected.ok());
  EXPECT_EQ(redirected.error().rfind(messages::kTransfer, 0), 0u) << redirected.error();
  EXPECT_EQ(server.plain_hits_.load(), 0);
  // A build without the maker's server asks nobody.
  EXPECT_EQ(Updater(settings_for("")).check().error(), messages::kNoServer);
}

// ------------------------------------------------------------------------------ commands

namespace {

// The event thread of the test: posted answers wait here until the test runs them.
class FakeLoop {
 public:
  // May be called from a worker thread; the work is merely queued here and runs later on the
  // thread that calls run_until.
  void post(std::function<void()> fn) {
    std::lock_guard lock(m_);
    q_.push_back(std::move(fn));
    cv_.notify_all();
  }
  // Runs posted work until `done` holds or the time is up.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // The deadline is fixed once, so the limit covers the whole wait and does not start again with
    // each piece of work.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::unique_lock lock(m_);
      // Waiting with a condition copes with spurious wake-ups and with work posted before the wait
      // began. False means that the time ran out with the queue still empty.
      if (!cv_.wait_until(lock, until, [&] { return !q_.empty(); })) return false;
      auto fn = std::move(q_.front());
      q_.pop_front();
      // Released before the call because the work may post again, which would block on a mutex
      // this thread still held.
      lock.unlock();
      fn();
    }
    return true;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
};

}  // namespace

TEST(UpdateCommands, NetworkCommandsDoNotHoldTheQueueAndInstallHandsOver) {
  UpdateServer server;
  const std::string pkg(30000, 'z');
  server.set_package(pkg);
  server.announce({server.manifest("0.5.70", "/pkg/slow.deb", keys().sign(pkg, "version:0.5.70"))});
  auto updater = std::make_shared<Updater>(settings_for(server.endpoint(), server.ca()));
  FakeLoop loop;
  // Records each attempt to start the installer as version and byte count, failed attempts
  // included.
  std::vector<std::string> handed;
  int quits = 0;
  // Captured by reference below, so flipping it later switches the same registered commands from
  // failure to success.
  bool hand_over_fails = true;
  bridge::CommandRegistry registry;
  // The three hooks stand in for the surrounding program: post an answer to the event thread, hand
  // the package to the installer, and quit afterwards.
  register_update_commands(registry, updater,
                           {[&](std::function<void()> fn) { loop.post(std::move(fn)); },
                            [&](const PendingUpdate& u) -> Status {
                              handed.push_back(u.version + ":" + std::to_string(u.bytes.size()));
                              if (hand_over_fails) return Failure{std::string(messages::kHandOver) + "no pkexec"};
                              return ok_status();
                            },
                            [&] { ++quits; }});
  std::vector<std::string> order;
  registry.add("quick", {}, [&](const bridge::json&, bridge::Reply reply) {
    order.push_back("quick");
    reply(bridge::Outcome::success());
  });
  std::optional<bridge::Outcome> downloaded, checked;
  // The transfer goes on outside the command queue and its answer arrives through the loop, so
  // dispatch returns while the package is still on its way.
  registry.dispatch("download_student_update", {{"version", "0.5.70"}}, [&](bridge::Outcome o) {
    order.push_back("download");
    downloaded = o;
  });
  registry.dispatch("quick", bridge::json::object(), [](bridge::Outcome) {});
  EXPECT_EQ(order, std::vector<std::string>{"quick"});  // ran at once, the 2.5 s download still going
  registry.dispatch("student_update_version", bridge::json::object(), [&](bridge::Outcome o) { checked = o; });
  // Both answers are set by work that this loop runs on the test's own thread, so the two
  // optionals need no lock. Which of them comes first does not matter.
  ASSERT_TRUE(loop.run_until([&] { return downloaded && checked; }));
  ASSERT_TRUE(checked->ok);
  EXPECT_EQ(checked->value, "0.5.70");
  ASSERT_TRUE(downloaded->ok) << downloaded->error;

  // A wrong version number is refused without touching the download.
  std::optional<bridge::Outcome> r;
  registry.dispatch("install_student_update", {{"version", "0.5.71"}}, [&](bridge::Outcome o) { r = o; });
  // Installing answers inside dispatch, without the loop, so the result can be read straight away.
  EXPECT_EQ(r->error, messages::kDownloadAgain);
  EXPECT_TRUE(handed.empty());

  // The installer could not be started: the slot is empty now, so a retry must download again.
  ASSERT_TRUE(updater->slot().store({"0.5.70", pkg, "s"}).ok());
  registry.dispatch("install_student_update", {{"version", "0.5.70"}}, [&](bridge::Outcome o) { r = o; });
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->error.rfind(messages::kHandOver, 0), 0u);
  registry.dispatch("install_student_update", {{"version", "0.5.70"}}, [&](bridge::Outcome o) { r = o; });
  EXPECT_EQ(r->error, messages::kDownloadAgain);
  // The program must stay open after a failed hand-over, or the user would be left without the
  // application and without the update.
  EXPECT_EQ(quits, 0);

  hand_over_fails = false;
  ASSERT_TRUE(updater->slot().store({"0.5.70", pkg, "s"}).ok());
  registry.dispatch("install_student_update", {{"version", "0.5.70"}}, [&](bridge::Outcome o) { r = o; });
  // The same call now succeeds, and quitting follows exactly once.
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(handed.back(), "0.5.70:30000");

  // The bridge checks the arguments before any update code runs.
  registry.dispatch("download_student_update", bridge::json::object(), [&](bridge::Outcome o) { r = o; });
  EXPECT_EQ(r->error, std::string(bridge::messages::kMissingArgument) + "version");
}

// ------------------------------------------------------------------ the root installer

TEST(UpdateInstaller, RootChecksTheFilesItWasHandedAgain) {
  // Lies inside the key folder, so it is removed together with the keys at the end.
  const fs::path dir = keys().dir / "handed";
  fs::create_directories(dir);
  const std::string pkg = "paket 0.5.70";
  spit(dir / "okurova.deb", pkg);
  spit(dir / "good.minisig", keys().sign(pkg, "version:0.5.70"));
  spit(dir / "other-key.minisig", keys().sign(pkg, "version:0.5.70", "o"));
  // A genuine signature over the same bytes, but with a comment that names the version already
  // installed.
  spit(dir / "old.minisig", keys().sign(pkg, "version:0.5.69"));
  fs::create_symlink(dir / "okurova.deb", dir / "link.deb");
  fs::create_directories(dir / "folder.deb");
  // Needs no endpoint, as the check works on local files; the public key and the current version
  // 0.5.69 are what count.
  const UpdateSettings s = settings_for("");

  auto ok = read_verified_package((dir / "okurova.deb").string(), (dir / "good.minisig").string(), "0.5.70", s);
  ASSERT_TRUE(ok.ok()) << ok.error();
  // Returns the verified bytes themselves, so the caller need not open the file a second time,
  // when its content might have changed.
  EXPECT_EQ(ok.value(), pkg);

  // The first row pairs version 0.5.69 with a signature that names it, so being no newer is the
  // one rule left to fail. The link, the folder and the device are turned down as unreadable: the
  // package has to be a regular file reached without a symbolic link in its last step.
  struct Case {
    const char* name;
    std::string package, signature, version;
    std::string error_prefix;
  } cases[] = {
      {"the installed version again", "okurova.deb", "old.minisig", "0.5.69", std::string(messages::kNotNewer)},
      {"an older version", "okurova.deb", "good.minisig", "0.5.60", std::string(messages::kNotNewer)},
      {"not a version", "okurova.deb", "good.minisig", "../../etc", std::string(messages::kNotNewer)},
      {"signed for another version", "okurova.deb", "old.minisig", "0.5.70", std::string(messages::kSignedVersion)},
      {"another key", "okurova.deb", "other-key.minisig", "0.5.70", std::string(messages::kBadSignature)},
      {"a link to the package", "link.deb", "good.minisig", "0.5.70", std::string(messages::kUnreadable)},
      {"a folder", "folder.deb", "good.minisig", "0.5.70", std::string(messages::kUnreadable)},
      {"a device", "/dev/zero", "good.minisig", "0.5.70", std::string(messages::kUnreadable)},
      {"missing", "none.deb", "good.minisig", "0.5.70", std::string(messages::kUnreadable)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An absolute path such as /dev/zero is used as it stands; the other names are taken relative
    // to the prepared folder.
    const std::string package = c.package[0] == '/' ? c.package : (dir / c.package).string();
    auto r = read_verified_package(package, (dir / c.signature).string(), c.version, s);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind(c.error_prefix, 0), 0u) << r.error();
  }
}
