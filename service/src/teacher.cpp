/*
 * Serves the teacher console under /teacher: one HTML page and a JSON API through which a teacher
 * signs in, sees a class, adds students, resets PINs, sets homework and exports results as CSV.
 * install() ties the URLs to Impl. login() checks the password and opens a session; the other API
 * routes run through route(), which checks link, origin, session and CSRF token before calling a
 * handler with a Repo and a TeacherStore on one pooled connection. Handlers return JSON or throw
 * ApiError, and guarded() turns what is thrown into the error reply. Requests share the address
 * limiter, which locks itself, and the page loaded at construction.
 */
#include "teacher.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>

#include "assets/csp.hpp"
#include "auth.hpp"
#include "digest.hpp"
#include "homework.hpp"
#include "html_scan.hpp"
#include "progress.hpp"
#include "repo.hpp"
#include "teacher_store.hpp"
#include "util.hpp"

namespace okurova::service {
using nlohmann::json;

namespace {

constexpr const char* kCookie = "okurova_teacher";
// 65536 bytes, checked by parse_body() before any parsing is done.
constexpr std::size_t kMaxTeacherBody = 64 * 1024;
constexpr std::int64_t kMaxSessionMs = 12LL * 3600 * 1000;  // a working day, whatever the idle time

// Thrown to end a request with a chosen reply. The code is for the page to act on, the message is
// for the teacher to read, and extra holds further fields such as retryAfterSeconds.
struct ApiError {
  int status;
  std::string code, message;
  json extra = json::object();
};

namespace msg {
const char* kBadJson = "İstek okunamadı.";
const char* kBadRequest = "İstek eksik veya hatalı bilgi içeriyor.";
// One text for an unknown name, a wrong password and input too short or too long, so the wording
// does not tell which of them it was.
const char* kLoginFailed = "Öğretmen adı veya şifresi hatalı.";
const char* kAddressLocked = "Bu bağlantıdan çok fazla hatalı giriş denendi. Lütfen biraz sonra yeniden deneyin.";
const char* kSignedOut = "Oturumunuz sona erdi. Lütfen yeniden giriş yapın.";
const char* kForbidden = "Bu istek bu sayfadan gelmediği için reddedildi. Sayfayı yenileyip yeniden deneyin.";
const char* kHttps = "Öğretmen girişi yalnız güvenli bağlantı (HTTPS) üzerinden yapılabilir.";
const char* kNoStudent = "Bu öğrenci bulunamadı.";
const char* kName = "Öğrencinin adını ve soyadını yazın (en çok 120 harf).";
const char* kGrade = "Sınıf 4-5, 6-7 veya 8 olmalı.";
const char* kPin = "Öğrenci şifresi 4–6 rakamdan oluşmalıdır.";
const char* kNameTaken = "Bu adla bir öğrenci zaten var. Adı ayırt edecek biçimde yazın.";
const char* kDate = "Ödev tarihi YYYY-AA-GG biçiminde geçerli bir gün olmalı.";
const char* kPast = "Geçmiş bir güne ödev verilemez.";
const char* kMode = "Ödev türü günlük program veya çalışma listesi olmalı.";
const char* kEmptyList = "Çalışma listesinde en az bir çalışma seçin.";
const char* kActivity = "Listede bilinmeyen bir çalışma var.";
const char* kNoHomework = "Bu gün için ödev yok.";
const char* kBusy = "Sunucu şu anda çok yoğun. Lütfen biraz sonra yeniden deneyin.";
const char* kInternal = "Sunucuda bir sorun oluştu. Lütfen biraz sonra yeniden deneyin.";
const char* kNoDocument = "Öğretmen sayfası bu sunucuda yüklü değil.";
}  // namespace msg

// Replies can carry student data and new PINs, hence no-store. dump() throws on a string that is
// not valid UTF-8; inside guarded() that ends as a 500, whose status replaces the one set here.
void send_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

// The reply has the form {"error": {"code": ..., "message": ..., plus the extra fields}}. Message
// and code are written after extra is copied, so an extra field of the same name cannot replace
// them.
void send_error(httplib::Response& res, const ApiError& e) {
  json err = e.extra;
  err["message"] = e.message;
  err["code"] = e.code;
  send_json(res, e.status, {{"error", err}});
}

// JSON may spell a zero byte as an escape, which the parser accepts, so strings and keys are
// searched after decoding. The recursion is bounded because parse_body() has already refused deep
// nesting.
bool holds_nul(const json& v) {
  if (v.is_string()) return v.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) if (it.key().find('\0') != std::string::npos || holds_nul(it.value())) return true;
  }
  if (v.is_array()) for (const json& x : v) if (holds_nul(x)) return true;
  return false;
}

// Thrown out of the parser callback to stop the parse at once; returning false there would only
// drop the value and read on.
struct TooDeep {};

json parse_body(const httplib::Request& req) {
  // A change without a body, such as a logout, counts as an empty object, so handlers can look up
  // fields without a special case.
  if (req.body.empty()) return json::object();
  if (req.body.size() > kMaxTeacherBody) throw ApiError{413, "REQUEST_TOO_LARGE", msg::kBadRequest};
  json body;
  try {
    // The final false turns off parse exceptions: malformed text comes back as a discarded value,
    // tested below, and gets another error code than JSON of the wrong shape.
    body = json::parse(req.body, [](int depth, json::parse_event_t, json&) {
      if (depth > 16) throw TooDeep{};
      return true;
    }, false);
  } catch (const TooDeep&) {
    throw ApiError{400, "REQUEST_INVALID", msg::kBadRequest};
  }
  if (body.is_discarded()) throw ApiError{400, "REQUEST_INVALID_JSON", msg::kBadJson};
  if (!body.is_object() || holds_nul(body)) throw ApiError{400, "REQUEST_INVALID", msg::kBadRequest};
  return body;
}

