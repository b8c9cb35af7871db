// The teacher console's routes, attacked over loopback on each storage backend: sign-in
// and its locks, the session cookie, CSRF and origin refusals, expiry, and one teacher
// reaching for another teacher's student on every route.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "db.hpp"
#include "support.hpp"
#include "util.hpp"

using namespace okurova::test;
namespace svc = okurova::service;

namespace {

// Student sign-in and the later sync and homework requests all send this one id, because the
// offline grant got at sign-in is posted back together with the device it was asked for.
const std::string kDevice = "lx-install-teacher-test-1";
// Holds letters outside ASCII on purpose, so the password passes through standard input, JSON and
// the log search as multi-byte UTF-8.
const std::string kPassword = "öğretmen-şifresi-1";

// Builds one completed session for the student sync route. The two measurements are passed as json
// rather than int so that a caller can give nullptr for a missing one. The fixed duration of 1530
// seconds is what the progress test later reads back as 25.5 minutes.
json upload(const std::string& key, const std::string& kind, int day, const std::string& at, json wpm, json comp) {
  // The activity carries its own wpm and comp of 1, far from the values given for the session, so
  // a progress page that read the activity instead of the session would fail the comparison.
  const json activity = {{"activityCode", "free"}, {"activityOrder", 1}, {"startedAt", at}, {"completedAt", at},
                         {"durationSeconds", 300}, {"correctCount", nullptr}, {"incorrectCount", nullptr}, {"score", nullptr},
                         {"metrics", {{"module", "Serbest Test"}, {"title", "Metin"}, {"wpm", 1}, {"comp", 1}}}};
  return {{"idempotencyKey", key}, {"sessionKind", kind}, {"status", "completed"}, {"programDay", day}, {"startedAt", at},
          {"completedAt", at}, {"durationSeconds", 1530}, {"verifiedWpm", wpm}, {"readingPulseWpm", nullptr},
          {"comprehensionPercent", comp}, {"contentType", "not_applicable"}, {"textId", nullptr}, {"textTitle", nullptr},
          {"decisionPayload", json::object()}, {"summaryPayload", {{"activityCount", 1}, {"modules", json::array()}}},
          {"clientCreatedAt", at}, {"activities", json::array({activity})}};
}

// The two halves of a teacher's sign-in are kept apart, so a test can send one without the other
// or pair a good token with a made-up cookie.
struct Session {
  std::string cookie, csrf;
};

// Each test runs in a fixed order: SetUp chooses the storage, admin commands create the accounts,
// start launches the service, and only then can requests be sent. Admin commands are separate runs
// of the binary on the same storage, and several tests use them while the service is up to check
// that it notices the change.
class Teacher : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres") {
      const char* dir = std::getenv("OKUROVA_TEST_PG_DIR");
      // The port is checked here because it is dereferenced just below. A skip inside SetUp also
      // keeps the test body from running, so no test starts without a database.
      if (!dir || !*dir || !PgCluster::port(dir)) GTEST_SKIP() << "run through CTest for the shared PostgreSQL cluster";
      const std::string base = "host=127.0.0.1 port=" + std::to_string(*PgCluster::port(dir)) + " user=okurova";
      const std::string name = "tt_" + svc::hex(svc::random_bytes(6));
      // The cluster is shared, so every test creates a database under a random name and starts
      // with no accounts or students. The command goes through the existing postgres database,
      // since the new one cannot be connected to before it exists.
      svc::open_postgres(base + " dbname=postgres")->exec("CREATE DATABASE " + name);
      // PostgreSQL is chosen through the environment and SQLite through arguments. One of
      // settings_ and env_ therefore stays empty, and the helpers pass both along without asking
      // which backend is in use.
      env_["OKUROVA_SERVICE_POSTGRES"] = base + " dbname=" + name;
    } else {
      settings_ = {"--sqlite", (dir_.path / "results.sqlite").string()};
    }
  }

  // Returns the result without judging it, so that tests can also check refusals. The storage
  // settings come before the word admin, and input becomes the command's standard input, which is
  // how PINs and passwords are handed over.
  RunResult admin(std::vector<std::string> args, const std::string& input = "") {
    std::vector<std::string> all = settings_;
    all.push_back("admin");
    all.insert(all.end(), args.begin(), args.end());
    return run_service_binary(all, env_, input);
  }
  // For preparation steps that have to succeed. A failed ASSERT returns only from this helper: the
  // failure is recorded, but the calling test carries on with its next line.
  void must(std::vector<std::string> args, const std::string& input = "") {
    RunResult r = admin(args, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  // Finds the id by reading the admin list, where the id ends at the first tab. The name is
  // searched for with a tab on both sides, so a name that is merely part of a longer one does not
  // match.
  std::string student_id(const std::string& name) {
    for (std::string out = admin({"student", "list"}).out; !out.empty();) {
      const std::string line = out.substr(0, out.find('\n'));
      // The extra 1 removes the newline. On a last line without one, erase stops at the end of the
      // string, so the loop still finishes.
      out.erase(0, line.size() + 1);
      if (line.find("\t" + name + "\t") != std::string::npos) return line.substr(0, line.find('\t'));
    }
    ADD_FAILURE() << "no student " << name;
    return {};
  }

  void start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = settings_;
    args.insert(args.end(), extra.begin(), extra.end());
    service_ = std::make_unique<ServiceProcess>(args, env_, dir_.path);
    ASSERT_TRUE(service_->running());
  }
  int port() const { return service_->port(); }
  // Built from the port of the running service, so it can be used only after start.
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }

  Reply login(const std::string& name, const std::string& password) {
    return post(port(), "/teacher/api/login", json{{"name", name}, {"password", password}}.dump(), {{"Origin", origin()}});
  }
  // Signs in where success is expected; login above is for tests that want to inspect a refusal.
  Session sign_in(const std::string& name, const std::string& password = kPassword) {
    Reply r = login(name, password);
    EXPECT_EQ(r.status, 200) << r.raw;
    const std::string set = r.header("Set-Cookie");
    // A client sends back only the name and value, so the attributes are cut off at the first
    // semicolon: "okurova_teacher=abc; Path=/teacher" becomes "okurova_teacher=abc". The CSRF
    // token comes from the JSON body instead.
    return {set.substr(0, set.find(';')), r.body.value("csrfToken", "")};
  }
  // Reads carry the cookie alone. The tests expect that to be enough, while changes also need the
  // origin and the token.
  Reply get(const Session& s, const std::string& path) { return request(port(), "GET", path, {{"Cookie", s.cookie}}); }
  // Sends all three proofs a change needs: cookie, origin and token. DELETE goes out without a
  // body, so a body passed with it is ignored; any other method is sent as a POST.
  Reply change(const Session& s, const std::string& method, const std::string& path, const json& body = json::object()) {
    httplib::Headers h = {{"Cookie", s.cookie}, {"Origin", origin()}, {"X-CSRF-Token", s.csrf}};
    if (method == "DELETE") return request(port(), "DELETE", path, h);
    return post(port(), path, body.dump(), h);
  }
  Reply student_login(const std::string& name, const std::string& pin) {
    return post(port(), "/v1/student/login", json{{"studentName", name}, {"pin", pin}, {"deviceId", kDevice}});
  }

  // Checks the shared error shape: the status, a stable code and a message that ends in a full
  // stop. The ASSERT leaves the helper before a missing "error" key would be read from a const
  // object.
  static void expect_error(const Reply& r, int status, const std::string& code) {
    EXPECT_EQ(r.status, status) << r.raw;
    ASSERT_TRUE(r.body.is_object() && r.body.contains("error")) << r.raw;
    EXPECT_EQ(r.body["error"].value("code", ""), code) << r.raw;
    EXPECT_EQ(r.body["error"].value("message", "").back(), '.') << r.raw;
  }

  TempDir dir_;
  std::vector<std::string> settings_;
  std::map<std::string, std::string> env_;
  // Declared last so that it is destroyed first: the process object goes before the directory its
  // database lies in.
  std::unique_ptr<ServiceProcess> service_;
};

