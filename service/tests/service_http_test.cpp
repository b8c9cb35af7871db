// The service as the app meets it: the real binary on a loopback port, once per storage
// backend, driven over HTTP; the database is read directly only to prove what was stored.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include <zlib.h>

#include "db.hpp"
#include "progress.hpp"
#include "repo.hpp"
#include "document_cache.hpp"
#include "digest.hpp"
#include "support.hpp"
#include "util.hpp"

using namespace okurova::test;
namespace svc = okurova::service;

namespace {

fs::path g_pg_dir;       // the cluster all PostgreSQL tests share
// True once main has started a cluster of its own, which it must then also stop; a shared cluster
// is left running.
bool g_own_cluster = false;
// Filled by main when no cluster can be reached, and shown by SetUp, where the tests that need one
// fail.
std::string g_pg_error;

// Leaves out dbname, so a caller has to append one. Without a running cluster the port comes out
// as 0; SetUp tests for that before it connects.
std::string pg_base() {
  auto port = PgCluster::port(g_pg_dir);
  return "host=127.0.0.1 port=" + std::to_string(port.value_or(0)) + " user=okurova";
}

// The device id the helpers use by default. A grant belongs to one device, so a test that plays a
// second computer has to pass another id.
const std::string kDevice = "lx-install-test-device-1";

// Builds one activity of an upload. comp is written as given, so a test can send a share such as
// 0.8 or a percentage such as 80; the service is expected to read both as 80.
json day_activity(int order, const std::string& module, const std::string& title, double wpm, double comp,
                  const json& extra = json::object()) {
  json metrics = {{"module", module}, {"title", title}, {"wpm", wpm}, {"comp", comp}, {"dailyStepId", "step-" + std::to_string(order)}};
  // update replaces keys that are already there as well as adding new ones, so extra can override
  // the default metrics too.
  metrics.update(extra);
  return {{"activityCode", "x"}, {"activityOrder", order}, {"startedAt", "2026-05-01T09:00:00.000Z"},
          {"completedAt", "2026-05-01T09:05:00.000Z"}, {"durationSeconds", 300}, {"correctCount", nullptr},
          {"incorrectCount", nullptr}, {"score", nullptr}, {"metrics", metrics}};
}

// Builds a complete upload whose fields fit together, so a test can change a single one and know
// that a refusal comes from that change. Only the key tells two uploads of the same day apart.
json bundle(const std::string& key, const std::string& kind, int day, json activities = json()) {
  // Null marks the omitted argument and is replaced by one activity without a reading; an empty
  // array passed on purpose stays empty, which the test of invalid bundles relies on.
  if (activities.is_null()) activities = json::array({day_activity(1, "Göz Egzersizi", "", 0, 0)});
  return {{"idempotencyKey", key}, {"sessionKind", kind}, {"status", "completed"}, {"programDay", day},
          {"startedAt", "2026-05-01T09:00:00.000Z"}, {"completedAt", "2026-05-01T09:30:00.000Z"},
          {"durationSeconds", 1800}, {"verifiedWpm", nullptr}, {"readingPulseWpm", nullptr},
          {"comprehensionPercent", nullptr}, {"contentType", "not_applicable"}, {"textId", nullptr},
          {"textTitle", nullptr}, {"decisionPayload", json::object()},
          {"summaryPayload", {{"activityCount", activities.size()}, {"modules", json::array()}, {"acceptedReadingCount", 0}}},
          {"clientCreatedAt", "2026-05-01T09:30:00.000Z"}, {"activities", activities}};
}

// Gives each test its own storage with one student in it, for the backend named by the test
// parameter. SetUp does not start the service: a test first adds what it needs through admin, then
// calls start with the options under test. The service, the admin commands and open_db all take
// their storage from settings_ and env_, so they see the same data. The request helpers need the
// port of a running service, so they come after start.
class Service : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (backend() == "postgres") {
      ASSERT_TRUE(PgCluster::port(g_pg_dir).has_value()) << "PostgreSQL did not start: " << g_pg_error;
      // The cluster is shared, so the name carries six random bytes as 12 hex digits to keep the
      // databases of different tests apart.
      const std::string name = "t_" + svc::hex(svc::random_bytes(6));
      auto admin = svc::open_postgres(pg_base() + " dbname=postgres");
      admin->exec("CREATE DATABASE " + name);  // a fresh database per test; the name is ours
      // For PostgreSQL the connection string travels in the environment and settings_ stays empty;
      // for SQLite the path is an argument and env_ stays empty. start and admin pass on both, so
      // neither has to know the backend.
      env_["OKUROVA_SERVICE_POSTGRES"] = pg_base() + " dbname=" + name;
    } else {
      settings_ = {"--sqlite", (dir_.path / "results.sqlite").string()};
    }
    add_student("Ayşe Işık", "1234", "6-7");
  }

  std::string backend() const { return GetParam(); }

  // Opens a connection of the test's own beside the service's, to read what was stored or to
  // change it behind the service's back. For SQLite, settings_[1] is the path that follows
  // --sqlite.
  std::unique_ptr<svc::Database> open_db() {
    if (backend() == "postgres") return svc::open_postgres(env_["OKUROVA_SERVICE_POSTGRES"]);
    return svc::open_sqlite(settings_[1]);
  }

  // Puts the storage settings before the word admin and the command's own arguments after it. A
  // PIN goes in through input, because the command refuses one among its arguments.
  RunResult admin(std::vector<std::string> args, const std::string& input = "") {
    std::vector<std::string> all = settings_;
    all.push_back("admin");
    all.insert(all.end(), args.begin(), args.end());
    return run_service_binary(all, env_, input);
  }

  void add_student(const std::string& name, const std::string& pin, const std::string& grade) {
    auto r = admin({"student", "add", "--name", name, "--grade", grade}, pin + "\n");
    // A failed ASSERT leaves only this helper. Reached from SetUp it still keeps the test body
    // from running; reached from a test, the test goes on.
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  void start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = settings_;
    args.insert(args.end(), extra.begin(), extra.end());
    // The old process has to end first. The assignment below builds the new one before it destroys
    // the old, so without the reset two services would share one database and one directory for a
    // while.
    service_.reset();
    service_ = std::make_unique<ServiceProcess>(args, env_, dir_.path);
    ASSERT_TRUE(service_->running()) << "the service did not start";
  }

  int port() const { return service_->port(); }

  Reply login(const std::string& name, const std::string& pin, const std::string& device = kDevice) {
    return post(port(), "/v1/student/login",
                json{{"studentName", name}, {"pin", pin}, {"deviceId", device}, {"appVersion", "0.5.69-pilot"}});
  }

  // Signs in as the fixture's student and returns the token, or an empty string when the answer
  // has none. Each call is a real sign-in, so it replaces the grant the same device held before.
  std::string grant(const std::string& device = kDevice) {
    Reply r = login("Ayşe Işık", "1234", device);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body.value("offlineGrant", "");
  }

  // device has to be the one the token was issued to, unless the test is after the mismatch error.
  Reply sync(const std::string& token, const json& sessions, const std::string& device = kDevice) {
    return post(port(), "/v1/student/sync",
                json{{"deviceId", device}, {"offlineGrant", token}, {"appVersion", "0.5.69-pilot"}, {"sessions", sessions}});
  }

  // Without a completion the request only lists the homework. With one it records that activity
  // first, and the answer shows the list after the change.
  Reply homework(const std::string& token, const json& completion = nullptr) {
    json body = {{"deviceId", kDevice}, {"offlineGrant", token}};
    if (!completion.is_null()) body["completion"] = completion;
    return post(port(), "/v1/student/homework", body);
  }

  // Checks the shape that error answers share: the status, a code the app can act on, and a
  // message of more than ten bytes that ends in a full stop, so a bare code would not pass as a
  // sentence. The object test is an ASSERT because indexing a const json by a missing key is
  // undefined.
  static void expect_error(const Reply& r, int status, const std::string& code) {
    EXPECT_EQ(r.status, status) << r.raw;
    ASSERT_TRUE(r.body.is_object() && r.body.contains("error")) << r.raw;
    EXPECT_EQ(r.body["error"].value("code", ""), code) << r.raw;
    const std::string message = r.body["error"].value("message", "");
    EXPECT_GT(message.size(), 10u) << "a readable Turkish sentence: " << r.raw;
    EXPECT_EQ(message.back(), '.') << message;
  }

  // Declared before service_ and so destroyed after it: the process has ended before its directory
  // goes.
  TempDir dir_;
  std::vector<std::string> settings_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<ServiceProcess> service_;
};