// A missing field and one of another type both give an empty string. A caller that must tell them
// apart has to look at the body itself, as the PIN checks do.
std::string text_field(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Covers the whole 127 block, IPv6 loopback, and the mapped form in which an IPv6 socket reports
// an IPv4 peer.
bool is_loopback(const std::string& addr) {
  return addr.starts_with("127.") || addr == "::1" || addr.starts_with("::ffff:127.");
}

// Splits the header at semicolons and answers the first cookie with exactly this name, or an empty
// string. For "a=1; okurova_teacher=abc" it gives "abc"; "okurova_teacher2=x" does not match,
// because the character after the name must be '='.
std::string cookie_value(const httplib::Request& req, const std::string& name) {
  const std::string header = req.get_header_value("Cookie");
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(at, end - at);
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 && part[name.size()] == '=') {
      return part.substr(name.size() + 1);
    }
    at = end + 1;
  }
  return {};
}

// Bound to the session: whoever cannot read the cookie cannot make the token either.
std::string csrf_for(const std::string& token) { return base64url(sha256_hex("okurova-teacher-csrf:" + token)).substr(0, 43); }

// Goes through all bytes even after a difference, so the time taken does not show how much of a
// guessed token was right. Only a different length returns early.
bool same_text(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Wrong passwords per address in a sliding window: a right one gives its place back.
class AddressLimiter {
 public:
  AddressLimiter(int limit, std::int64_t window_ms) : limit_(limit), window_(window_ms) {}
  // Takes a place before the password is checked, so guesses sent in parallel count against each
  // other. The id returned is what release() needs to give back this very place.
  std::optional<std::uint64_t> reserve(const std::string& addr, std::int64_t now) {
    std::lock_guard lock(mu_);
    // A queue is trimmed only when its address comes back, so addresses seen once would pile up.
    // Past 100000 of them the map is emptied and counting starts afresh.
    if (fails_.size() > 100000) fails_.clear();
    auto& q = fails_[addr];
    while (!q.empty() && q.front().first <= now - window_) q.pop_front();
    // A refused try adds no entry and so does not lengthen the wait: with a limit of 3, the next
    // place opens when the oldest of the three is window_ milliseconds old.
    if (static_cast<int>(q.size()) >= limit_) return std::nullopt;
    q.push_back({now, ++next_});
    return next_;
  }
  // The entry may already be gone, aged out or cleared with the whole map, and then nothing
  // happens. Matching by id keeps a sign-in from freeing the place of another one from the same
  // address.
  void release(const std::string& addr, std::uint64_t id) {
    std::lock_guard lock(mu_);
    auto it = fails_.find(addr);
    if (it == fails_.end()) return;
    for (auto e = it->second.begin(); e != it->second.end(); ++e) {
      if (e->second == id) { it->second.erase(e); break; }
    }
    if (it->second.empty()) fails_.erase(it);
  }

 private:
  int limit_;
  std::int64_t window_;
  std::mutex mu_;
  std::uint64_t next_ = 0;
  // Address to (time, id) pairs, appended as they are reserved, so trimming can start at the front
  // and stop at the first entry still inside the window. Guarded by mu_.
  std::unordered_map<std::string, std::deque<std::pair<std::int64_t, std::uint64_t>>> fails_;
};

// Accepts a band or a single grade and answers both band and level. "6-7" gives ("6-7", 6), taking
// the band's lower grade, while the number 7 gives ("6-7", 7). Anything else gives nullopt.
std::optional<std::pair<std::string, int>> parse_grade(const json& v) {
  if (v.is_string()) {
    const std::string g = v.get<std::string>();
    if (g == "4-5") return std::make_pair(g, 4);
    if (g == "6-7") return std::make_pair(g, 6);
    if (g == "8") return std::make_pair(g, 8);
  }
  if (v.is_number_integer()) {
    const int n = v.get<int>();
    if (n >= 4 && n <= 8) return std::make_pair(std::string(n <= 5 ? "4-5" : n <= 7 ? "6-7" : "8"), n);
  }
  return std::nullopt;
}

std::string random_pin() {
  // Six digits drawn without bias from the secure random source.
  while (true) {
    const std::string b = random_bytes(4);
    std::uint32_t v = 0;
    for (unsigned char c : b) v = (v << 8) | c;
    // 4294000000 is the largest multiple of 1000000 that fits in 32 bits. Values from there up are
    // drawn again, since keeping them would make the PINs up to 967295 slightly more likely. Zeros
    // fill the left: 7000042 leaves 42 and becomes "000042".
    if (v < 4294000000u) return std::string(6 - std::to_string(v % 1000000).size(), '0') + std::to_string(v % 1000000);
  }
}

// An unknown code gives a null value instead of an exception. It is static so that the returned
// reference stays valid after the call.
const json& catalog_entry(const std::string& code) {
  static const json none = nullptr;
  for (const json& e : homework_catalog()) if (e["code"] == code) return e;
  return none;
}

// What the console shows of one student, derived from the uploads like the app's own view.
struct Summary {
  json row;        // the class list's row
  json days;       // per programme day: speed, comprehension, minutes
};

Summary summarize(Repo& repo, const Student& s, std::int64_t now, std::optional<std::int64_t> last_upload) {
  // Only the upload's own top-level figures are read; its activities (most of each body)
  // are skipped while parsing instead of being built and thrown away. The rule is the
  // app's restore rule: a day uploaded again is its latest upload, and it is measured
  // when it has a comprehension and a speed.
  static const std::set<std::string> wanted = {"durationSeconds", "verifiedWpm", "readingPulseWpm", "comprehensionPercent",
                                               "completedAt"};
  const auto bundles = repo.progress_bundles(s.id);
  std::map<std::int64_t, json> days;
  std::set<std::int64_t> main_days;
  std::set<std::string> active_days;
  // Six days back plus today makes seven calendar days: on the 10th the week starts on the 4th.
  // Days are compared as year-month-day text, which sorts like the dates.
  const std::string week_start = istanbul_day(now - 6 * 86400000LL);
  json last = nullptr;  // the latest measured day
  // Gives null for a missing field and for one that is not a number, so a malformed upload reads
  // as unmeasured and does not throw.
  auto number = [](const json& b, const char* k) { auto it = b.find(k); return it != b.end() && it->is_number() ? *it : json(nullptr); };
  for (const StoredBundle& b : bundles) {
    const std::string day = istanbul_day(b.completed_ms);
    // Counted before the filter on session kind, so any kind of upload makes the day an active
    // one.
    if (day >= week_start) active_days.insert(day);
    if (b.session_kind != "main_30" && b.session_kind != "maintenance") continue;  // days 1–30 and 31–60
    // Recorded before the body is parsed: a day counts as completed even if its figures turn out
    // to be unreadable.
    if (b.session_kind == "main_30") main_days.insert(b.program_day);
    // Returning false for a top-level key makes the parser drop that key's whole value. The event
    // is tested before the name is read, because parsed holds the key string only at a key event.
    // A new figure read below must also be added to wanted.
    const json body = json::parse(b.body, [](int depth, json::parse_event_t event, json& parsed) {
      return !(depth == 1 && event == json::parse_event_t::key && !wanted.contains(parsed.get<std::string>()));
    }, false);
    // An unreadable body leaves the day as an earlier upload set it, if there was one.
    if (!body.is_object()) continue;
    const json duration = number(body, "durationSeconds");
    const json comp = number(body, "comprehensionPercent");
    const json verified = number(body, "verifiedWpm");
    // The pulse speed alone is enough to make a day measured, but it is not shown in place of the
    // verified one: such a day has its comprehension and a null verifiedWpm.
    const bool measured = !comp.is_null() && (!verified.is_null() || !number(body, "readingPulseWpm").is_null());
    // Assignment replaces an earlier entry, so the bundle that comes last for a day wins. Minutes
    // are rounded to one decimal: 1000 seconds / 6 is 166.67, rounded 167, then 16.7. The type of
    // completedAt is tested first because value() with a text default throws when the field holds
    // something else.
    days[b.program_day] = {{"programDay", b.program_day},
                           {"minutes", duration.is_null() ? 0.0 : std::round(duration.get<double>() / 6.0) / 10.0},
                           {"verifiedWpm", measured ? verified : json(nullptr)},
                           {"comprehensionPercent", measured ? comp : json(nullptr)},
                           {"at", body.value("completedAt", json("")).is_string() ? body.value("completedAt", "") : ""}};
  }
  json list = json::array();
  for (auto& [k, d] : days) {
    // Only days with a verified speed compete, and the latest completedAt wins, not the highest
    // day number. On equal times the higher day wins, as the map runs upwards. The time serves
    // this choice alone, so it is taken out of the list's copy.
    if (d["verifiedWpm"].is_number() && (last.is_null() || d["at"].get<std::string>() >= last["at"].get<std::string>())) last = d;
    list.push_back(d);
    list.back().erase("at");
  }

  // Today's homework, or the next one set.
  json homework = nullptr;
  // Only the first assignment from today on is used, so this depends on assignments() returning
  // them by due date.
  for (const Assignment& a : repo.assignments(s.id, istanbul_day(now))) {
    const std::size_t total = a.mode == "daily" ? 1 : a.activities.size();
    // Capped so that done cannot exceed total, for instance when a daily assignment, whose total
    // is 1, has several completed entries.
    homework = {{"dueDate", a.due_date}, {"total", total}, {"done", std::min(total, a.completed.size())}};
    break;
  }
  // The programme day follows the highest day done, not the number of days: with days 1, 2 and 5
  // done, daysCompleted is 3 and programmeDay is 6. After day 30 it stays at 30.
  const std::int64_t highest = main_days.empty() ? 0 : *main_days.rbegin();
  json row = {{"id", s.id},
              {"fullName", s.full_name},
              {"gradeBand", s.grade_band},
              {"gradeLevel", s.grade_level},
              {"daysCompleted", main_days.size()},
              {"programmeDay", std::min<std::int64_t>(30, highest + 1)},
              {"lastActivityAt", last_upload ? json(iso_time(*last_upload)) : json(nullptr)},
              {"lastVerifiedWpm", last.is_null() ? json(nullptr) : last["verifiedWpm"]},
              {"lastComprehension", last.is_null() ? json(nullptr) : last["comprehensionPercent"]},
              {"daysActiveThisWeek", active_days.size()},
              {"homework", homework}};
  return {row, list};
}

// A spreadsheet cell: quoted, and text a spreadsheet would run as a formula made inert.
std::string csv_cell(std::string v) {
  // The apostrophe goes in before the quoting, so it ends up inside the cell: =1+1 becomes
  // "'=1+1". Quotes in the text are then doubled, which is how CSV escapes them.
  if (!v.empty() && (v[0] == '=' || v[0] == '+' || v[0] == '-' || v[0] == '@' || v[0] == '\t' || v[0] == '\r')) v = "'" + v;
  std::string out = "\"";
  for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Whole numbers are written as they are, others rounded (54.6 gives 55), and null gives an empty
// cell, so a student without a measured day does not show up with a zero.
std::string number_text(const json& v) {
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number()) {
    std::ostringstream o;
    o << std::round(v.get<double>());
    return o.str();
  }
  return "";
}

}  // namespace