TEST_P(Teacher, AccountsComeFromTheCommandLineAndOwnTheStudentsWithoutATeacher) {
  // The student is added before any teacher exists, so that --owns-unassigned below has someone to
  // take over, which the count of 1 in the list confirms.
  must({"student", "add", "--name", "Ayşe Işık", "--grade", "6-7"}, "1234\n");
  // A password is never taken from the command line and must be long enough.
  EXPECT_EQ(admin({"teacher", "add", "--name", "Elif Şahin", "--password", "x"}).exit_code, 2);
  EXPECT_EQ(admin({"teacher", "add", "--name", "Elif Şahin"}, "kısa\n").exit_code, 2);
  must({"teacher", "add", "--name", "Elif Şahin", "--owns-unassigned"}, kPassword + "\n");
  // In Turkish the capital of i is İ, so "ELİF ŞAHİN" folds to the name already stored. Folding by
  // ASCII rules alone would let the duplicate through.
  EXPECT_EQ(admin({"teacher", "add", "--name", "ELİF ŞAHİN"}, kPassword + "\n").exit_code, 2) << "the same name by Turkish rules";
  must({"teacher", "add", "--name", "Murat Kaya"}, kPassword + "\n");
  const std::string listed = admin({"teacher", "list"}).out;
  EXPECT_NE(listed.find("Elif Şahin\t1 öğrenci"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Murat Kaya\t0 öğrenci"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("argon2"), std::string::npos);

  start();
  // Signing in with small letters shows that the name is matched by the same folding as the
  // duplicate check.
  Session elif = sign_in("elif şahin");
  EXPECT_EQ(get(elif, "/teacher/api/students").body["students"].size(), 1u);
  // A new password ends the open sessions; the old one no longer signs in.
  must({"teacher", "set-password", "Elif Şahin"}, "yepyeni-şifre-22\n");
  expect_error(get(elif, "/teacher/api/students"), 401, "TEACHER_SIGNED_OUT");
  expect_error(login("Elif Şahin", kPassword), 401, "TEACHER_LOGIN_FAILED");
  Session again = sign_in("Elif Şahin", "yepyeni-şifre-22");
  // Removing the teacher keeps the student and the student's sign-in.
  must({"teacher", "remove", "Elif Şahin"});
  expect_error(get(again, "/teacher/api/students"), 401, "TEACHER_SIGNED_OUT");
  EXPECT_EQ(student_login("Ayşe Işık", "1234").status, 200);
  // Ayşe has no teacher again after the removal, so she can be handed to Murat, whose list must
  // then show her.
  must({"teacher", "assign", "Murat Kaya", "--student", "Ayşe Işık"});
  EXPECT_EQ(get(sign_in("Murat Kaya"), "/teacher/api/students").body["students"][0]["fullName"], "Ayşe Işık");
  // The log is read at the end, after both passwords have been through sign-in, so a leak from any
  // earlier step would be found.
  const std::string log = service_->log();
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  EXPECT_EQ(log.find("yepyeni"), std::string::npos);
  EXPECT_NE(log.find("action=login"), std::string::npos) << "sign-ins are audited";
}

TEST_P(Teacher, SignInSetsAStrictCookieAndWrongPasswordsLockTheNameAndTheAddress) {
  must({"teacher", "add", "--name", "Elif Şahin"}, kPassword + "\n");
  must({"teacher", "add", "--name", "Murat Kaya"}, kPassword + "\n");
  // Small limits keep the test short: a lock lasts 2 seconds, and one address may fail 7 times.
  start({"--lock-seconds", "2", "--address-failures", "7"});
  Reply ok = login("Elif Şahin", kPassword);
  ASSERT_EQ(ok.status, 200) << ok.raw;
  const std::string cookie = ok.header("Set-Cookie");
  for (const char* part : {"okurova_teacher=", "; Path=/teacher", "; HttpOnly", "; SameSite=Strict"}) {
    EXPECT_NE(cookie.find(part), std::string::npos) << cookie;
  }
  EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "plain HTTP on loopback: a Secure cookie would never come back";
  // "okurova_teacher=" is 16 characters long, so the cut starts at the first character of the
  // token.
  EXPECT_EQ(ok.raw.find(cookie.substr(16, 43)), std::string::npos) << "the session token is only in the cookie";

  // Four wrong passwords are answered as plain failures and the fifth brings the lock. The fifth
  // uses another spelling of the name, so changing the case does not start a new count.
  for (int i = 0; i < 4; ++i) expect_error(login("Elif Şahin", "yanlış-şifre-0"), 401, "TEACHER_LOGIN_FAILED");
  expect_error(login("elif şahin", "yanlış-şifre-0"), 429, "TEACHER_LOGIN_LOCKED");
  expect_error(login("Elif Şahin", kPassword), 429, "TEACHER_LOGIN_LOCKED");  // even the right one waits
  // At most six attempts from this address have been refused so far, still below its limit of 7,
  // so only a lock on the name is in force here.
  EXPECT_EQ(login("Murat Kaya", kPassword).status, 200) << "another name is not locked";
  // Slightly longer than the 2 second lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  EXPECT_EQ(login("Elif Şahin", kPassword).status, 200);
  // One address guessing at many names is stopped too (7 wrong within the window).
  for (int i = 0; i < 7; ++i) expect_error(login("Ad " + std::to_string(i), "yanlış-şifre-0"), 401, "TEACHER_LOGIN_FAILED");
  expect_error(login("Murat Kaya", "yanlış-şifre-0"), 429, "TEACHER_ADDRESS_LOCKED");
}

TEST_P(Teacher, ChangesNeedThePagesOwnOriginAndTheSessionsToken) {
  must({"teacher", "add", "--name", "Elif Şahin"}, kPassword + "\n");
  start();
  const json body = {{"fullName", "Can Öztürk"}, {"grade", "8"}};
  // Sign-in itself is refused from another page or without an origin.
  expect_error(post(port(), "/teacher/api/login", json{{"name", "Elif Şahin"}, {"password", kPassword}}.dump()), 403,
               "TEACHER_ORIGIN_REFUSED");
  Session s = sign_in("Elif Şahin");
  // This has to stop the test if it fails, because the cases below call substr(1) on the token,
  // which throws on an empty string.
  ASSERT_GE(s.csrf.size(), 32u);
  struct Case { httplib::Headers headers; int status; const char* code; };
  // Each case spoils one part of an otherwise good request, so the code shows which check
  // answered. The wrong token is the real one moved along by a character, with the same length, so
  // it cannot be refused for its length alone.
  const Case cases[] = {
      {{{"Cookie", s.cookie}, {"Origin", origin()}}, 403, "TEACHER_CSRF_REFUSED"},
      {{{"Cookie", s.cookie}, {"Origin", origin()}, {"X-CSRF-Token", s.csrf.substr(1) + "x"}}, 403, "TEACHER_CSRF_REFUSED"},
      {{{"Cookie", s.cookie}, {"X-CSRF-Token", s.csrf}}, 403, "TEACHER_ORIGIN_REFUSED"},
      // A page on this machine at another port is a different origin.
      {{{"Cookie", s.cookie}, {"Origin", "http://127.0.0.1:1"}, {"X-CSRF-Token", s.csrf}}, 403, "TEACHER_ORIGIN_REFUSED"},
      {{{"Cookie", s.cookie}, {"Origin", "https://okul.example"}, {"X-CSRF-Token", s.csrf}}, 403, "ORIGIN_NOT_ALLOWED"},
      {{{"Origin", origin()}, {"X-CSRF-Token", s.csrf}}, 401, "TEACHER_SIGNED_OUT"},
      {{{"Cookie", "okurova_teacher=made-up"}, {"Origin", origin()}, {"X-CSRF-Token", s.csrf}}, 401, "TEACHER_SIGNED_OUT"},
  };
  for (const Case& c : cases) expect_error(post(port(), "/teacher/api/students", body.dump(), c.headers), c.status, c.code);
  // The body sent in every case was valid, so a request that slipped through would have left a
  // student in this list.
  EXPECT_EQ(admin({"student", "list"}).out, "") << "nothing was stored by a refused request";
  // A page on another port of this machine may call the student routes, never read a teacher's.
  expect_error(request(port(), "GET", "/teacher/api/students", {{"Cookie", s.cookie}, {"Origin", "http://127.0.0.1:1"}}), 403,
               "TEACHER_ORIGIN_REFUSED");
  // The same body with cookie, origin and token is accepted, which shows that the refusals above
  // came from the headers.
  Reply made = change(s, "POST", "/teacher/api/students", body);
  EXPECT_EQ(made.status, 200) << made.raw;
}

TEST_P(Teacher, SessionsExpireWhenIdleAndEndAtSignOut) {
  must({"teacher", "add", "--name", "Elif Şahin"}, kPassword + "\n");
  start({"--teacher-session-seconds", "1"});
  Session s = sign_in("Elif Şahin");
  EXPECT_EQ(get(s, "/teacher/api/session").status, 200);
  // Longer than the idle limit of 1 second given to start; the request just before it fell within
  // the limit.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  expect_error(get(s, "/teacher/api/session"), 401, "TEACHER_SIGNED_OUT");
  Session t = sign_in("Elif Şahin");
  Reply out = change(t, "POST", "/teacher/api/logout");
  EXPECT_EQ(out.status, 200) << out.raw;
  // Max-Age=0 tells the browser to drop the cookie.
  EXPECT_NE(out.header("Set-Cookie").find("Max-Age=0"), std::string::npos);
  // The helper still sends the old cookie here, so the 401 shows that the service ended the
  // session itself and does not rely on the browser forgetting it.
  expect_error(get(t, "/teacher/api/students"), 401, "TEACHER_SIGNED_OUT");
}

TEST_P(Teacher, ATeacherNeitherSeesNorChangesAnotherTeachersStudentOnAnyRoute) {
  must({"teacher", "add", "--name", "Elif Şahin"}, kPassword + "\n");
  must({"teacher", "add", "--name", "Murat Kaya"}, kPassword + "\n");
  must({"student", "add", "--name", "Ayşe Işık", "--grade", "6-7"}, "1234\n");
  must({"student", "add", "--name", "Can Öztürk", "--grade", "8"}, "5678\n");
  // This student stays without a teacher. Having no owner must not mean that everyone may look.
  must({"student", "add", "--name", "Sahipsiz Öğrenci", "--grade", "8"}, "9999\n");
  must({"teacher", "assign", "Elif Şahin", "--student", "Ayşe Işık"});
  must({"teacher", "assign", "Murat Kaya", "--student", "Can Öztürk"});
  // Tomorrow in Istanbul, 86400000 ms being 24 hours, so the date does not slip into the past if
  // midnight comes during the run.
  const std::string day = svc::istanbul_day(svc::now_ms() + 86400000LL);
  must({"homework", "set", "--student", "Ayşe Işık", "--date", day, "--activities", "rsvp"});
  start();
  Session murat = sign_in("Murat Kaya");
  const json list = get(murat, "/teacher/api/students").body["students"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["fullName"], "Can Öztürk");
  for (const std::string& name : {std::string("Ayşe Işık"), std::string("Sahipsiz Öğrenci")}) {
    SCOPED_TRACE(name);
    // The id comes from the command line, since Murat's own list does not give it. The test thus
    // covers a teacher who knows a real id, not one who guesses.
    const std::string id = student_id(name);
    const std::string base = "/teacher/api/students/" + id;
    // Another teacher's student and one without a teacher get the same 404, so the answer does not
    // tell Murat that the student exists.
    expect_error(get(murat, base), 404, "TEACHER_STUDENT_NOT_FOUND");
    expect_error(change(murat, "POST", base + "/pin"), 404, "TEACHER_STUDENT_NOT_FOUND");
    expect_error(change(murat, "POST", base + "/homework", {{"date", day}, {"mode", "daily"}}), 404, "TEACHER_STUDENT_NOT_FOUND");
    expect_error(change(murat, "DELETE", base + "/homework/" + day), 404, "TEACHER_STUDENT_NOT_FOUND");
  }
  // Nothing moved: the PIN still signs in, the homework is the same revision.
  EXPECT_EQ(student_login("Ayşe Işık", "1234").status, 200);
  // Revision 1 with the original activity shows that neither the refused change nor the refused
  // removal touched it; a stored change would have made it revision 2.
  EXPECT_NE(admin({"homework", "list", "--student", "Ayşe Işık"}).out.find("sürüm 1\t[\"rsvp\"]"), std::string::npos);
  Reply csv = request(port(), "GET", "/teacher/api/export.csv", {{"Cookie", murat.cookie}});
  EXPECT_NE(csv.raw.find("Can Öztürk"), std::string::npos);
  EXPECT_EQ(csv.raw.find("Ayşe"), std::string::npos);
  EXPECT_EQ(csv.raw.find("Sahipsiz"), std::string::npos);
  // Elif, the owner, reaches her student's page.
  EXPECT_EQ(get(sign_in("Elif Şahin"), "/teacher/api/students/" + student_id("Ayşe Işık")).status, 200);
}

TEST_P(Teacher, StudentsAddedFromTheConsoleSignInAndTheirPinCanBeReset) {
  must({"teacher", "add", "--name", "Elif Şahin"}, kPassword + "\n");
  start();
  Session s = sign_in("Elif Şahin");
  // The spaces around and inside the name are to be trimmed and collapsed, and the grade given as
  // the number 5 is to end up in the band 4-5.
  Reply made = change(s, "POST", "/teacher/api/students", {{"fullName", "  Şule   Çağlar "}, {"grade", 5}});
  ASSERT_EQ(made.status, 200) << made.raw;
  EXPECT_EQ(made.body["student"]["fullName"], "Şule Çağlar");
  EXPECT_EQ(made.body["student"]["gradeBand"], "4-5");
  // No PIN was sent, so the service makes one of six digits and returns it in the reply.
  const std::string pin = made.body["pin"];
  ASSERT_EQ(pin.size(), 6u);
  EXPECT_EQ(pin.find_first_not_of("0123456789"), std::string::npos);
  Reply first = student_login("ŞULE ÇAĞLAR", pin);
  ASSERT_EQ(first.status, 200) << first.raw;

  struct Case { json body; int status; const char* code; };
  // Each case breaks one rule. " x " has a single letter once trimmed, and the number 1234 is
  // refused because a PIN must be sent as text. The taken name gets 409 rather than 400: it is
  // well formed but collides with Şule Çağlar.
  const Case cases[] = {
      {{{"fullName", "şule çağlar"}, {"grade", "4-5"}}, 409, "TEACHER_NAME_TAKEN"},
      {{{"fullName", std::string(121, 'a')}, {"grade", "8"}}, 400, "TEACHER_NAME_INVALID"},
      {{{"fullName", " x "}, {"grade", "8"}}, 400, "TEACHER_NAME_INVALID"},
      {{{"fullName", "Ali Veli"}, {"grade", "9"}}, 400, "TEACHER_GRADE_INVALID"},
      {{{"fullName", "Ali Veli"}, {"grade", "8"}, {"pin", "12a4"}}, 400, "TEACHER_PIN_INVALID"},
      {{{"fullName", "Ali Veli"}, {"grade", "8"}, {"pin", 1234}}, 400, "TEACHER_PIN_INVALID"},
  };
  for (const Case& c : cases) expect_error(change(s, "POST", "/teacher/api/students", c.body), c.status, c.code);
  // A script-like name is only text: stored and returned as written, escaped by JSON.
  const std::string scripty = "<script>alert('x')</script> Öğrenci";
  Reply odd = change(s, "POST", "/teacher/api/students", {{"fullName", scripty}, {"grade", "6-7"}, {"pin", "2468"}});
  ASSERT_EQ(odd.status, 200) << odd.raw;
  EXPECT_EQ(odd.body["pin"], "2468");
  // The JSON content type keeps a browser that opens this address from treating the name as
  // markup.
  EXPECT_EQ(get(s, "/teacher/api/students").header("Content-Type"), "application/json; charset=utf-8");

  const std::string id = made.body["student"]["id"];
  Reply reset = change(s, "POST", "/teacher/api/students/" + id + "/pin");
  ASSERT_EQ(reset.status, 200) << reset.raw;
  const std::string fresh = reset.body["pin"];
  // The device signed in with the old PIN must sign in again; the new PIN works.
  Reply sync = post(port(), "/v1/student/sync",
                    json{{"deviceId", kDevice}, {"offlineGrant", first.body["offlineGrant"]}, {"sessions", json::array()}});
  // The grant was issued under the old PIN, so the reset must end it as well as the PIN itself.
  EXPECT_EQ(sync.status, 401) << sync.raw;
  // A new random PIN can by chance equal the old one, and then the old one rightly still works.
  if (fresh != pin) {
    EXPECT_EQ(student_login("Şule Çağlar", pin).status, 401);
  }
  EXPECT_EQ(student_login("Şule Çağlar", fresh).status, 200);
  EXPECT_NE(service_->log().find("action=pin-reset student=" + id), std::string::npos);
  EXPECT_EQ(service_->log().find(fresh), std::string::npos) << "no PIN in the log";
}

TEST_P(Teacher, HomeworkFromTheConsoleEqualsHomeworkFromTheCommandLine) {
  must({"teacher", "add", "--name", "Elif Şahin"}, kPassword + "\n");
  must({"student", "add", "--name", "Ayşe Işık", "--grade", "6-7"}, "1234\n");
  must({"student", "add", "--name", "Can Öztürk", "--grade", "8"}, "5678\n");
  // Gives Elif both students at once, as neither has a teacher yet.
  must({"teacher", "assign", "Elif Şahin", "--unassigned"});
  const std::string today = svc::istanbul_day(svc::now_ms());
  // The repeated rsvp is deliberate: order and repeats have to come out the same from both ways of
  // setting homework.
  must({"homework", "set", "--student", "Can Öztürk", "--date", today, "--activities", "rsvp,tacho,rsvp",
        "--block-reading-mode", "segmented", "--eye-bpm", "120"});
  start();
  Session s = sign_in("Elif Şahin");
  const std::string id = student_id("Ayşe Işık");
  const std::string path = "/teacher/api/students/" + id + "/homework";
  Reply set = change(s, "POST", path,
                     {{"date", today}, {"mode", "list"}, {"activities", {"rsvp", "tacho", "rsvp"}},
                      {"settings", {{"blockReadingMode", "segmented"}, {"eyeBpm", 120}}}});
  ASSERT_EQ(set.status, 200) << set.raw;
  // Fetches homework the way the app does: sign in, take the grant, ask with it. The id is removed
  // because the two assignments are separate records; everything else must be equal.
  auto seen_by = [&](const std::string& name, const std::string& pin) {
    const std::string grant = student_login(name, pin).body.value("offlineGrant", "");
    json a = post(port(), "/v1/student/homework", json{{"deviceId", kDevice}, {"offlineGrant", grant}}).body["assignments"];
    EXPECT_EQ(a.size(), 1u) << a.dump();
    a[0].erase("id");
    return a[0];
  };
  EXPECT_EQ(seen_by("Ayşe Işık", "1234"), seen_by("Can Öztürk", "5678"));

  const std::string yesterday = svc::istanbul_day(svc::now_ms() - 86400000LL);
  struct Case { json body; const char* code; };
  // Apart from the two date cases, all use today, so the date cannot be the reason for refusal.
  // 2030-02-30 has the right form but is no real day. "daily" is a valid mode yet not an activity
  // for a list, and a missing list is treated like an empty one.
  const Case cases[] = {
      {{{"date", yesterday}, {"mode", "daily"}}, "TEACHER_HOMEWORK_PAST"},
      {{{"date", "2030-02-30"}, {"mode", "daily"}}, "TEACHER_HOMEWORK_DATE"},
      {{{"date", today}, {"mode", "weekly"}}, "TEACHER_HOMEWORK_MODE"},
      {{{"date", today}, {"mode", "list"}, {"activities", json::array()}}, "TEACHER_HOMEWORK_EMPTY"},
      {{{"date", today}, {"mode", "list"}}, "TEACHER_HOMEWORK_EMPTY"},
      {{{"date", today}, {"mode", "list"}, {"activities", {"daily"}}}, "TEACHER_HOMEWORK_ACTIVITY"},
      {{{"date", today}, {"mode", "list"}, {"activities", {"<script>"}}}, "TEACHER_HOMEWORK_ACTIVITY"},
      {{{"date", today}, {"mode", "daily"}, {"settings", {{"eyeBpm", 41}}}}, "TEACHER_HOMEWORK_SETTINGS"},
      {{{"date", today}, {"mode", "daily"}, {"settings", {{"colour", "red"}}}}, "TEACHER_HOMEWORK_SETTINGS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    expect_error(change(s, "POST", path, c.body), 400, c.code);
  }
  // Edited to the daily programme (a new revision), then removed.
  Reply daily = change(s, "POST", path, {{"date", today}, {"mode", "daily"}});
  // Revision 2 follows directly on the first assignment, so none of the refused requests above
  // counted as a change.
  EXPECT_EQ(daily.body["homework"]["revision"], 2) << daily.raw;
  Reply page = get(s, "/teacher/api/students/" + id);
  ASSERT_EQ(page.body["homework"].size(), 1u) << page.raw;
  EXPECT_EQ(page.body["homework"][0]["labels"], json::array({"Günlük program"}));
  EXPECT_EQ(change(s, "DELETE", path + "/" + today).status, 200);
  // Removing it again reports that nothing is there, rather than succeeding a second time.
  expect_error(change(s, "DELETE", path + "/" + today), 404, "TEACHER_HOMEWORK_NOT_FOUND");
  EXPECT_EQ(admin({"homework", "list", "--student", "Ayşe Işık"}).out, "");
}

TEST_P(Teacher, ProgressShowsEachProgrammeDayAsTheAppRestoresIt) {
  must({"teacher", "add", "--name", "Elif Şahin"}, kPassword + "\n");
  must({"student", "add", "--name", "Ayşe Işık", "--grade", "6-7"}, "1234\n");
  must({"teacher", "assign", "Elif Şahin", "--unassigned"});
  start();
  Reply in = student_login("Ayşe Işık", "1234");
  // Five sessions for three programme days: day 1 is done twice, and the free session claims day 1
  // although it lies outside the programme.
  const json sessions = json::array({
      upload("d1", "main_30", 1, "2026-05-01T09:00:00.000Z", 150, 80),
      upload("d1-again", "main_30", 1, "2026-05-01T10:00:00.000Z", 162, 90),  // the day done again: this one stands
      upload("d2", "main_30", 2, "2026-05-02T09:00:00.000Z", 170, nullptr),  // no comprehension: not a measurement
      upload("d31", "maintenance", 31, "2026-06-01T09:00:00.000Z", 205, 75),
      upload("free", "free_activity", 1, "2026-06-02T09:00:00.000Z", 400, 100),  // outside the programme
  });
  Reply synced = post(port(), "/v1/student/sync",
                      json{{"deviceId", kDevice}, {"offlineGrant", in.body["offlineGrant"]}, {"sessions", sessions}});
  ASSERT_EQ(synced.status, 200) << synced.body.dump();
  Session s = sign_in("Elif Şahin");
  Reply page = get(s, "/teacher/api/students/" + student_id("Ayşe Işık"));
  ASSERT_EQ(page.status, 200) << page.raw;
  const json days = page.body["days"];
  ASSERT_EQ(days.size(), 3u) << days.dump();
  // 1530 / 60 gives 25.5 minutes. Adding up both runs of day 1 would give 51, so the time too
  // comes from the later session alone.
  EXPECT_EQ(days[0], json({{"programDay", 1}, {"verifiedWpm", 162}, {"comprehensionPercent", 90}, {"minutes", 25.5}}));
  // The upload said 170, but without a comprehension value the speed is not shown as verified. The
  // day itself stays in the list.
  EXPECT_EQ(days[1]["verifiedWpm"], nullptr);
  EXPECT_EQ(days[2]["programDay"], 31);
  const json row = page.body["student"];
  // Taken from day 31. The free session is later and faster, at 400, but must not become the last
  // measurement.
  EXPECT_EQ(row["lastVerifiedWpm"], 205);
  EXPECT_EQ(row["lastComprehension"], 75);
  // Three days are listed but only days 1 and 2 count as completed; the maintenance session of day
  // 31 does not, and the programme stands at day 3.
  EXPECT_EQ(row["daysCompleted"], 2);
  EXPECT_EQ(row["programmeDay"], 3);
  // Unlike the measurements, the last activity does include the free session.
  EXPECT_EQ(row["lastActivityAt"], "2026-06-02T09:00:00.000Z");
  // The same measured days as the app restores at sign-in.
  std::vector<std::pair<int, int>> restored, shown;
  const Reply again = student_login("Ayşe Işık", "1234");
  for (const json& m : again.body["cloudProgress"]["readingMeasurements"]) {
    restored.emplace_back(m["programDay"].get<int>(), m["verifiedWpm"].get<int>());
  }
  // Day 2 has no number and is left out, so both lists should hold (1, 162) and (31, 205). They
  // are compared as they come, so the order must agree too.
  for (const json& d : days) if (d["verifiedWpm"].is_number()) shown.emplace_back(d["programDay"].get<int>(), d["verifiedWpm"].get<int>());
  EXPECT_EQ(shown, restored);
}

// The backend name becomes the test's suffix and is what SetUp compares with "postgres"; any other
// value runs on SQLite.
INSTANTIATE_TEST_SUITE_P(Storage, Teacher, ::testing::Values(OKUROVA_TEST_BACKEND), [](const auto& info) { return info.param; });

#if OKUROVA_TEST_SQLITE
// Behind the TLS proxy the cookie is Secure; plain HTTP from elsewhere is refused, since
// the password and the cookie would cross the network in the clear.
TEST(TeacherTransport, TheCookieIsSecureBehindTheProxyAndPlainHttpOffLoopbackIsRefused) {
  TempDir dir;
  const std::string db = (dir.path / "r.sqlite").string();
  ASSERT_EQ(run_service_binary({"--sqlite", db, "admin", "teacher", "add", "--name", "Elif Şahin"}, {}, kPassword + "\n").exit_code, 0);
  ServiceProcess service({"--sqlite", db, "--trusted-proxy", "127.0.0.2", "--host-names", "okul.example"}, {}, dir.path);
  ASSERT_TRUE(service.running());
  const std::string body = json{{"name", "Elif Şahin"}, {"password", kPassword}}.dump();
  // The request is written by hand so that the two calls differ only in the X-Forwarded-Proto
  // line. Content-Length comes from size(), which counts bytes as HTTP requires, not letters.
  auto send = [&](const std::string& proto) {
    RawClient c(service.port(), "127.0.0.2");
    EXPECT_TRUE(c.connected());
    c.send("POST /teacher/api/login HTTP/1.1\r\nHost: okul.example\r\nOrigin: https://okul.example\r\n"
           "Content-Type: application/json\r\nX-Forwarded-For: 10.0.0.8\r\n" + proto +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    return c.reply(10000);
  };
  Reply tls = send("X-Forwarded-Proto: https\r\n");
  ASSERT_EQ(tls.status, 200) << tls.raw;
  EXPECT_NE(tls.header("Set-Cookie").find("; Secure"), std::string::npos) << tls.header("Set-Cookie");
  // Without the header nothing says that the browser used HTTPS, so even the right password is
  // refused.
  Reply plain = send("");
  EXPECT_EQ(plain.status, 403) << plain.raw;
  EXPECT_EQ(plain.body["error"]["code"], "TEACHER_HTTPS_REQUIRED");
  EXPECT_NE(service.log().find("action=login from=10.0.0.8"), std::string::npos) << "the forwarded address is audited";
}
#endif

}  // namespace