// The typed name is folded to a key before the lookup: "  AYŞE    IŞIK " becomes "ayşe ışık", the
// key of the stored name. "Ayse Isik" becomes "ayse ısik", which differs in two letters and must
// not match. A wrong PIN and an unknown name are expected to give the same status and code, so the
// answer does not tell which names exist.
TEST_P(Service, SignInFindsTheStudentByTurkishNameRulesAndAnswersEveryFailure) {
  start();
  Reply ok = login("  AYŞE    IŞIK ", "1234");
  ASSERT_EQ(ok.status, 200) << ok.raw;
  const json& s = ok.body["student"];
  EXPECT_EQ(s["fullName"], "Ayşe Işık");
  EXPECT_EQ(s["gradeBand"], "6-7");
  // The student was added with the band 6-7; the level reported for a band is its lower grade.
  EXPECT_EQ(s["gradeLevel"], 6);
  for (const char* k : {"id", "initialWpm", "targetWpm", "trainingWpmCap", "updatedAt"}) EXPECT_TRUE(s.contains(k)) << k;
  EXPECT_GE(ok.body["offlineGrant"].get<std::string>().size(), 43u);  // 256 bits
  EXPECT_EQ(ok.body["cloudProgress"]["completedMainDays"], json::array());

  // One refused body with its expected answer. The 400 cases cover a name that trims to one
  // letter, values of the wrong JSON type, a PIN with a letter or with seven digits, and a device
  // id that is absent or too short.
  struct Case { json body; int status; const char* code; };
  const Case cases[] = {
      {{{"studentName", "Ayşe Işık"}, {"pin", "9999"}, {"deviceId", kDevice}}, 401, "LOGIN_FAILED"},
      {{{"studentName", "Ayse Isik"}, {"pin", "1234"}, {"deviceId", kDevice}}, 401, "LOGIN_FAILED"},  // other letters
      {{{"studentName", "Zeynep Kaya"}, {"pin", "1234"}, {"deviceId", kDevice}}, 401, "LOGIN_FAILED"},
      {{{"studentName", " A "}, {"pin", "1234"}, {"deviceId", kDevice}}, 400, "LOGIN_NAME_INVALID"},
      {{{"studentName", 42}, {"pin", "1234"}, {"deviceId", kDevice}}, 400, "LOGIN_NAME_INVALID"},
      {{{"studentName", "Ayşe Işık"}, {"pin", "12a4"}, {"deviceId", kDevice}}, 400, "LOGIN_PIN_INVALID"},
      {{{"studentName", "Ayşe Işık"}, {"pin", "1234567"}, {"deviceId", kDevice}}, 400, "LOGIN_PIN_INVALID"},
      {{{"studentName", "Ayşe Işık"}, {"pin", 1234}, {"deviceId", kDevice}}, 400, "LOGIN_PIN_INVALID"},
      {{{"studentName", "Ayşe Işık"}, {"pin", "1234"}}, 400, "DEVICE_ID_INVALID"},
      {{{"studentName", "Ayşe Işık"}, {"pin", "1234"}, {"deviceId", "short"}}, 400, "DEVICE_ID_INVALID"},
  };
  for (const Case& c : cases) {
    // The cases share one check, so the trace is what tells which body failed.
    SCOPED_TRACE(c.body.dump());
    expect_error(post(port(), "/v1/student/login", c.body), c.status, c.code);
  }
}

// Four wrong PINs are answered as plain failures and the fifth locks. The fifth spells the name in
// lower case, so the test also shows that failures are counted under the folded key and not under
// the text as typed.
TEST_P(Service, FiveWrongPinsLockTheNameUntilTheLockEnds) {
  add_student("Can Öztürk", "5678", "8");
  start({"--lock-seconds", "2"});
  for (int i = 0; i < 4; ++i) expect_error(login("Ayşe Işık", "0000"), 401, "LOGIN_FAILED");
  expect_error(login("ayşe ışık", "0000"), 429, "LOGIN_LOCKED");  // the same name in other letters
  expect_error(login("Ayşe Işık", "1234"), 429, "LOGIN_LOCKED");  // even the right PIN waits
  EXPECT_EQ(login("Can Öztürk", "5678").status, 200) << "another name is not locked";
  // 300 ms more than the two-second lock, so that the lock has run out when the right PIN is
  // tried.
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  EXPECT_EQ(login("Ayşe Işık", "1234").status, 200);
  // A success clears the count: four more wrong PINs do not lock yet.
  for (int i = 0; i < 4; ++i) expect_error(login("Ayşe Işık", "0000"), 401, "LOGIN_FAILED");
}

TEST_P(Service, WrongPinsAreCountedOverASlidingWindow) {
  start({"--lock-seconds", "2"});
  expect_error(login("Ayşe Işık", "0000"), 401, "LOGIN_FAILED");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (int i = 0; i < 3; ++i) expect_error(login("Ayşe Işık", "0000"), 401, "LOGIN_FAILED");
  // The first failure has left the window, the other three have not.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  expect_error(login("Ayşe Işık", "0000"), 401, "LOGIN_FAILED");
  expect_error(login("Ayşe Işık", "0000"), 429, "LOGIN_LOCKED");
}

// Twelve guesses at one name run at once. If the count were read before the PIN check and raised
// after it, several threads could pass on the same old count. At most four may hear that the PIN
// was wrong; the final check shows that the lock is set and holds even for the right PIN.
TEST_P(Service, ParallelWrongPinsCannotSlipPastTheLock) {
  start();
  std::atomic<int> unlocked_failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 12; ++i) {
    threads.emplace_back([&] {
      Reply r = login("Ayşe Işık", "0000");
      if (r.status == 401) ++unlocked_failures;
    });
  }
  for (auto& t : threads) t.join();
  // An upper bound and not an equality: what matters is that no fifth guess gets a verdict.
  EXPECT_LE(unlocked_failures.load(), 4);
  expect_error(login("Ayşe Işık", "1234"), 429, "LOGIN_LOCKED");
}

// Each guess uses a different name, so no name comes near its own lock and only the count for the
// address can refuse. The fourth attempt has the right PIN and is still turned away, with a code
// that differs from the lock on a name.
TEST_P(Service, OneAddressCannotSprayManyNames) {
  start({"--address-failures", "3"});
  for (const char* name : {"Ali Veli", "Elif Demir", "Mert Şahin"}) expect_error(login(name, "1234"), 401, "LOGIN_FAILED");
  expect_error(login("Ayşe Işık", "1234"), 429, "LOGIN_ADDRESS_LOCKED");
}