// One Impl answers all requests, possibly on several threads at once, so whatever changes after
// construction needs its own lock, as the limiter has. config and pool are references and must
// outlive it.
struct TeacherConsole::Impl {
  const Config& config;
  Pool& pool;
  Clock now;
  AddressLimiter limiter;
  std::string document;
  std::vector<std::string> script_hashes;

  // Falls back to the system clock when none is passed in. A page that is not configured or cannot
  // be read does not stop the service: document stays empty and serve_document() answers 404 while
  // the API works on.
  Impl(const Config& c, Pool& p, Clock clock)
      : config(c), pool(p), now(clock ? std::move(clock) : Clock(now_ms)), limiter(c.address_failures, c.lock_seconds * 1000LL) {
    if (config.teacher_document.empty()) return;
    std::ifstream in(config.teacher_document, std::ios::binary);
    if (!in) {
      std::cerr << "warning: the teacher document " + config.teacher_document + " cannot be read; /teacher/ answers 404\n";
      return;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    document = ss.str();
    // The browser runs an inline script only if its hash is in the policy, so these are taken from
    // the exact text that is served. A script changed after this point would be blocked.
    for (std::string_view block : pack::inline_script_blocks(document)) script_hashes.push_back("sha256-" + pack::sha256_base64(block));
  }

  // Uses the system clock, not the injected one. The line is put together first and written in one
  // piece, which helps to keep entries from parallel requests apart.
  static void audit(const std::string& teacher_id, const std::string& action, const std::string& addr,
                    const std::string& student_id = {}, const std::string& extra = {}) {
    // Ids only: names, PINs and passwords never reach the log.
    std::string line = "audit " + iso_time(now_ms()) + " teacher=" + teacher_id + " action=" + action;
    if (!student_id.empty()) line += " student=" + student_id;
    if (!extra.empty()) line += " " + extra;
    line += " from=" + addr + "\n";
    std::cerr << line << std::flush;
  }

  // The address used for the sign-in limit and the audit log. The forwarded header counts only
  // when the peer is the configured proxy, and only its last entry, the one that proxy added: "a,
  // b" gives "b". Earlier entries are whatever the client sent.
  std::string client_address(const httplib::Request& req) const {
    if (!config.trusted_proxy.empty() && req.remote_addr == config.trusted_proxy) {
      const std::string fwd = req.get_header_value("X-Forwarded-For");
      if (!fwd.empty()) {
        std::string last = fwd.substr(fwd.rfind(',') == std::string::npos ? 0 : fwd.rfind(',') + 1);
        while (!last.empty() && last.front() == ' ') last.erase(last.begin());
        if (!last.empty()) return last;
      }
    }
    return req.remote_addr;
  }

  // The cookie goes out Secure behind the TLS proxy; plain HTTP is accepted only on the
  // machine itself, where nothing travels over a network.
  enum class Link { loopback, tls, plain };
  // The proxy is tested before loopback: one running on this machine connects from a loopback
  // address, and its remote clients would otherwise pass as local.
  Link link(const httplib::Request& req) const {
    if (!config.trusted_proxy.empty() && req.remote_addr == config.trusted_proxy) {
      return req.get_header_value("X-Forwarded-Proto") == "https" ? Link::tls : Link::plain;
    }
    return is_loopback(req.remote_addr) ? Link::loopback : Link::plain;
  }

  // A state-changing request must come from this service's own page: its Origin names the
  // host it was sent to, and that host is one of the service's names.
  void require_same_origin(const httplib::Request& req) const {
    const std::string origin = req.get_header_value("Origin");
    const std::string host = req.get_header_value("Host");
    // Equal Origin and Host are not enough, because a foreign name that resolves to this server
    // would have both equal too; is_own_host() rules that out. A missing Origin is refused.
    const bool ok = !origin.empty() && !host.empty() && is_own_host(config, host) &&
                    (origin == "http://" + host || origin == "https://" + host);
    if (!ok) throw ApiError{403, "TEACHER_ORIGIN_REFUSED", msg::kForbidden};
  }

  // An empty value with age 0 makes the browser delete the cookie, which works only while name and
  // path are the same as when it was set. HttpOnly keeps the token from page scripts, which get
  // the CSRF token from the API instead.
  std::string cookie_header(const httplib::Request& req, const std::string& value, std::int64_t max_age_s) const {
    std::string c = std::string(kCookie) + "=" + value + "; Path=/teacher; HttpOnly; SameSite=Strict; Max-Age=" +
                    std::to_string(max_age_s);
    if (link(req) == Link::tls) c += "; Secure";
    return c;
  }

  using Handler = std::function<json(Repo&, TeacherStore&, const TeacherSession&, const json&, const httplib::Request&)>;

  // Turns exceptions into replies. ApiError is not a std::exception and needs its own clause.
  // Details of the other errors go to the error log, and the client gets a general message, with
  // 503 when the database was busy and 500 otherwise.
  template <typename F>
  void guarded(httplib::Response& res, F&& work) {
    try {
      work();
    } catch (const ApiError& e) {
      send_error(res, e);
    } catch (const DbError& e) {
      std::cerr << std::string("storage error: ") + e.what() + "\n";
      send_error(res, e.busy ? ApiError{503, "SERVICE_BUSY", msg::kBusy} : ApiError{500, "SERVICE_ERROR", msg::kInternal});
    } catch (const std::exception& e) {
      std::cerr << std::string("error: ") + e.what() + "\n";
      send_error(res, {500, "SERVICE_ERROR", msg::kInternal});
    }
  }

  // Every route but sign-in: a live session, and for a change the same-origin rule and the
  // session's CSRF token in X-CSRF-Token.
  void route(const httplib::Request& req, httplib::Response& res, bool changes, const Handler& handler,
             const std::string& content_type = {}) {
    guarded(res, [&] {
      if (link(req) == Link::plain) throw ApiError{403, "TEACHER_HTTPS_REQUIRED", msg::kHttps};
      // A read from another page (a browser names it in Origin) is refused as well, so no
      // cross-origin rule elsewhere in the service can ever expose a teacher's data.
      if (changes || req.has_header("Origin")) require_same_origin(req);
      const json body = changes ? parse_body(req) : json::object();
      const std::string token = cookie_value(req, kCookie);
      // Refuses a missing or overlong cookie before any hashing and before a connection is taken
      // from the pool.
      if (token.empty() || token.size() > 100) throw ApiError{401, "TEACHER_SIGNED_OUT", msg::kSignedOut};
      auto db = pool.acquire();
      try {
        Repo repo(*db);
        TeacherStore store(*db);
        // The store knows the token only by its hash. Two limits are handed over: the configured
        // idle time and the fixed twelve hours.
        const auto session = store.session(sha256_hex(token), now(), config.teacher_session_seconds * 1000LL, kMaxSessionMs);
        if (!session) throw ApiError{401, "TEACHER_SIGNED_OUT", msg::kSignedOut};
        // The expected value is computed from the cookie, so no CSRF token has to be stored. Reads
        // skip this check and must therefore not change anything.
        if (changes && !same_text(req.get_header_value("X-CSRF-Token"), csrf_for(token))) {
          throw ApiError{403, "TEACHER_CSRF_REFUSED", msg::kForbidden};
        }
        // For a route with its own content type the handler answers a JSON string, whose text is
        // sent unwrapped below. The file name there is fixed, so another download route would need
        // one of its own.
        json out = handler(repo, store, *session, body, req);
        if (!content_type.empty()) {
          res.status = 200;
          res.set_header("Cache-Control", "no-store");
          res.set_header("Content-Disposition", "attachment; filename=\"sinif-sonuclari.csv\"");
          res.set_content(out.get<std::string>(), content_type);
        } else {
          send_json(res, 200, out);
        }
      } catch (const DbError&) {
        // After a storage error the connection may be in an unknown state, so it is marked as not
        // to be reused. db is declared outside the try so that it still exists here.
        db.discard();
        throw;
      }
    });
  }

  // Goes from cheap checks to costly ones: link and origin, input, places per address, the lock on
  // the name, the count of attempts, and only then the password. A new session is made only when
  // all of them pass.
  void login(const httplib::Request& req, httplib::Response& res) {
    guarded(res, [&] {
      if (link(req) == Link::plain) throw ApiError{403, "TEACHER_HTTPS_REQUIRED", msg::kHttps};
      require_same_origin(req);  // a page elsewhere cannot sign a teacher in to its own account
      const json body = parse_body(req);
      const std::string name = collapse_spaces(nfc(text_field(body, "name")));
      const std::string password = text_field(body, "password");
      // Answered like a wrong password, but before a place is reserved, so it counts neither
      // against the address nor against the name.
      if (utf8_length(name) < 2 || utf8_length(name) > 120 || password.empty() || password.size() > 200) {
        throw ApiError{401, "TEACHER_LOGIN_FAILED", msg::kLoginFailed};
      }
      const std::int64_t t = now();
      const std::string addr = client_address(req);
      const auto place = limiter.reserve(addr, t);
      if (!place) throw ApiError{429, "TEACHER_ADDRESS_LOCKED", msg::kAddressLocked};
      // Gives the place back on every way out, exceptions included, unless wrong was set. A locked
      // name or a storage error thus does not count against the address. addr is held by reference
      // and is declared earlier, so it outlives this object.
      struct Release {
        AddressLimiter& limiter;
        const std::string& addr;
        std::uint64_t id;
        bool wrong = false;
        ~Release() { if (!wrong) limiter.release(addr, id); }
      } release{limiter, addr, *place};

      auto db = pool.acquire();
      TeacherStore store(*db);
      const std::string key = name_key(name);
      const std::int64_t lock_ms = config.lock_seconds * 1000LL;
      auto locked = [&](std::int64_t until) {
        // Both waits are rounded up so that nobody is told to return too early: 61000 ms left
        // gives 2 minutes and 61 seconds.
        const std::int64_t minutes = std::max<std::int64_t>(1, (until - t + 59999) / 60000);
        return ApiError{429, "TEACHER_LOGIN_LOCKED",
                        "Bu ad için çok fazla hatalı şifre denendi. Lütfen " + std::to_string(minutes) +
                            " dakika sonra yeniden deneyin.",
                        {{"retryAfterSeconds", (until - t + 999) / 1000}}};
      };
      // While the lock lasts even the right password is refused, and no attempt is recorded.
      if (const std::int64_t until = store.locked_until(key); until > t) throw locked(until);
      const std::string attempt = random_id("tat_");
      // The attempt is recorded before the password is checked, so parallel guesses from different
      // addresses see each other in the count.
      const std::int64_t attempts = store.reserve_attempt(key, attempt, t, lock_ms);
      // With name_failures at 5, a count of 6 is refused without looking at the password, and its
      // record is dropped because nothing was tried. At 5 the password is still checked, and a
      // wrong one locks the name below.
      if (attempts > config.name_failures) {
        store.drop_attempt(attempt);
        store.lock_name(key, t + lock_ms);
        throw locked(t + lock_ms);
      }
      auto teacher = store.teacher_by_name_key(key);
      // An unknown name still goes through a dummy check, so that a quick answer does not show
      // that no such teacher exists. The comma expression then yields false.
      const bool ok = teacher ? verify_pin(password, teacher->password_hash) : (verify_dummy(password), false);
      if (!ok) {
        release.wrong = true;
        // No teacher id is known to be right here, hence the dash; the name that was typed is left
        // out of the log.
        audit("-", "login-failed", addr);
        if (attempts >= config.name_failures) {
          store.lock_name(key, t + lock_ms);
          throw locked(t + lock_ms);
        }
        throw ApiError{401, "TEACHER_LOGIN_FAILED", msg::kLoginFailed};
      }
      store.clear_attempts(key);
      // Sign-ins are rare enough to tidy up after: old sessions and old wrong guesses go.
      store.prune(t, config.teacher_session_seconds * 1000LL, kMaxSessionMs, lock_ms);
      // The plain token goes only into the cookie and the database gets its hash, so reading the
      // sessions table does not give a usable cookie.
      const std::string token = base64url(random_bytes(32));
      store.add_session(sha256_hex(token), teacher->id, t);
      audit(teacher->id, "login", addr);
      // 43200 seconds, the longest a session can last. The shorter idle limit is kept on the
      // server, so a cookie still held by the browser may already be refused.
      res.set_header("Set-Cookie", cookie_header(req, token, kMaxSessionMs / 1000));
      // The same three fields as GET /teacher/api/session, so the page can start from either
      // reply.
      send_json(res, 200, {{"teacher", {{"id", teacher->id}, {"fullName", teacher->full_name}}},
                           {"csrfToken", csrf_for(token)},
                           {"catalog", homework_catalog()}});
    });
  }

  void logout(const httplib::Request& req, httplib::Response& res) {
    route(req, res, true, [&](Repo&, TeacherStore& store, const TeacherSession& s, const json&, const httplib::Request& r) {
      store.end_session(sha256_hex(cookie_value(r, kCookie)));
      audit(s.teacher_id, "logout", client_address(r));
      return json{{"ok", true}};
    });
    // Cleared only after route() succeeded. A refused logout, for instance one with a wrong CSRF
    // token, leaves the browser signed in.
    if (res.status == 200) res.set_header("Set-Cookie", cookie_header(req, "", 0));
  }

  // The check that keeps classes apart: handlers that take a student id from the URL must call
  // this before using it. The teacher id comes from the session, not from the request.
  Student owned(TeacherStore& store, const TeacherSession& s, const std::string& id) {
    auto st = store.owned_student(s.teacher_id, id);
    // Another teacher's student answers exactly like one that does not exist.
    if (!st) throw ApiError{404, "TEACHER_STUDENT_NOT_FOUND", msg::kNoStudent};
    return *st;
  }

  // Builds the rows for both the class list and the CSV export. Last uploads are read once for the
  // whole class and the time is taken once, so the rows agree on what today is. A student without
  // uploads gets nullopt.
  json class_rows(Repo& repo, TeacherStore& store, const TeacherSession& s) {
    std::map<std::string, std::int64_t> last;
    for (auto& [id, ms] : store.last_uploads(s.teacher_id)) last[id] = ms;
    json rows = json::array();
    const std::int64_t t = now();
    for (const Student& st : store.owned_students(s.teacher_id)) {
      auto it = last.find(st.id);
      Summary sum = summarize(repo, st, t, it == last.end() ? std::nullopt : std::optional<std::int64_t>(it->second));
      sum.row["days"] = sum.days;
      rows.push_back(std::move(sum.row));
    }
    return rows;
  }

  json add_student(Repo& repo, TeacherStore& store, const TeacherSession& s, const json& body, const httplib::Request& req) {
    Student st;
    st.full_name = collapse_spaces(nfc(text_field(body, "fullName")));
    if (utf8_length(st.full_name) < 2 || utf8_length(st.full_name) > 120) throw ApiError{400, "TEACHER_NAME_INVALID", msg::kName};
    const auto grade = parse_grade(body.value("grade", json(nullptr)));
    if (!grade) throw ApiError{400, "TEACHER_GRADE_INVALID", msg::kGrade};
    st.grade_band = grade->first;
    st.grade_level = grade->second;
    std::string pin = text_field(body, "pin");
    // A missing, null or empty PIN asks for a random one. A PIN sent as the number 1234 is
    // refused: text_field() reads it as empty, and the teacher would otherwise get a random PIN
    // unasked. contains() must come first, since [] on a const object needs the key to exist.
    if (body.contains("pin") && !body["pin"].is_null() && !(body["pin"].is_string() && (pin.empty() || is_valid_pin(pin)))) {
      throw ApiError{400, "TEACHER_PIN_INVALID", msg::kPin};
    }
    if (pin.empty()) pin = random_pin();
    st.id = random_id("stu_");
    st.pin_hash = hash_pin(pin);
    try {
      // The PIN is hashed before this, so the transaction covers just the name check and the
      // insert.
      in_transaction(repo.db(), [&] {
        const std::string key = name_key(st.full_name);
        // The name is looked up among all students, not only this teacher's, so a name used in
        // another class is refused as well.
        if (!repo.db().query("SELECT id FROM students WHERE name_key = $1", {key}).empty()) throw ConflictError("taken");
        const std::int64_t t = now();
        repo.db().exec("INSERT INTO students (id, full_name, name_key, grade_band, grade_level, pin_hash, created_at, "
                       "updated_at, teacher_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $7, $8)",
                       {st.id, st.full_name, key, st.grade_band, static_cast<std::int64_t>(st.grade_level), st.pin_hash, t,
                        s.teacher_id});
      });
    } catch (const ConflictError&) {
      throw ApiError{409, "TEACHER_NAME_TAKEN", msg::kNameTaken};
    }
    (void)store;
    audit(s.teacher_id, "student-add", client_address(req), st.id);
    // The PIN is shown this once; only its hash is kept.
    return {{"student", {{"id", st.id}, {"fullName", st.full_name}, {"gradeBand", st.grade_band}, {"gradeLevel", st.grade_level}}},
            {"pin", pin}};
  }

  json reset_pin(Repo& repo, TeacherStore& store, const TeacherSession& s, const json& body, const httplib::Request& req) {
    const Student st = owned(store, s, req.matches[1]);
    std::string pin = text_field(body, "pin");
    // The same rule as in add_student(); the two should be changed together.
    if (body.contains("pin") && !body["pin"].is_null() && !(body["pin"].is_string() && (pin.empty() || is_valid_pin(pin)))) {
      throw ApiError{400, "TEACHER_PIN_INVALID", msg::kPin};
    }
    if (pin.empty()) pin = random_pin();
    repo.set_pin(st.id, hash_pin(pin), now(), true);
    audit(s.teacher_id, "pin-reset", client_address(req), st.id);
    return {{"pin", pin}};
  }

  json student_page(Repo& repo, TeacherStore& store, const TeacherSession& s, const json&, const httplib::Request& req) {
    const Student st = owned(store, s, req.matches[1]);
    std::optional<std::int64_t> last;
    for (auto& [id, ms] : store.last_uploads(s.teacher_id)) if (id == st.id) last = ms;
    Summary sum = summarize(repo, st, now(), last);
    json homework = json::array();
    // This date sorts before any real one, so past homework is listed too.
    for (const Assignment& a : repo.assignments(st.id, "0000-00-00")) {
      json h = assignment_json(a);
      json labels = json::array();
      // Daily homework has no list of activities, so its own code stands in for the label lookup.
      // A code that is not in the catalogue is shown as it is.
      for (const json& c : a.mode == "daily" ? json::array({"daily"}) : a.activities) {
        const json& e = catalog_entry(c.is_string() ? c.get<std::string>() : "");
        labels.push_back(e.is_null() ? c : e["label"]);
      }
      h["labels"] = labels;
      homework.push_back(h);
    }
    return {{"student", sum.row}, {"days", sum.days}, {"homework", homework}};
  }

  json set_homework(Repo& repo, TeacherStore& store, const TeacherSession& s, const json& body, const httplib::Request& req) {
    const Student st = owned(store, s, req.matches[1]);
    const std::string date = text_field(body, "date");
    if (!is_valid_day(date)) throw ApiError{400, "TEACHER_HOMEWORK_DATE", msg::kDate};
    // Both are year-month-day text, so comparing them compares dates. Today is still allowed, and
    // it is today in Istanbul whatever zone the server runs in.
    if (date < istanbul_day(now())) throw ApiError{400, "TEACHER_HOMEWORK_PAST", msg::kPast};
    const std::string mode = text_field(body, "mode");
    if (mode != "daily" && mode != "list") throw ApiError{400, "TEACHER_HOMEWORK_MODE", msg::kMode};
    // Stays empty for daily homework: activities sent along with that mode are ignored.
    json list = json::array();
    if (mode == "list") {
      const json acts = body.value("activities", json(nullptr));
      if (!acts.is_array() || acts.empty()) throw ApiError{400, "TEACHER_HOMEWORK_EMPTY", msg::kEmptyList};
      // The limit applies to the list as sent, before duplicates are dropped.
      if (acts.size() > 40) throw ApiError{400, "TEACHER_HOMEWORK_ACTIVITY", msg::kActivity};
      for (const json& c : acts) {
        // The same rules as the administration command: known codes, "daily" only as the mode.
        if (!c.is_string() || c == "daily" || !is_known_activity(c.get<std::string>())) {
          throw ApiError{400, "TEACHER_HOMEWORK_ACTIVITY", msg::kActivity};
        }
        // Keeps the first of each code and the teacher's order: a, b, a becomes a, b.
        if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
      }
    }
    // Settings may be left out, but an explicit null is not an object and is refused.
    const json settings = body.value("settings", json::object());
    if (!settings.is_object()) throw ApiError{400, "TEACHER_HOMEWORK_SETTINGS", msg::kBadRequest};
    if (auto why = check_homework_settings(settings)) {
      std::string m = *why;
      // The reason is made into a sentence for the page. The cast is needed because toupper() is
      // undefined for negative values, which bytes of non-ASCII letters can be where char is
      // signed.
      m[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(m[0])));
      throw ApiError{400, "TEACHER_HOMEWORK_SETTINGS", m + "."};
    }
    const Assignment a = repo.set_assignment(st.id, date, mode, list, settings, now());
    audit(s.teacher_id, "homework-set", client_address(req), st.id, "date=" + date + " revision=" + std::to_string(a.revision));
    return {{"homework", assignment_json(a)}};
  }