TEST_P(Service, ParallelGuessesAtManyNamesCannotSlipPastTheAddressLimit) {
  // The connection limit is raised above the 48 parallel clients; at its default of 32 some of
  // them could be cut off before the login code sees them, and the sum below would fail.
  start({"--address-failures", "10", "--connections-per-address", "64"});
  std::atomic<int> heard{0}, refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 48; ++i) {
    threads.emplace_back([&, i] {
      Reply r = login("Tahmin Adı " + std::to_string(i), "0000");
      // The two counters take only the two expected answers. Their sum must be 48, so a request
      // that was dropped or answered in another way shows up as a shortfall.
      if (r.status == 401) ++heard;
      if (r.status == 429 && r.body["error"].value("code", "") == "LOGIN_ADDRESS_LOCKED") ++refused;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(heard.load(), 10);
  EXPECT_EQ(heard.load() + refused.load(), 48);
  expect_error(login("Ayşe Işık", "1234"), 429, "LOGIN_ADDRESS_LOCKED");
}

// Follows tokens through their life: valid on their own device, unknown, used from another device,
// replaced by a new sign-in, and ended by a new PIN. Afterwards it reads the database and the log
// to show that neither the token nor the PIN is kept there in readable form.
TEST_P(Service, GrantIsCheckedOnEveryRequestAndStoredOnlyAsItsHash) {
  start();
  const std::string token = grant();
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(sync(token, json::array()).status, 200);
  EXPECT_EQ(homework(token).status, 200);

  expect_error(sync("not-a-grant", json::array()), 401, "GRANT_INVALID");
  expect_error(sync(token, json::array(), "lx-install-other-device"), 401, "GRANT_DEVICE_MISMATCH");
  expect_error(post(port(), "/v1/student/homework", json{{"deviceId", kDevice}}), 401, "GRANT_INVALID");

  // A second sign-in on the same device replaces the token; a new PIN ends all of them.
  const std::string second = grant();
  expect_error(sync(token, json::array()), 401, "GRANT_REVOKED");
  // A grant for another device, issued while the second token is valid. Both must fail after
  // set-pin, which shows that the new PIN ends the grants of every device and not just one.
  const std::string other_device = grant("lx-install-test-device-2");
  ASSERT_EQ(admin({"student", "set-pin", "ayşe ışık"}, "4455\n").exit_code, 0);
  expect_error(homework(second), 401, "GRANT_REVOKED");
  expect_error(sync(other_device, json::array(), "lx-install-test-device-2"), 401, "GRANT_REVOKED");
  EXPECT_EQ(login("Ayşe Işık", "4455").status, 200);

  auto db = open_db();
  auto rows = db->query("SELECT token_hash FROM grants");
  // Three grants were replaced or revoked by now and a fourth belongs to the last sign-in. The
  // hash of the very first token is looked for below, so revoked rows are expected to stay in the
  // table.
  ASSERT_GE(rows.size(), 3u);
  bool found_hash = false;
  for (const auto& r : rows) {
    EXPECT_NE(r.text(0), token);
    // Collects over the rows, because one match is enough, while the check above it must hold for
    // each row.
    found_hash |= r.text(0) == svc::sha256_hex(token);
  }
  EXPECT_TRUE(found_hash);
  auto pins = db->query("SELECT pin_hash FROM students");
  for (const auto& r : pins) EXPECT_EQ(r.text(0).rfind("$argon2id$", 0), 0u) << r.text(0);
  const std::string log = service_->log();
  // Finding this line first shows that the log was really read; the two searches for secrets after
  // it would also succeed on an empty log.
  EXPECT_NE(log.find("POST /v1/student/login 200"), std::string::npos) << log;
  EXPECT_EQ(log.find(token), std::string::npos);
  EXPECT_EQ(log.find("4455"), std::string::npos);
}

// The idempotency key decides what an upload does. A new key is created, the same content again
// changes nothing, and changed content under a known key replaces the stored body. In each case
// the answer lists the keys, so a device that lost the first answer still learns that its work has
// arrived.
TEST_P(Service, ARepeatedKeyIsAcceptedAgainAndStoredOnce) {
  start();
  const std::string token = grant();
  const json a = bundle("key-a", "main_30", 1), b = bundle("key-b", "main_30", 2);
  Reply first = sync(token, {a, b});
  ASSERT_EQ(first.status, 200) << first.raw;
  // accepted counts the bundles taken from the request and created those that were new; for a
  // first upload of two both are 2.
  EXPECT_EQ(first.body["accepted"], 2);
  EXPECT_EQ(first.body["created"], 2);
  EXPECT_EQ(first.body["idempotencyKeys"], json::array({"key-a", "key-b"}));
  EXPECT_TRUE(svc::parse_iso_time(first.body["serverReceivedAt"].get<std::string>()).has_value());

  Reply again = sync(token, {a, b});
  EXPECT_EQ(again.body["created"], 0);
  EXPECT_EQ(again.body["updated"], 0);
  EXPECT_EQ(again.body["idempotencyKeys"], json::array({"key-a", "key-b"}));

  json changed = a;
  changed["durationSeconds"] = 2400;  // the device changed the bundle before it was confirmed
  // The array is spelled out for a single bundle: braces around one json value may be read as a
  // copy of it instead of an array with one element.
  Reply update = sync(token, json::array({changed}));
  EXPECT_EQ(update.body["created"], 0);
  EXPECT_EQ(update.body["updated"], 1);

  auto db = open_db();
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM bundles")[0].integer(0), 2);
  const std::string body = db->query("SELECT body FROM bundles WHERE idempotency_key = 'key-a'")[0].text(0);
  EXPECT_EQ(json::parse(body)["durationSeconds"], 2400);
}

// Both requests of a round carry the same new key. One of them must create the row and the other
// must find it there, so their created counts add up to 1, and both must answer 200 with the key
// confirmed.
TEST_P(Service, TwoRequestsRacingWithOneKeyStoreItOnce) {
  start();
  const std::string token = grant();
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    const json batch = json::array({bundle("race-" + std::to_string(round), "main_30", 1 + round)});
    // Releases both threads together, which makes the requests overlap far more often than
    // starting two threads would. Each thread writes its own element of replies, and they are read
    // after the joins.
    std::barrier sync_point(2);
    Reply replies[2];
    std::thread t1([&] { sync_point.arrive_and_wait(); replies[0] = sync(token, batch); });
    std::thread t2([&] { sync_point.arrive_and_wait(); replies[1] = sync(token, batch); });
    t1.join();
    t2.join();
    for (const Reply& r : replies) {
      ASSERT_EQ(r.status, 200) << r.raw;
      EXPECT_EQ(r.body["idempotencyKeys"], json::array({"race-" + std::to_string(round)}));
    }
    EXPECT_EQ(replies[0].body["created"].get<int>() + replies[1].body["created"].get<int>(), 1) << "round " << round;
  }
  auto db = open_db();
  // One row per round: eight rounds, eight rows, although sixteen requests were sent.
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM bundles")[0].integer(0), kRounds);
}

// Each large bundle carries a note of 300 KB. Three make about 900 KB, under the quota of 1 MB; a
// fourth would bring the total to about 1200 KB and is refused. The quota belongs to the student,
// so another student's upload of the same size passes.
TEST_P(Service, AStudentsUploadsStopAtTheQuotaWithATurkishRefusal) {
  add_student("Can Öztürk", "5678", "8");
  start({"--student-quota-mb", "1"});
  const std::string token = grant();
  auto big = [](const std::string& key, int day) {
    json b = bundle(key, "main_30", day);
    b["summaryPayload"]["note"] = std::string(300 * 1024, 'n');
    return b;
  };
  for (int day = 1; day <= 3; ++day) ASSERT_EQ(sync(token, json::array({big("q" + std::to_string(day), day)})).status, 200);
  // The small bundle would fit alone but shares its batch with the one that does not. The count of
  // 3 below shows that a batch is stored whole or not at all.
  Reply full = sync(token, json::array({bundle("small", "main_30", 5), big("q4", 4)}));
  expect_error(full, 507, "STORAGE_QUOTA_EXCEEDED");
  EXPECT_NE(full.body["error"].value("message", "").find("kayıt alanın doldu"), std::string::npos) << full.raw;
  auto db = open_db();
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM bundles")[0].integer(0), 3) << "nothing of the refused batch";
  // A repeat does not grow the stored work and is taken; another student is not affected.
  EXPECT_EQ(sync(token, json::array({big("q1", 1)})).status, 200);
  Reply can = login("Can Öztürk", "5678");
  EXPECT_EQ(sync(can.body.value("offlineGrant", ""), json::array({big("c1", 1)})).status, 200);
}

// The spoiled bundle stands between two good ones, so the test can tell that the right position is
// reported and that neither the bundle before it nor the one after it is kept.
TEST_P(Service, AnInvalidBundleIsNamedAndNothingOfItsBatchIsStored) {
  start();
  const std::string token = grant();
  // spoil damages one property of a valid bundle, and field is the path the answer must name; for
  // a nested value it includes the position, as in activities[0].metrics.
  struct Case { const char* what; std::function<void(json&)> spoil; const char* field; };
  const Case cases[] = {
      {"maintenance day in the main kind", [](json& b) { b["programDay"] = 45; }, "programDay"},
      {"unknown kind", [](json& b) { b["sessionKind"] = "holiday"; }, "sessionKind"},
      {"no activities", [](json& b) { b["activities"] = json::array(); }, "activities"},
      {"bad time", [](json& b) { b["completedAt"] = "dün akşam"; }, "completedAt"},
      {"comprehension over 100", [](json& b) { b["comprehensionPercent"] = 140; }, "comprehensionPercent"},
      {"metrics not an object", [](json& b) { b["activities"][0]["metrics"] = "x"; }, "activities[0].metrics"},
      {"no key", [](json& b) { b.erase("idempotencyKey"); }, "idempotencyKey"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json bad = bundle("bad-key", "main_30", 3);
    c.spoil(bad);
    Reply r = sync(token, {bundle("good-1", "main_30", 1), bad, bundle("good-2", "main_30", 2)});
    expect_error(r, 422, "SYNC_BUNDLE_INVALID");
    // bundleIndex counts from zero, while the sentence for the reader counts from one: index 1 is
    // the second record.
    EXPECT_EQ(r.body["error"]["bundleIndex"], 1);
    EXPECT_EQ(r.body["error"]["field"], c.field);
    EXPECT_EQ(r.body["error"]["message"].get<std::string>().rfind("2. çalışma kaydı", 0), 0u) << r.raw;
  }
  json many = json::array();
  // The 21 bundles are valid and their keys differ, so only their number can be the reason for the
  // refusal.
  for (int i = 0; i < 21; ++i) many.push_back(bundle("k" + std::to_string(i), "main_30", 1));
  expect_error(sync(token, many), 422, "SYNC_BATCH_TOO_LARGE");
  // Covers the whole test: no refused batch, of any case above, left a row.
  EXPECT_EQ(open_db()->query("SELECT COUNT(*) FROM bundles")[0].integer(0), 0);
}

// One device uploads a small history and a second one signs in and must see what follows from it.
// Day 2 holds four readings, and only the first may count as completed: the second is a pulse
// measurement, the third was not accepted, and the fourth has a comprehension of 60, which is too
// low. Shares are expected back as percentages, 0.8 as 80 and 0.75 as 75.
TEST_P(Service, CloudProgressIsDerivedFromWhatAnotherDeviceUploaded) {
  start();
  const std::string token = grant();
  json day2 = bundle("day-2", "main_30", 2,
                     {day_activity(1, "Blok Dorad", "Kırlangıcın Yolculuğu", 150, 0.8),
                      day_activity(2, "Serbest Test", "Göl Kıyısında", 180, 90, {{"assessmentRole", "pulse"}}),
                      day_activity(3, "Sütun Dorad", "Eski Saat", 140, 90, {{"accepted", false}}),
                      day_activity(4, "Bant Dorad", "Rüzgâr Değirmeni", 130, 60)});
  day2["readingPulseWpm"] = 180;
  day2["comprehensionPercent"] = 90;
  day2["textTitle"] = "Göl Kıyısında";
  json baseline = bundle("base", "free_activity", 1, {day_activity(1, "Manuel Ölçüm", "İlk ölçüm metni", 120, 0.75)});
  json slice = bundle("slice", "free_activity", 2, {day_activity(1, "calisma_suresi", "", 0, 0)});
  // Marks the bundle as recorded time only, so its activity must not show up in the progress.
  slice["summaryPayload"]["timeOnly"] = true;
  ASSERT_EQ(sync(token, {bundle("day-1", "main_30", 1), day2, bundle("day-31", "maintenance", 31), baseline, slice,
                         bundle("day-1-again", "main_30", 1)}).status, 200);
  // The same day uploaded again under another key (a second device) counts once.
  json day2_again = day2;
  day2_again["idempotencyKey"] = "day-2-again";
  // Ten minutes after the first upload of day 2. The later one stands for the day, which is why
  // the measurement checked below has the id day-2-again.
  day2_again["completedAt"] = "2026-05-01T09:40:00.000Z";
  ASSERT_EQ(sync(token, json::array({day2_again})).status, 200);

  Reply other = login("Ayşe Işık", "1234", "lx-install-second-pc");
  ASSERT_EQ(other.status, 200);
  const json& p = other.body["cloudProgress"];
  // Day 1 came under two keys and day 2 under two more, yet each is listed once; day 31 belongs to
  // the maintenance list.
  EXPECT_EQ(p["completedMainDays"], json::array({1, 2}));
  EXPECT_EQ(p["completedMaintenanceDays"], json::array({31}));
  EXPECT_EQ(p["baselineMeasurement"]["wpm"], 120);
  EXPECT_EQ(p["baselineMeasurement"]["comprehensionPercent"], 75);
  EXPECT_EQ(p["baselineMeasurement"]["textTitle"], "İlk ölçüm metni");
  ASSERT_EQ(p["readingMeasurements"].size(), 1u) << p.dump();
  const json& m = p["readingMeasurements"][0];
  EXPECT_EQ(m["id"], "day-2-again");
  EXPECT_EQ(m["readingPulseWpm"], 180);
  EXPECT_EQ(m["comprehensionPercent"], 90);
  EXPECT_EQ(m["programDay"], 2);
  EXPECT_EQ(m["sessionKind"], "main_30");
  // Only the accepted programme reading with enough comprehension unlocks its text.
  ASSERT_EQ(p["completedReadingActivities"].size(), 1u) << p.dump();
  const json& a = p["completedReadingActivities"][0];
  EXPECT_EQ(a["module"], "Blok Dorad");
  EXPECT_EQ(a["title"], "Kırlangıcın Yolculuğu");
  EXPECT_EQ(a["comprehensionPercent"], 80);
  EXPECT_EQ(a["programDay"], 2);
  EXPECT_EQ(a["dailyStepId"], "step-1");
  // Texts the student has worked with are listed even when the reading did not count as completed,
  // so all four titles of day 2 must be there. The text of the baseline measurement must not.
  for (const char* title : {"Kırlangıcın Yolculuğu", "Göl Kıyısında", "Eski Saat", "Rüzgâr Değirmeni"}) {
    EXPECT_NE(std::find(p["workedTextTitles"].begin(), p["workedTextTitles"].end(), json(title)), p["workedTextTitles"].end()) << title;
  }
  EXPECT_EQ(std::find(p["workedTextTitles"].begin(), p["workedTextTitles"].end(), json("İlk ölçüm metni")), p["workedTextTitles"].end());
}

// A history with every case the order of reading matters for: a day uploaded again later
// and earlier than its first upload, completion times that tie (the key decides), titles
// met again, baselines at the same moment, a time-only slice, a maintenance day.
json progress_history() {
  // Sets only the completion time, which together with the key fixes the place of a bundle in the
  // history.
  auto at = [](json b, const std::string& when) {
    b["completedAt"] = when;
    return b;
  };
  // Fills in the bundle's own measurement, apart from the readings in its activities; without it
  // readingPulseWpm stays null.
  auto measured = [](json b, double pulse, double comp, const std::string& title) {
    b["readingPulseWpm"] = pulse;
    b["comprehensionPercent"] = comp;
    b["textTitle"] = title;
    return b;
  };
  // Its activity would count as a reading if the bundle were not marked as time only, so a summary
  // that overlooks the mark gives a different answer.
  json slice = bundle("t-slice", "free_activity", 3, {day_activity(1, "Blok Dorad", "Zaman", 150, 90)});
  slice["summaryPayload"]["timeOnly"] = true;
  // A main day with a reading but no measurement of its own: it adds day 4 to the completed days
  // and nothing to the measurements.
  json odd = bundle("m-odd", "main_30", 4, {day_activity(1, "Bant Dorad", "Ayva", 140, 80)});
  // The order of the list matters to the tests. m-2b stands before m-2a, and f-b2 before f-b1,
  // although each pair ends at the same moment and sorts the other way by key. A later test also
  // takes element 3, m-2b, to change its day.
  return json::array({
      at(measured(bundle("m-1a", "main_30", 1, {day_activity(1, "Blok Dorad", "Kırlangıç", 150, 0.8),
                                                day_activity(2, "Sütun Dorad", "Eski Saat", 140, 65)}),
                  170, 80, "Göl"),
         "2026-05-01T09:30:00.000Z"),
      at(measured(bundle("m-1b", "main_30", 1, {day_activity(1, "Bant Dorad", "Rüzgâr", 160, 90)}), 175, 85, "Kırlangıç"),
         "2026-05-02T09:30:00.000Z"),
      at(bundle("m-1c", "main_30", 1, {day_activity(1, "Blok Dorad", "Erik", 150, 90)}), "2026-04-30T09:30:00.000Z"),
      at(measured(bundle("m-2b", "main_30", 2, {day_activity(1, "Blok Dorad", "Dağ", 150, 75)}), 180, 70, "Dağ"),
         "2026-05-03T09:30:00.000Z"),
      at(measured(bundle("m-2a", "main_30", 2, {day_activity(1, "Pointer Dorad", "Deniz", 155, 95)}), 181, 71, "Deniz"),
         "2026-05-03T09:30:00.000Z"),
      at(bundle("k-31", "maintenance", 31, {day_activity(1, "Ritim Dorad", "Ayva", 150, 88)}), "2026-06-01T09:30:00.000Z"),
      at(bundle("f-b2", "free_activity", 5, {day_activity(1, "Manuel Ölçüm", "İkinci", 125, 0.7)}), "2026-05-05T09:30:00.000Z"),
      at(bundle("f-b1", "free_activity", 5, {day_activity(1, "Seviye Testi", "Birinci", 120, 80),
                                             day_activity(2, "Manuel Ölçüm", "Üçüncü", 130, 75)}),
         "2026-05-05T09:30:00.000Z"),
      at(bundle("f-b0", "free_activity", 5, {day_activity(1, "Manuel Ölçüm", "Eski", 110, 70)}), "2026-05-06T09:30:00.000Z"),
      at(slice, "2026-05-07T09:30:00.000Z"),
      at(odd, "2026-05-04T09:30:00.000Z"),
  });
}

// Uses the service's own conversion from an uploaded bundle, so the summary is fed with the fields
// it would get from a real upload.
svc::StoredBundle stored_of(const json& b) {
  const svc::BundleIn in = svc::to_stored(b);
  return {in.idempotency_key, in.session_kind, in.body, in.program_day, in.completed_ms};
}

// What is kept as bundles arrive, in whatever order, must answer exactly what reading the
// whole history in order answers.
TEST(ProgressSummary, AnyArrivalOrderAnswersWhatTheFullReadingAnswers) {
  std::vector<svc::StoredBundle> ordered;
  for (const json& b : progress_history()) {
    // Leaves out the time-only slice, so ten of the eleven bundles remain.
    if (!b["summaryPayload"].value("timeOnly", false)) ordered.push_back(stored_of(b));
  }
  // Sorts by completion time and then by key, which settles the ties; the reference answer below
  // is read in this order.
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return std::tie(a.completed_ms, a.idempotency_key) < std::tie(b.completed_ms, b.idempotency_key);
  });
  const json expected = svc::cloud_progress(ordered);
  // Days 1 and 2 are the ones with measurements of their own, each uploaded more than once, so two
  // entries remain.
  ASSERT_EQ(expected["readingMeasurements"].size(), 2u) << expected.dump();  // the fixture reaches every branch
  ASSERT_FALSE(expected["baselineMeasurement"].is_null());
  std::vector<svc::StoredBundle> arrival = ordered;
  // A fixed seed gives the same 40 orders on each run with the same library, so a failing round
  // can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::shuffle(arrival.begin(), arrival.end(), random);
    // Uploads of one to four bundles, each merged into what the earlier ones left.
    svc::ProgressSummary summary, batch;
    for (std::size_t i = 0; i < arrival.size(); ++i) {
      batch.add(arrival[i]);
      // The round shifts where the uploads are cut. With ten bundles, round 0 merges groups of 1,
      // 4, 4 and 1, and round 1 groups of 2, 4 and 4. The second condition makes sure that the
      // last group is merged even when it is not full.
      if (i % 4 == static_cast<std::size_t>(round) % 4 || i + 1 == arrival.size()) {
        summary.merge(batch);
        // Without a fresh batch, the bundles already merged would be merged again with the next
        // group.
        batch = {};
      }
    }
    ASSERT_EQ(summary.answer(), expected) << "round " << round;
  }
}

// Through the service: each upload keeps the summary current, a changed resend of a key and
// a summary missing from the database are rebuilt from the stored bundles.
TEST_P(Service, SignInProgressEqualsTheFullReadingOfTheStoredHistory) {
  start();
  const std::string token = grant();
  json history = progress_history();
  std::mt19937 random(11);
  std::shuffle(history.begin(), history.end(), random);
  // Computes the expected answer from the stored bundles, over a new connection each time, so it
  // sees what the service has just written and owes nothing to the stored summary.
  auto full = [&] {
    auto db = open_db();
    svc::Repo repo(*db);
    const std::string id = repo.student_by_name_key(svc::name_key("Ayşe Işık"))->id;
    return svc::cloud_progress(repo.progress_bundles(id));
  };
  // Signs in from another device. On the default device each sign-in would replace the grant, and
  // the token used for the uploads would be refused.
  auto signed_in = [&] { return login("Ayşe Işık", "1234", "lx-install-second-pc").body["cloudProgress"]; };
  // Eleven shuffled bundles go up in batches of 4, 4 and 3, and the answer is compared after each
  // one, so a summary that goes wrong halfway is caught there.
  for (std::size_t i = 0; i < history.size(); i += 4) {
    json batch = json::array();
    for (std::size_t j = i; j < std::min(history.size(), i + 4); ++j) batch.push_back(history[j]);
    ASSERT_EQ(sync(token, batch).status, 200);
    EXPECT_EQ(signed_in(), full()) << "after " << i + batch.size() << " bundles";
  }
  // The device resends a key with changed content: the day's reading moves to day 3.
  json changed = progress_history()[3];
  // Moves m-2b from day 2 to day 3. Day 2 stays completed because m-2a still covers it, so the
  // list grows to 1, 2, 3 and 4. A summary that only added the new content would keep the old
  // reading of day 2 as well.
  changed["programDay"] = 3;
  ASSERT_EQ(sync(token, json::array({changed})).body.value("updated", 0), 1);
  const json after_change = signed_in();
  EXPECT_EQ(after_change, full());
  EXPECT_EQ(after_change["completedMainDays"], json::array({1, 2, 3, 4}));
  // A summary lost from the database is built again when the service starts.
  open_db()->exec("DELETE FROM progress_summaries");
  // Starts the service again after the summaries were deleted; the same answer as before must come
  // out of the stored bundles alone.
  start();
  Reply again = login("Ayşe Işık", "1234", "lx-install-second-pc");
  EXPECT_EQ(again.body["cloudProgress"], after_change) << again.raw;
}