  json remove_homework(Repo& repo, TeacherStore& store, const TeacherSession& s, const json&, const httplib::Request& req) {
    const Student st = owned(store, s, req.matches[1]);
    const std::string date = req.matches[2];
    // The search starts at the date itself, so the first hit is either that day or a later one,
    // and a later one means there is nothing to remove. The route's pattern checks only the shape
    // of the date; an impossible day finds no match and ends in the 404.
    for (const Assignment& a : repo.assignments(st.id, date)) {
      if (a.due_date != date) break;
      repo.remove_assignment(a.id);
      audit(s.teacher_id, "homework-remove", client_address(req), st.id, "date=" + date);
      return {{"ok", true}};
    }
    throw ApiError{404, "TEACHER_HOMEWORK_NOT_FOUND", msg::kNoHomework};
  }

  json export_csv(Repo& repo, TeacherStore& store, const TeacherSession& s, const json&, const httplib::Request& req) {
    // UTF-8 with a byte-order mark, semicolons and CRLF: what spreadsheets set to Turkish
    // open directly with the letters intact.
    std::string out = "\xEF\xBB\xBF";
    // The columns must stay in the same order as the fields joined in the loop below.
    out += "Ad Soyad;Sınıf;Programda gün;Tamamlanan gün;Son doğrulanmış hız (KDK);Son anlama (%);Bu hafta etkin gün;Son etkinlik\r\n";
    for (const json& r : class_rows(repo, store, s)) {
      // Reading the time back through the optional without a test holds because summarize() wrote
      // this text with iso_time().
      const std::string when = r["lastActivityAt"].is_string() ? istanbul_day(*parse_iso_time(r["lastActivityAt"].get<std::string>())) : "";
      // Only the texts pass through csv_cell(); the numbers stay unquoted so that a spreadsheet
      // reads them as numbers.
      out += csv_cell(r["fullName"]) + ";" + csv_cell(r["gradeBand"]) + ";" + number_text(r["programmeDay"]) + ";" +
             number_text(r["daysCompleted"]) + ";" + number_text(r["lastVerifiedWpm"]) + ";" +
             number_text(r["lastComprehension"]) + ";" + number_text(r["daysActiveThisWeek"]) + ";" + when + "\r\n";
    }
    audit(s.teacher_id, "export", client_address(req));
    return out;
  }