// Comprehension from an activity's metrics is a share or a percentage; values outside
// either are not shown as measurements (they gave -5000 % or 250 %, 1e300 overflowed).
TEST_P(Service, CloudProgressIgnoresComprehensionOutsideItsRange) {
  start();
  const std::string token = grant();
  // The single baseline reading has a comprehension of -50. Of the four programme readings, 250
  // and 1e300 are out of range, while 85 and 100 are valid, which also shows that the upper end
  // belongs to the range. The upload itself is accepted; only the derived progress leaves the bad
  // values out.
  ASSERT_EQ(sync(token, {bundle("b-neg", "free_activity", 1, {day_activity(1, "Manuel Ölçüm", "Eksi", 120, -50)}),
                         bundle("d-1", "main_30", 1,
                                {day_activity(1, "Blok Dorad", "Fazla", 150, 250), day_activity(2, "Blok Dorad", "Taşan", 150, 1e300),
                                 day_activity(3, "Blok Dorad", "Doğru", 150, 85), day_activity(4, "Blok Dorad", "Tam", 150, 100)})})
                .status,
            200);
  const json p = login("Ayşe Işık", "1234", "lx-install-second-pc").body["cloudProgress"];
  // The reading with -50 was the only candidate, so there is no baseline at all.
  EXPECT_EQ(p["baselineMeasurement"], nullptr) << p.dump();
  std::vector<std::pair<std::string, int>> shown;
  for (const json& a : p["completedReadingActivities"]) shown.emplace_back(a["title"], a["comprehensionPercent"]);
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, int>>{{"Doğru", 85}, {"Tam", 100}})) << p.dump();
}

// Walks one assignment through its life: set by the teacher, listed, completed, repeated, refused
// in several ways and finally revised. A completion names the assignment, its revision and one
// activity code, and the error code tells the app which of these no longer fits.
TEST_P(Service, HomeworkRevisionsCompletionsAndTheirErrors) {
  add_student("Can Öztürk", "5678", "8");
  start();
  const std::string token = grant();
  // Homework is due on a calendar day in Istanbul, so the test takes today from the same function
  // as the service; the local date of the machine could be a day off.
  const std::string today = svc::istanbul_day(svc::now_ms());
  auto set = admin({"homework", "set", "--student", "Ayşe Işık", "--date", today, "--activities", "rsvp,eye",
                    "--block-reading-mode", "reveal", "--eye-bpm", "95"});
  ASSERT_EQ(set.exit_code, 0) << set.err;
  ASSERT_EQ(admin({"homework", "set", "--student", "Ayşe Işık", "--date", "2026-05-02", "--daily"}).exit_code, 0);
  ASSERT_EQ(admin({"homework", "set", "--student", "Can Öztürk", "--date", today, "--daily"}).exit_code, 0);
  // An unknown activity code makes the command fail. Revision 1, checked further down, shows that
  // the failed command left the assignment as it was.
  EXPECT_NE(admin({"homework", "set", "--student", "Ayşe Işık", "--date", today, "--activities", "periph"}).exit_code, 0);

  Reply r = homework(token);
  ASSERT_EQ(r.status, 200) << r.raw;
  ASSERT_EQ(r.body["assignments"].size(), 1u) << "old and other students' homework stay out: " << r.raw;
  json hw = r.body["assignments"][0];
  EXPECT_EQ(hw["dueDate"], today);
  EXPECT_EQ(hw["mode"], "list");
  EXPECT_EQ(hw["activities"], json::array({"rsvp", "eye"}));
  EXPECT_EQ(hw["blockReadingMode"], "reveal");
  EXPECT_EQ(hw["eyeBpm"], 95);
  EXPECT_EQ(hw["revision"], 1);
  EXPECT_EQ(hw["completed"], json::array());
  bool daily_in_catalog = false;
  // Collects over the catalogue, since the position of the daily entry does not matter.
  for (const json& c : r.body["catalog"]) daily_in_catalog |= c["code"] == "daily" && c["label"] == "Günlük program";
  EXPECT_TRUE(daily_in_catalog);

  const std::string now = svc::iso_time(svc::now_ms());
  // Kept for the whole test: sent twice while revision 1 is current, and once more after the edit,
  // when the same completion has to be refused.
  const json done = {{"id", hw["id"]}, {"revision", 1}, {"code", "eye"}, {"completedAt", now}};
  EXPECT_EQ(homework(token, done).body["assignments"][0]["completed"], json::array({"eye"}));
  EXPECT_EQ(homework(token, done).body["assignments"][0]["completed"], json::array({"eye"})) << "a repeat counts once";

  expect_error(homework(token, {{"id", "hw_missing"}, {"revision", 1}, {"code", "eye"}, {"completedAt", now}}), 404, "HOMEWORK_NOT_FOUND");
  // The assignment exists but does not contain this activity, which is answered as a changed
  // assignment and not as a missing one.
  expect_error(homework(token, {{"id", hw["id"]}, {"revision", 1}, {"code", "schulte"}, {"completedAt", now}}), 409, "HOMEWORK_CHANGED");
  expect_error(homework(token, {{"id", hw["id"]}, {"revision", 1}, {"code", "rsvp"}, {"completedAt", "2020-01-01T10:00:00Z"}}),
               422, "HOMEWORK_DATE_MISMATCH");
  // Every completion of the wrong shape is refused with the one code the app drops from its queue,
  // below 500 so it is not retried: one bad entry cannot hold back the ones after it.
  for (const json& bad : {json{{"id", hw["id"]}, {"revision", 1}, {"code", 7}}, json("eye"), json::array({1}),
                          json{{"id", hw["id"]}, {"revision", "1"}, {"code", "eye"}, {"completedAt", now}},
                          json{{"id", hw["id"]}, {"revision", 1.5}, {"code", "eye"}, {"completedAt", now}},
                          json{{"id", hw["id"]}, {"revision", 1}, {"code", "eye"}, {"completedAt", "dün"}},
                          json{{"revision", 1}, {"code", "eye"}, {"completedAt", now}}}) {
    SCOPED_TRACE(bad.dump());
    expect_error(homework(token, bad), 400, "HOMEWORK_COMPLETION_INVALID");
  }

  // The teacher edits it: a new revision, old completions no longer count and are refused.
  ASSERT_EQ(admin({"homework", "set", "--student", "Ayşe Işık", "--date", today, "--activities", "rsvp,eye,schulte"}).exit_code, 0);
  // The edit raises the revision to 2 and empties the completed list, although the finished
  // activity is still part of the homework.
  hw = homework(token).body["assignments"][0];
  EXPECT_EQ(hw["revision"], 2);
  EXPECT_EQ(hw["completed"], json::array());
  expect_error(homework(token, done), 409, "HOMEWORK_CHANGED");

  // Someone else's homework is not found for this student.
  const std::string can_token = login("Can Öztürk", "5678").body.value("offlineGrant", "");
  const json can_hw = homework(can_token).body["assignments"][0];
  // The id is real but belongs to another student. The answer is the same as for an id that does
  // not exist, so it does not reveal that the assignment is there.
  expect_error(homework(token, {{"id", can_hw["id"]}, {"revision", 1}, {"code", "daily"}, {"completedAt", now}}), 404,
               "HOMEWORK_NOT_FOUND");
}

// Homework for 2 May runs in UTC from 21:00 on 1 May up to, but not including, 21:00 on 2 May. The
// cases lie on both sides of each end, and some carry other offsets, to show that the instant is
// compared and not the date as written.
TEST_P(Service, TheHomeworkDayIsTheCalendarDayInIstanbul) {
  start();
  const std::string token = grant();
  ASSERT_EQ(admin({"homework", "set", "--student", "Ayşe Işık", "--date", "2026-05-02", "--daily"}).exit_code, 0);
  auto db = open_db();
  // The database is new for this test, so the first row is the assignment set above.
  const std::string id = db->query("SELECT id FROM assignments")[0].text(0);
  struct Case { const char* at; int status; };
  const Case cases[] = {
      {"2026-05-01T20:59:59Z", 422},       // 23:59 on 1 May in Istanbul
      {"2026-05-01T16:30:00-05:00", 200},  // 21:30 UTC, already 2 May in Istanbul
      {"2026-05-02T23:59:00+03:00", 200},
      {"2026-05-02T21:00:00.000Z", 422},   // midnight: 3 May
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    Reply r = homework(token, {{"id", id}, {"revision", 1}, {"code", "daily"}, {"completedAt", c.at}});
    EXPECT_EQ(r.status, c.status) << r.raw;
  }
}

// Sends requests that are wrong at different depths: broken JSON, JSON of the wrong shape, too
// many bytes, unknown paths, wrong methods and extreme nesting. Each must get a JSON error with
// its own code, and the sign-in at the end shows that the process is still answering.
TEST_P(Service, BadInputIsAnsweredWithJsonErrorsAndTheServiceKeepsServing) {
  start();
  const std::string token = grant();
  expect_error(post(port(), "/v1/student/login", std::string("{\"studentName\": ")), 400, "REQUEST_INVALID_JSON");
  // Valid JSON that is not an object gets another code than text that does not parse at all.
  expect_error(post(port(), "/v1/student/login", std::string("[1,2]")), 400, "REQUEST_INVALID");
  expect_error(post(port(), "/v1/student/sync", json{{"deviceId", kDevice}, {"offlineGrant", token}, {"sessions", "all"}}), 400,
               "REQUEST_INVALID");
  // Ten bytes over the 2 MB limit. The body is only blanks, so a service that read it anyway would
  // answer with a JSON error instead of 413.
  expect_error(post(port(), "/v1/student/sync", std::string(2 * 1024 * 1024 + 10, ' ')), 413, "REQUEST_TOO_LARGE");
  expect_error(post(port(), "/v1/student/unknown", json::object()), 404, "NOT_FOUND");
  // A known path with the wrong method is told apart from an unknown path: 405 here, 404 above.
  expect_error(request(port(), "GET", "/v1/student/sync"), 405, "METHOD_NOT_ALLOWED");
  expect_error(request(port(), "DELETE", "/v1/student/homework"), 405, "METHOD_NOT_ALLOWED");
  expect_error(request(port(), "PROPFIND", "/v1/student/homework"), 405, "METHOD_NOT_ALLOWED");
  expect_error(request(port(), "GET", "/lx-assets/../../etc/passwd"), 404, "NOT_FOUND");

  // Deep nesting inside a bundle is refused before anything walks it.
  std::string deep = bundle("deep", "main_30", 1).dump();
  // Puts 200000 nested arrays in the place of a string value. That adds about 400 KB, well under
  // the body limit, so the depth and not the size has to be the reason for the refusal.
  deep.replace(deep.find("\"Göz Egzersizi\""), std::strlen("\"Göz Egzersizi\""),
               std::string(200000, '[') + std::string(200000, ']'));
  // The request is put together as text, because the nested part exists only as a string and is
  // never parsed by the test.
  expect_error(post(port(), "/v1/student/sync",
                    "{\"deviceId\":\"" + kDevice + "\",\"offlineGrant\":\"" + token + "\",\"sessions\":[" + deep + "]}"),
               400, "REQUEST_TOO_DEEP");

  // A body just under the limit is read and judged on its content.
  json big = bundle("big", "main_30", 1);
  // 1900 KB of text leaves about 148 KB of the 2048 KB limit for the rest of the request.
  big["summaryPayload"]["note"] = std::string(1900 * 1024, 'a');
  EXPECT_EQ(sync(token, json::array({big})).status, 200);

  Reply after = login("Ayşe Işık", "1234");
  EXPECT_EQ(after.status, 200) << "still serving after bad input";
}

// PostgreSQL cuts text at a NUL character: two keys differing after one would become one
// row, a name with one would sign in as the name without it. Both backends refuse it.
TEST_P(Service, ANulCharacterIsRefusedInEveryStoredString) {
  start();
  const std::string token = grant();
  // Built by length, because a literal "\0" turned into a string would end at its first character
  // and come out empty.
  const std::string nul(1, '\0');
  // The two keys differ only after the NUL, so a backend that cuts there would see the same key
  // twice.
  Reply keys = sync(token, json::array({bundle("k" + nul + "A", "main_30", 1), bundle("k" + nul + "B", "main_30", 2)}));
  expect_error(keys, 422, "SYNC_BUNDLE_INVALID");
  EXPECT_EQ(keys.body["error"]["bundleIndex"], 0);
  json title = bundle("title", "main_30", 3);
  title["activities"][0]["metrics"]["title"] = "Metin" + nul;
  // The NUL sits deep inside the second bundle, in the metrics of an activity. The first bundle is
  // fine but must not be stored either, which the count of 0 below confirms.
  Reply inner = sync(token, json::array({bundle("fine", "main_30", 4), title}));
  expect_error(inner, 422, "SYNC_BUNDLE_INVALID");
  EXPECT_EQ(inner.body["error"]["bundleIndex"], 1);
  EXPECT_EQ(open_db()->query("SELECT COUNT(*) FROM bundles")[0].integer(0), 0);

  expect_error(login("Ayşe Işık" + nul, "1234"), 400, "REQUEST_INVALID");
  expect_error(login("Ayşe Işık", "1234", kDevice + nul + "x"), 400, "REQUEST_INVALID");
  expect_error(homework(token, {{"id", "hw" + nul}, {"revision", 1}, {"code", "daily"}, {"completedAt", "2026-05-01T09:00:00Z"}}),
               400, "REQUEST_INVALID");
  // Below the requests, the storage layer refuses it too.
  EXPECT_THROW(open_db()->exec("UPDATE students SET full_name = $1 WHERE 1 = 0", {std::string("a") + nul + "b"}), svc::DbError);
  // The part of the refused keys before the NUL is an ordinary key and is accepted.
  EXPECT_EQ(sync(token, json::array({bundle("k", "main_30", 1)})).status, 200);
}

// A name typed with combining marks ("S" + U+0327) is the same name as its composed form,
// at sign-in, in admin, and for keys stored before names were composed.
TEST_P(Service, NamesAreComposedBeforeTheyAreFoldedAndCompared) {
  // The bytes CC A7 are the combining cedilla, and after composing, s and the mark become C5 9F,
  // the same ş as in the stored name. The literal is split before the e because e is a hex digit
  // and would otherwise be read as part of the escape.
  const std::string ayse = "Ays\xcc\xa7" "e I\xc5\x9f\xc4\xb1k";  // "Ayşe Işık" with a combining cedilla
  start();
  Reply r = login(ayse, "1234");
  EXPECT_EQ(r.status, 200) << r.raw;
  // Adding the student again in decomposed form must fail: both spellings give the same key, and
  // two accounts would look alike in every list.
  RunResult twin = admin({"student", "add", "--name", ayse, "--grade", "6-7"}, "5555\n");
  EXPECT_NE(twin.exit_code, 0) << "an account that looks identical is refused";
  EXPECT_NE(twin.err.find("zaten var"), std::string::npos) << twin.err;

  ASSERT_EQ(admin({"student", "add", "--name", "S\xcc\xa7ule Ak", "--grade", "8"}, "2468\n").exit_code, 0);
  EXPECT_EQ(login("Şule Ak", "2468").status, 200);
  // The student was added in decomposed form; the full name coming back composed shows that the
  // name itself, and not just its key, is normalised before it is stored.
  EXPECT_EQ(login("ŞULE AK", "2468").body["student"].value("fullName", ""), "Şule Ak") << "stored composed";

  // A key written by the old rule (combining mark kept) is brought up to date at start.
  service_.reset();
  // Puts back a row as it looked under the old rule, while no service is running. The WHERE clause
  // finds it by the composed name, and the next start has to correct the key before the sign-in
  // below can succeed.
  open_db()->exec("UPDATE students SET full_name = $1, name_key = $2 WHERE full_name = 'Şule Ak'",
                  {std::string("S\xcc\xa7ule Ak"), std::string("s\xcc\xa7ule ak")});
  fs::remove(dir_.path / "port");  // the stopped service's port
  start();
  EXPECT_EQ(login("Şule Ak", "2468").status, 200);
}