  // Asks for no session: everyone gets the same page apart from the nonce, and class data comes
  // only through the API.
  void serve_document(httplib::Response& res) {
    if (document.empty()) return send_error(res, {404, "NOT_FOUND", msg::kNoDocument});
    // New for each reply, and the policy header and the style tags must carry the same one, or the
    // browser drops the styles.
    const std::string nonce = assets::fresh_nonce();
    std::vector<std::string_view> hashes(script_hashes.begin(), script_hashes.end());
    res.set_header("Content-Security-Policy", assets::build_csp({}, hashes, nonce));
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_content(assets::apply_style_nonce(document, nonce), "text/html; charset=utf-8");
  }
};

TeacherConsole::TeacherConsole(const Config& config, Pool& pool, Clock now)
    : impl_(std::make_unique<Impl>(config, pool, std::move(now))) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which only this file
// has.
TeacherConsole::~TeacherConsole() = default;

// The handlers keep a plain pointer to Impl, so the console must live as long as the server can
// still answer requests.
void TeacherConsole::install(httplib::Server& server) {
  Impl* i = impl_.get();
  using Req = httplib::Request;
  using Res = httplib::Response;
  // Wraps a member function as a Handler for route(). It fits only members with the five
  // parameters given here; class_rows() has fewer and gets its own lambda.
  auto bind = [i](auto method) {
    return [i, method](Repo& r, TeacherStore& st, const TeacherSession& s, const json& b, const Req& q) {
      return (i->*method)(r, st, s, b, q);
    };
  };
  server.Get("/teacher", [](const Req&, Res& res) {
    res.status = 308;
    res.set_header("Location", "/teacher/");
  });
  server.Get("/teacher/", [i](const Req&, Res& res) { i->serve_document(res); });
  server.Post("/teacher/api/login", [i](const Req& req, Res& res) { i->login(req, res); });
  server.Post("/teacher/api/logout", [i](const Req& req, Res& res) { i->logout(req, res); });
  // Lets a reloaded page get its CSRF token again. It is derived from the cookie, so it equals the
  // one from login and tabs already open keep working.
  server.Get("/teacher/api/session", [i](const Req& req, Res& res) {
    i->route(req, res, false, [](Repo&, TeacherStore&, const TeacherSession& s, const json&, const Req& r) {
      return json{{"teacher", {{"id", s.teacher_id}, {"fullName", s.full_name}}},
                  {"csrfToken", csrf_for(cookie_value(r, kCookie))},
                  {"catalog", homework_catalog()}};
    });
  });
  server.Get("/teacher/api/students", [i](const Req& req, Res& res) {
    i->route(req, res, false, [i](Repo& r, TeacherStore& st, const TeacherSession& s, const json&, const Req&) {
      return json{{"students", i->class_rows(r, st, s)}};
    });
  });
  server.Post("/teacher/api/students", [i, bind](const Req& req, Res& res) { i->route(req, res, true, bind(&Impl::add_student)); });
  server.Get("/teacher/api/export.csv",
             [i, bind](const Req& req, Res& res) { i->route(req, res, false, bind(&Impl::export_csv), "text/csv; charset=utf-8"); });
  // The pattern limits the id to 64 letters, digits and underscores, and must match the whole
  // path. Handlers read the id as matches[1], so a new group placed before it would shift the
  // numbers.
  server.Get(R"(/teacher/api/students/([A-Za-z0-9_]{1,64}))",
             [i, bind](const Req& req, Res& res) { i->route(req, res, false, bind(&Impl::student_page)); });
  server.Post(R"(/teacher/api/students/([A-Za-z0-9_]{1,64})/pin)",
              [i, bind](const Req& req, Res& res) { i->route(req, res, true, bind(&Impl::reset_pin)); });
  server.Post(R"(/teacher/api/students/([A-Za-z0-9_]{1,64})/homework)",
              [i, bind](const Req& req, Res& res) { i->route(req, res, true, bind(&Impl::set_homework)); });
  // The second group is the date, which remove_homework() reads as matches[2].
  server.Delete(R"(/teacher/api/students/([A-Za-z0-9_]{1,64})/homework/(\d{4}-\d{2}-\d{2}))",
                [i, bind](const Req& req, Res& res) { i->route(req, res, true, bind(&Impl::remove_homework)); });
}

}  // namespace okurova::service