// Origins are matched against the configured list, in which a star stands for any port. An allowed
// origin is echoed exactly as it was sent, on a normal request and on the preflight; others get
// 403 on both.
TEST_P(Service, OnlyAllowedOriginsMayCall) {
  start({"--allow-origins", "okurova://app,http://127.0.0.1:*"});
  const json body = {{"studentName", "Ayşe Işık"}, {"pin", "1234"}, {"deviceId", kDevice}};
  Reply host = post(port(), "/v1/student/login", body.dump(), {{"Origin", "okurova://app"}});
  EXPECT_EQ(host.status, 200);
  EXPECT_EQ(host.header("Access-Control-Allow-Origin"), "okurova://app");
  Reply page = request(port(), "OPTIONS", "/v1/student/sync",
                       {{"Origin", "http://127.0.0.1:5173"}, {"Access-Control-Request-Method", "POST"}});
  EXPECT_EQ(page.status, 204);
  EXPECT_EQ(page.header("Access-Control-Allow-Origin"), "http://127.0.0.1:5173");
  EXPECT_NE(page.header("Access-Control-Allow-Headers").find("Content-Type"), std::string::npos);
  expect_error(post(port(), "/v1/student/login", body.dump(), {{"Origin", "https://elsewhere.example"}}), 403, "ORIGIN_NOT_ALLOWED");
  // The host name begins with the same characters as the allowed loopback entry but goes on.
  // Comparing only the text before the star's port would have to include the colon to tell them
  // apart.
  expect_error(request(port(), "OPTIONS", "/v1/student/login", {{"Origin", "http://127.0.0.1.elsewhere.example:80"}}), 403,
               "ORIGIN_NOT_ALLOWED");
}

// Runs the commands while the service is up and checks their effect through sign-ins, so the two
// processes are shown to work on the same data.
TEST_P(Service, AdminCommandsManageStudentsAndShowProgress) {
  start();
  // Capitals and a double space fold to the key of the student added in SetUp, so this counts as
  // the same name.
  RunResult dup = admin({"student", "add", "--name", "AYŞE  IŞIK", "--grade", "8"}, "5555\n");
  EXPECT_NE(dup.exit_code, 0);
  EXPECT_NE(dup.err.find("zaten var"), std::string::npos) << dup.err;
  // A PIN of two digits is too short. The student must not be created, which the list further down
  // confirms.
  EXPECT_NE(admin({"student", "add", "--name", "Kısa Şifre", "--grade", "8"}, "12\n").exit_code, 0);
  EXPECT_NE(admin({"student", "add", "--name", "Açık Şifre", "--grade", "8", "--pin", "1234"}, "1234\n").exit_code, 0)
      << "a PIN on the command line is refused";

  ASSERT_EQ(admin({"student", "add", "--name", "İpek Çınar", "--grade", "5", "--target-wpm", "180"}, "2468\n").exit_code, 0);
  const RunResult list = admin({"student", "list"});
  // Grade 5 is shown with the band it belongs to, 4-5, and the exact class beside it.
  EXPECT_NE(list.out.find("İpek Çınar\t4-5 (5. sınıf)"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("Kısa Şifre"), std::string::npos);
  Reply ipek = login("ipek ÇINAR", "2468");
  ASSERT_EQ(ipek.status, 200) << ipek.raw;
  EXPECT_EQ(ipek.body["student"]["gradeLevel"], 5);
  EXPECT_EQ(ipek.body["student"]["targetWpm"], 180);
  // The word none clears the target, which then comes back as null, while the cap is set in the
  // same command.
  ASSERT_EQ(admin({"student", "set", "İpek Çınar", "--target-wpm", "none", "--training-cap", "200"}).exit_code, 0);
  ipek = login("İpek Çınar", "2468");
  EXPECT_EQ(ipek.body["student"]["targetWpm"], nullptr);
  EXPECT_EQ(ipek.body["student"]["trainingWpmCap"], 200);

  ASSERT_EQ(sync(grant(), json::array({bundle("d1", "main_30", 1)})).status, 200);
  const RunResult progress = admin({"progress", "Ayşe Işık", "--json"});
  ASSERT_EQ(progress.exit_code, 0) << progress.err;
  const json shown = json::parse(progress.out);
  EXPECT_EQ(shown["bundles"], 1);
  EXPECT_EQ(shown["cloudProgress"]["completedMainDays"], json::array({1}));

  // Without --json: a summary a teacher reads.
  const std::string today = svc::istanbul_day(svc::now_ms());
  ASSERT_EQ(admin({"homework", "set", "--student", "Ayşe Işık", "--date", today, "--activities", "rsvp,eye"}).exit_code, 0);
  const std::string t = grant();
  const json hw = homework(t).body["assignments"][0];
  // Completes one of the two activities, so that the summary has something to count on both sides:
  // 1 of 2, with the tick only after the finished one.
  ASSERT_EQ(homework(t, {{"id", hw["id"]}, {"revision", 1}, {"code", "eye"}, {"completedAt", svc::iso_time(svc::now_ms())}}).status, 200);
  const RunResult summary = admin({"progress", "Ayşe Işık"});
  ASSERT_EQ(summary.exit_code, 0) << summary.err;
  for (const std::string& line : std::vector<std::string>{"Öğrenci: Ayşe Işık", "Gönderilen kayıt: 1", "Ana program: 1 / 30 gün tamamlandı (1)",
                                 "Bakım programı: 0 gün tamamlandı (yok)", "Ödevler: 1 ödevde 2 çalışmanın 1 tanesi tamamlandı",
                                 today + " (sürüm 1): rsvp — eye ✓"}) {
    EXPECT_NE(summary.out.find(line), std::string::npos) << line << "\n" << summary.out;
  }
  // The summary is plain text, so an opening brace would mean that raw JSON had slipped into it.
  EXPECT_EQ(summary.out.find('{'), std::string::npos) << summary.out;
}

// A binary runs the suite for the single backend that the macro names, and the backend's name
// becomes the last part of each test's name.
INSTANTIATE_TEST_SUITE_P(Storage, Service, ::testing::Values(OKUROVA_TEST_BACKEND),
                         [](const auto& info) { return info.param; });

#if OKUROVA_TEST_SQLITE
// The interface document served to browsers carries the host's policy.
TEST(ServiceDocument, IsServedWithTheHostPolicyAndOnlySelfConnections) {
  TempDir dir;
  fs::create_directories(dir.path / "pics" / "patterns");
  std::ofstream(dir.path / "pics" / "patterns" / "p1.webp") << "RIFFwebp";
  // Lies beside the picture directory and not in it, so the path tests at the end have something
  // real to reach for.
  std::ofstream(dir.path / "secret.txt") << "secret";
  const std::string script = "console.log('merhaba')";
  std::ofstream(dir.path / "doc.html") << "<html><head><style nonce=\"LX_STYLE_NONCE_PLACEHOLDER\">b{}</style>"
                                          "<script type=\"module\">" << script << "</script></head></html>";
  ServiceProcess service({"--sqlite", (dir.path / "r.sqlite").string(), "--ui-document", (dir.path / "doc.html").string(),
                          "--pictures", (dir.path / "pics").string()},
                         {}, dir.path);
  ASSERT_TRUE(service.running());
  // Browsers offer br as well: the answer is the cached gzip, inflated here by the client.
  for (const char* path : {"/", "/APP-0.5.69.html"}) {
    // The client undoes the gzip coding, so r.raw holds the readable document while the header
    // still tells how it was sent.
    Reply r = request(service.port(), "GET", path, {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.header("Content-Encoding"), "gzip");
    EXPECT_NE(r.raw.find("console.log('merhaba')"), std::string::npos);
    const std::string csp = r.header("Content-Security-Policy");
    EXPECT_NE(csp.find("connect-src 'self';"), std::string::npos) << csp;
    // The policy has to carry the hash of the script as it stands in the document; a browser
    // refuses an inline script whose hash or nonce does not match.
    EXPECT_NE(csp.find("'sha256-" + okurova::pack::sha256_base64(script) + "'"), std::string::npos) << csp;
    EXPECT_EQ(r.raw.find("LX_STYLE_NONCE_PLACEHOLDER"), std::string::npos);
    // Skips the seven characters of nonce=" and reads up to the closing quote. The same value must
    // appear in the policy of this answer, or the browser would drop the style.
    const auto at = r.raw.find("nonce=\"") + 7;
    const std::string nonce = r.raw.substr(at, r.raw.find('"', at) - at);
    EXPECT_NE(csp.find("'nonce-" + nonce + "'"), std::string::npos);
  }
  // A client that takes only br gets the document uncompressed, with the nonce filled in there as
  // well.
  Reply plain = request(service.port(), "GET", "/", {{"Accept-Encoding", "br"}});
  EXPECT_EQ(plain.header("Content-Encoding"), "");
  EXPECT_NE(plain.raw.find("b{}</style>"), std::string::npos);
  EXPECT_EQ(plain.raw.find("LX_STYLE_NONCE_PLACEHOLDER"), std::string::npos);
  Reply pic = request(service.port(), "GET", "/lx-assets/patterns/p1.webp");
  EXPECT_EQ(pic.status, 200);
  EXPECT_EQ(pic.header("Content-Type"), "image/webp");
  EXPECT_EQ(request(service.port(), "GET", "/lx-assets/../secret.txt").status, 404);
  // The same path with the dots written as %2e, to catch a check made before the address is
  // decoded.
  EXPECT_EQ(request(service.port(), "GET", "/lx-assets/patterns/%2e%2e/%2e%2e/secret.txt").status, 404);
}

// The document is compressed once; each load splices its own nonce into the cached bytes.
// What a browser inflates must be exactly the document with that nonce, wherever the
// placeholders sit.
TEST(ServiceDocument, CachedGzipInflatesToTheDocumentWithEachLoadsNonce) {
  const std::string ph = "LX_STYLE_NONCE_PLACEHOLDER";
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "<p>Metin " + std::to_string(i % 97) + " ağaç</p>";
  // The documents cover no placeholder, placeholders at the very start, in the middle and at the
  // very end, two around a large block, and an empty document.
  for (const std::string& doc : {std::string("<html>no placeholder</html>"), ph + "<b>" + ph + "</b>" + ph,
                                 "<style nonce=\"" + ph + "\">b{}</style>" + big + "<style nonce=\"" + ph + "\">i{}</style>",
                                 std::string()}) {
    okurova::service::DocumentCache cache(doc, ph);
    // Nonces of different lengths, so the spliced part cannot rely on a fixed size; the total
    // length and the checksum at the end of the gzip data have to follow.
    for (const std::string nonce : {"AbC+/12=", "Zz9"}) {
      const std::string gz = cache.gzip(nonce);
      z_stream z{};
      // 15 is the largest window and the added 16 makes zlib expect a gzip header and trailer
      // instead of its own.
      ASSERT_EQ(inflateInit2(&z, 16 + 15), Z_OK);
      // The nonces are shorter than the placeholder, so the result is never longer than the
      // document; the extra 1024 bytes give the empty document a buffer too.
      std::string out(doc.size() * 2 + 1024, '\0');
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
      z.avail_in = static_cast<uInt>(gz.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << "the member's length and CRC check";
      // No input may be left, so the answer is one gzip member with nothing after it.
      EXPECT_EQ(z.avail_in, 0u);
      out.resize(z.total_out);
      inflateEnd(&z);
      std::string expected = doc;
      // Ends because a nonce does not contain the placeholder, so each pass removes one.
      for (std::size_t at; (at = expected.find(ph)) != std::string::npos;) expected.replace(at, ph.size(), nonce);
      EXPECT_EQ(out, expected);
      EXPECT_EQ(cache.plain(nonce), expected);
    }
  }
  // The large text repeats itself, so a cached copy that was stored without real compression would
  // fail this bound of one tenth.
  EXPECT_LT(okurova::service::DocumentCache(big, ph).gzip("n").size(), big.size() / 10);
  struct Case { const char* header; bool gzip; };
  // A coding that is named counts before the star: "gzip;q=0, *" refuses gzip although the star
  // would allow it. A star alone allows it, and a weight of zero refuses it however many zeros are
  // written.
  for (const Case& c : std::initializer_list<Case>{{"gzip, deflate, br", true}, {"br", false}, {"", false},
                                                   {"GZIP;q=0.5", true}, {"gzip;q=0, *", false}, {"*", true},
                                                   {"br, gzip; q=0.000", false}, {"identity, *;q=0", false}}) {
    EXPECT_EQ(okurova::service::accepts_gzip(c.header), c.gzip) << c.header;
  }
}

// The demo student of the run command comes from settings and is announced at start.
TEST(ServiceDemoSeed, CreatesTheStudentFromSettingsAndRefusesACommandLinePin) {
  TempDir dir;
  const std::string db = (dir.path / "r.sqlite").string();
  {
    ServiceProcess service({"--sqlite", db}, {{"OKUROVA_DEMO_NAME", "Deneme Öğrenci"}, {"OKUROVA_DEMO_PIN", "482913"}}, dir.path);
    ASSERT_TRUE(service.running());
    Reply r = post(service.port(), "/v1/student/login",
                   json{{"studentName", "deneme öğrenci"}, {"pin", "482913"}, {"deviceId", kDevice}});
    EXPECT_EQ(r.status, 200) << r.raw;
  }
  // Read after the block above has ended and the process is gone, so the output is complete.
  std::ifstream out(dir.path / "service.out");
  std::string printed((std::istreambuf_iterator<char>(out)), {});
  EXPECT_NE(printed.find("Deneme Öğrenci"), std::string::npos);
  EXPECT_NE(printed.find("482913"), std::string::npos);
  // Refused because other users of a machine can see the arguments of a process.
  RunResult refused = run_service_binary({"--sqlite", db, "--demo-pin", "1111"}, {});
  EXPECT_NE(refused.exit_code, 0);
}

// The schema moves forward only; a file from a newer service is left alone.
TEST(ServiceSchema, MigratesOnceAndRefusesAFileFromANewerService) {
  TempDir dir;
  const std::string db = (dir.path / "r.sqlite").string();
  ASSERT_EQ(run_service_binary({"--sqlite", db, "admin", "student", "list"}, {}).exit_code, 0);
  // The second run finds the schema in place and must not apply it again, which the count below
  // checks.
  ASSERT_EQ(run_service_binary({"--sqlite", db, "admin", "student", "list"}, {}).exit_code, 0);
  auto conn = svc::open_sqlite(db);
  const auto applied = conn->query("SELECT COUNT(*), MAX(version) FROM schema_migrations")[0];
  // With versions numbered from 1 without gaps, the number of rows equals the highest version; a
  // version recorded twice would make the count larger.
  EXPECT_EQ(applied.integer(0), applied.integer(1)) << "every version applied exactly once";
  // Plays a newer service by recording version 99, which this one does not know.
  conn->exec("INSERT INTO schema_migrations (version, applied_at) VALUES (99, 0)");
  RunResult newer = run_service_binary({"--sqlite", db, "admin", "student", "list"}, {});
  EXPECT_NE(newer.exit_code, 0);
  EXPECT_NE(newer.err.find("newer"), std::string::npos) << newer.err;
}
#endif

}  // namespace

// Two helper modes start or stop a cluster and return without running tests. Otherwise main finds
// or starts the cluster before the tests run, because SetUp only reads g_pg_dir and g_pg_error.
int main(int argc, char** argv) {
  // CTest starts one cluster for the whole run (--pg-start / --pg-stop); run by hand, the
  // binary starts its own and stops it at the end.
  if (argc == 3 && std::strcmp(argv[1], "--pg-start") == 0) {
    std::string error;
    if (PgCluster::start(argv[2], error)) return 0;
    std::cerr << error << "\n";
    return 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--pg-stop") == 0) {
    PgCluster::stop(argv[2]);
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  if (std::string(OKUROVA_TEST_BACKEND) == "postgres") {
    // A variable that is set but empty counts as not set.
    if (const char* shared = std::getenv("OKUROVA_TEST_PG_DIR"); shared && *shared) {
      g_pg_dir = shared;
      // The run goes on after this; each test then fails in SetUp with this text, which says more
      // than a refused connection.
      if (!PgCluster::port(g_pg_dir)) g_pg_error = "the shared cluster in " + g_pg_dir.string() + " is not running";
    } else if (::testing::GTEST_FLAG(list_tests) == false) {
      // Skipped when tests are only listed, so listing them starts no server. The process id in
      // the name keeps two runs at the same time apart.
      g_pg_dir = fs::temp_directory_path() / ("okurova-pg-" + std::to_string(getpid()));
      g_own_cluster = PgCluster::start(g_pg_dir, g_pg_error);
    }
  }
  // The result is kept, so a cluster started here is stopped before main returns it.
  const int rc = RUN_ALL_TESTS();
  if (g_own_cluster) PgCluster::stop(g_pg_dir);
  return rc;
}
