#include "server.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "assets/csp.hpp"
#include "auth.hpp"
#include "document_cache.hpp"
#include "digest.hpp"
#include "homework.hpp"
#include "html_scan.hpp"
#include "progress.hpp"
#include "repo.hpp"
#include "settings/settings.hpp"
#include "teacher.hpp"
#include "teacher_store.hpp"
#include "transport.hpp"
#include "util.hpp"
#include "workers.hpp"

namespace okurova::service {
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxBody = 2 * 1024 * 1024;
constexpr std::size_t kMaxBundlesPerRequest = 20;
constexpr int kHomeworkDaysBack = 7;

// A failure the caller sees: status, code and a Turkish sentence a student can read.
struct ApiError {
  int status;
  std::string code, message;
  json extra = json::object();
};

namespace msg {
const char* kBadJson = "İstek okunamadı. Lütfen uygulamayı güncelleyip yeniden dene.";
const char* kBadRequest = "İstek eksik veya hatalı bilgi içeriyor.";
const char* kName = "Öğrenci adını ve soyadını yaz.";
const char* kPin = "Öğrenci şifresi 4–6 rakamdan oluşmalıdır.";
const char* kDevice = "Uygulama kurulum kimliği geçersiz.";
const char* kLoginFailed = "Öğrenci adı veya şifresi hatalı.";
const char* kAddressLocked = "Bu bağlantıdan çok fazla hatalı giriş denendi. Lütfen biraz sonra yeniden dene.";
const char* kGrantUnknown = "Oturum bulunamadı. Lütfen adın ve şifrenle yeniden giriş yap.";
const char* kGrantRevoked = "Oturumun sona erdi. Lütfen adın ve şifrenle yeniden giriş yap.";
const char* kGrantDevice = "Bu oturum başka bir cihaza ait. Lütfen bu cihazda yeniden giriş yap.";
const char* kTooMany = "Bir seferde en çok 20 çalışma kaydı gönderilebilir.";
const char* kHomeworkNotFound = "Bu ödev artık bulunmuyor.";
const char* kHomeworkChanged = "Öğretmenin bu ödevi değiştirdi.";
const char* kHomeworkDate = "Bu ödev başka bir gün için verilmişti.";
const char* kTooLarge = "Gönderilen bilgi çok büyük.";
const char* kNotFound = "Aranan adres bulunamadı.";
const char* kMethod = "Bu adres bu istek türünü kabul etmiyor.";
const char* kOrigin = "Bu sayfanın sunucuya erişim izni yok.";
const char* kBusy = "Sunucu şu anda çok yoğun. Lütfen biraz sonra yeniden dene.";
const char* kInternal = "Sunucuda bir sorun oluştu. Lütfen biraz sonra yeniden dene.";
const char* kNoDocument = "Uygulama bu sunucuda yüklü değil.";
const char* kEncoding = "İstek bu sunucunun kabul etmediği bir biçimde gönderildi.";
const char* kLength = "İsteğin uzunluğu bildirilmedi.";
const char* kHeaders = "İsteğin başlık bilgileri çok büyük.";
const char* kTimeout = "İstek zamanında tamamlanmadı. Lütfen yeniden dene.";
const char* kQuota = "Sunucudaki kayıt alanın doldu; yeni çalışmaların bu cihazda saklanıyor. Öğretmenine haber ver.";
}  // namespace msg

void send_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

void send_error(httplib::Response& res, const ApiError& e) {
  json err = e.extra;
  err["message"] = e.message;
  err["code"] = e.code;
  send_json(res, e.status, {{"error", err}});
}

// PostgreSQL cannot hold a NUL character in text: a request carrying one anywhere is
// refused the same way on both backends, before anything is looked up or stored.
bool holds_nul(const json& v) {
  if (v.is_string()) return v.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it.key().find('\0') != std::string::npos || holds_nul(it.value())) return true;
    }
  }
  if (v.is_array()) {
    for (const json& x : v) if (holds_nul(x)) return true;
  }
  return false;
}

// Deeper nesting than any request of the app needs; it also keeps the recursive parts of
// the JSON library (writing a value out) far from the end of a thread's stack.
constexpr int kMaxJsonDepth = 64;
struct TooDeep {};

json parse_body(const httplib::Request& req) {
  json body;
  try {
    body = json::parse(req.body, [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxJsonDepth) throw TooDeep{};
      return true;
    }, false);
  } catch (const TooDeep&) {
    throw ApiError{400, "REQUEST_TOO_DEEP", msg::kBadRequest};
  }
  if (body.is_discarded()) throw ApiError{400, "REQUEST_INVALID_JSON", msg::kBadJson};
  if (!body.is_object()) throw ApiError{400, "REQUEST_INVALID", msg::kBadRequest};
  // Upload bundles are judged one by one (the client sets a refused bundle aside).
  for (auto it = body.begin(); it != body.end(); ++it) {
    if (it.key() != "sessions" && (it.key().find('\0') != std::string::npos || holds_nul(it.value()))) {
      throw ApiError{400, "REQUEST_INVALID", msg::kBadRequest};
    }
  }
  return body;
}

const std::string& string_field(const json& body, const char* key, ApiError error) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) throw error;
  return it->get_ref<const std::string&>();
}

bool origin_matches(const std::string& pattern, const std::string& origin) {
  if (pattern == origin || pattern == "*") return true;
  // "http://127.0.0.1:*" stands for that host on any port.
  if (pattern.size() > 2 && pattern.ends_with(":*")) {
    const std::string base = pattern.substr(0, pattern.size() - 1);
    if (origin.rfind(base, 0) != 0) return false;
    const std::string port = origin.substr(base.size());
    return !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
  }
  return false;
}

// Wrong PINs per address in a sliding window, so one machine cannot try many names.
// A guess takes its place in the window before its PIN is checked and gives it back only
// when the PIN was right, so parallel guesses see each other like the per-name count does.
class AddressLimiter {
 public:
  AddressLimiter(int limit, std::int64_t window_ms) : limit_(limit), window_(window_ms) {}
  // A place for one more guess, or nothing when the address has used up its window.
  std::optional<std::uint64_t> reserve(const std::string& addr, std::int64_t now) {
    std::lock_guard lock(mu_);
    if (fails_.size() > 100000) fails_.clear();  // bounded memory under a flood of addresses
    auto& q = fails_[addr];
    trim(q, now);
    if (static_cast<int>(q.size()) >= limit_) return std::nullopt;
    q.push_back({now, ++next_});
    return next_;
  }
  // The guess was right: it does not count against the address.
  void release(const std::string& addr, std::uint64_t id) {
    std::lock_guard lock(mu_);
    auto it = fails_.find(addr);
    if (it == fails_.end()) return;
    auto& q = it->second;
    for (auto e = q.begin(); e != q.end(); ++e) {
      if (e->second == id) {
        q.erase(e);
        break;
      }
    }
    if (q.empty()) fails_.erase(it);
  }

 private:
  void trim(std::deque<std::pair<std::int64_t, std::uint64_t>>& q, std::int64_t now) {
    while (!q.empty() && q.front().first <= now - window_) q.pop_front();
  }
  int limit_;
  std::int64_t window_;
  std::mutex mu_;
  std::uint64_t next_ = 0;
  std::unordered_map<std::string, std::deque<std::pair<std::int64_t, std::uint64_t>>> fails_;
};

// Sign-ins under way, per name key.
class InFlight {
 public:
  struct Entry {
    Entry(InFlight& f, const std::string& key) : flight(f), key(key) {
      std::lock_guard l(f.mu_);
      count = ++f.counts_[key];
    }
    ~Entry() {
      std::lock_guard l(flight.mu_);
      if (--flight.counts_[key] == 0) flight.counts_.erase(key);
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    InFlight& flight;
    std::string key;
    std::int64_t count = 0;  // this one included
  };

 private:
  std::mutex mu_;
  std::unordered_map<std::string, std::int64_t> counts_;
};

class Service {
 public:
  Service(const Config& config, Pool& pool)
      : config_(config),
        pool_(pool),
        limiter_(config.address_failures, config.lock_seconds * 1000LL),
        uploads_(std::max(2u, 2 * usable_cores()), kUploadNice) {
    load_document();
  }

  void install(httplib::Server& server);

 private:
  template <typename F>
  void api(const httplib::Request& req, httplib::Response& res, F&& handler) {
    try {
      json body = parse_body(req);
      auto db = pool_.acquire();
      try {
        Repo repo(*db);
        send_json(res, 200, handler(repo, body, req));
      } catch (const DbError&) {
        db.discard();
        throw;
      }
    } catch (const ApiError& e) {
      send_error(res, e);
    } catch (const DbError& e) {
      log_line(std::string("storage error: ") + e.what());
      send_error(res, e.busy ? ApiError{503, "SERVICE_BUSY", msg::kBusy} : ApiError{500, "SERVICE_ERROR", msg::kInternal});
    } catch (const std::exception& e) {
      log_line(std::string("error: ") + e.what());
      send_error(res, {500, "SERVICE_ERROR", msg::kInternal});
    }
  }

  json login(Repo& repo, const json& body, const httplib::Request& req);
  json sync(Repo& repo, const json& body);
  json homework(Repo& repo, const json& body);
  Grant authorize(Repo& repo, const json& body);

  std::string client_address(const httplib::Request& req) const;
  bool origin_allowed(const httplib::Request& req) const;
  void load_document();
  void serve_document(const httplib::Request& req, httplib::Response& res);
  void serve_picture(const httplib::Request& req, httplib::Response& res);

 public:
  static void log_line(const std::string& line) {
    static std::mutex mu;
    std::lock_guard lock(mu);
    std::cerr << line << std::endl;
  }

 private:
  const Config& config_;
  Pool& pool_;
  AddressLimiter limiter_;
  InFlight in_flight_;
  // Uploads are worked on by threads of their own at a lower priority, two per core (a
  // bound, so a class uploading at once cannot take every database connection), so a
  // sign-in is never starved of the cores by them; alone they still get every core.
  static constexpr int kUploadNice = 10;
  Workers uploads_;
  std::atomic<unsigned> failures_seen_{0};
  DocumentCache document_;
  std::vector<std::string> script_hashes_;
};

std::string Service::client_address(const httplib::Request& req) const {
  // Behind the reverse proxy every request comes from the proxy; only then is its
  // forwarded address believed.
  if (!config_.trusted_proxy.empty() && req.remote_addr == config_.trusted_proxy) {
    const std::string fwd = req.get_header_value("X-Forwarded-For");
    if (!fwd.empty()) {
      std::string last = fwd.substr(fwd.rfind(',') == std::string::npos ? 0 : fwd.rfind(',') + 1);
      while (!last.empty() && last.front() == ' ') last.erase(last.begin());
      if (!last.empty()) return last;
    }
  }
  return req.remote_addr;
}

bool Service::origin_allowed(const httplib::Request& req) const {
  const std::string origin = req.get_header_value("Origin");
  if (origin.empty()) return true;  // not a browser page: nothing to protect with CORS
  for (const std::string& p : config_.origins) if (origin_matches(p, origin)) return true;
  // The document this service serves itself calls back to the same host, when that host is
  // one of this service's names (else any name pointed at it would pass as its own).
  const std::string host = req.get_header_value("Host");
  return !host.empty() && is_own_host(config_, host) && (origin == "http://" + host || origin == "https://" + host);
}

json Service::login(Repo& repo, const json& body, const httplib::Request& req) {
  const std::string name = collapse_spaces(string_field(body, "studentName", {400, "LOGIN_NAME_INVALID", msg::kName}));
  if (utf8_length(name) < 2 || utf8_length(name) > 120) throw ApiError{400, "LOGIN_NAME_INVALID", msg::kName};
  const std::string& pin = string_field(body, "pin", {400, "LOGIN_PIN_INVALID", msg::kPin});
  if (!is_valid_pin(pin)) throw ApiError{400, "LOGIN_PIN_INVALID", msg::kPin};
  const std::string& device = string_field(body, "deviceId", {400, "DEVICE_ID_INVALID", msg::kDevice});
  if (device.size() < 8 || device.size() > 200) throw ApiError{400, "DEVICE_ID_INVALID", msg::kDevice};

  const std::int64_t now = now_ms();
  const std::string addr = client_address(req);
  const auto place = limiter_.reserve(addr, now);
  if (!place) throw ApiError{429, "LOGIN_ADDRESS_LOCKED", msg::kAddressLocked};
  // Only a wrong PIN keeps the place; every other way out of this sign-in gives it back.
  struct Release {
    AddressLimiter& limiter;
    const std::string& addr;
    std::uint64_t id;
    bool wrong_pin = false;
    ~Release() { if (!wrong_pin) limiter.release(addr, id); }
  } release{limiter_, addr, *place};

  const std::string key = name_key(name);
  const std::int64_t lock_ms = config_.lock_seconds * 1000LL;
  auto locked = [&](std::int64_t until) {
    const std::int64_t minutes = std::max<std::int64_t>(1, (until - now + 59999) / 60000);
    return ApiError{429, "LOGIN_LOCKED",
                    "Bu öğrenci için çok fazla hatalı şifre denendi. Lütfen " + std::to_string(minutes) +
                        " dakika sonra yeniden dene.",
                    {{"retryAfterSeconds", (until - now + 999) / 1000}}};
  };
  if (const std::int64_t until = repo.locked_until(key); until > now) throw locked(until);
  // A sign-in counts against its name from the moment it is let in, before its PIN is
  // checked, so parallel guesses see each other and cannot all pass a count taken before
  // any of them failed. Only a wrong PIN is written down.
  const InFlight::Entry entry(in_flight_, key);
  const std::int64_t attempts = repo.failures_within(key, now, lock_ms) + entry.count;
  if (attempts > config_.name_failures) {
    repo.lock_name(key, now + lock_ms);  // refused unheard: not a wrong PIN
    throw locked(now + lock_ms);
  }

  auto student = repo.student_by_name_key(key);
  const bool ok = student ? verify_pin(pin, student->pin_hash) : (verify_dummy(pin), false);
  if (!ok) {
    release.wrong_pin = true;
    const bool lock = attempts >= config_.name_failures;
    repo.record_failure(random_id("att_"), key, now, lock ? now + lock_ms : 0);
    // Guesses at made-up names leave rows behind; now and then the old ones go.
    if (failures_seen_.fetch_add(1) % 256 == 255) repo.prune_attempts(now, lock_ms);
    if (lock) throw locked(now + lock_ms);
    throw ApiError{401, "LOGIN_FAILED", msg::kLoginFailed};
  }
  const std::string token = base64url(random_bytes(32));
  repo.add_grant(sha256_hex(token), student->id, device, now, key);
  return {{"student", student->profile()},
          {"offlineGrant", token},
          {"cloudProgress", repo.cloud_progress(student->id)}};
}

Grant Service::authorize(Repo& repo, const json& body) {
  const std::string& device = string_field(body, "deviceId", {400, "DEVICE_ID_INVALID", msg::kDevice});
  auto it = body.find("offlineGrant");
  if (it == body.end() || !it->is_string() || it->get_ref<const std::string&>().empty() ||
      it->get_ref<const std::string&>().size() > 200) {
    throw ApiError{401, "GRANT_INVALID", msg::kGrantUnknown};
  }
  auto grant = repo.grant(sha256_hex(it->get<std::string>()));
  if (!grant) throw ApiError{401, "GRANT_INVALID", msg::kGrantUnknown};
  if (grant->revoked_at) throw ApiError{401, "GRANT_REVOKED", msg::kGrantRevoked};
  if (grant->device_id != device) throw ApiError{401, "GRANT_DEVICE_MISMATCH", msg::kGrantDevice};
  return *grant;
}

json Service::sync(Repo& repo, const json& body) {
  const Grant grant = authorize(repo, body);
  auto it = body.find("sessions");
  if (it == body.end() || !it->is_array()) throw ApiError{400, "REQUEST_INVALID", msg::kBadRequest};
  const json& sessions = *it;
  if (sessions.size() > kMaxBundlesPerRequest) throw ApiError{422, "SYNC_BATCH_TOO_LARGE", msg::kTooMany};
  std::vector<BundleIn> bundles;
  json keys = json::array();
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    auto p = holds_nul(sessions[i]) ? std::optional<BundleProblem>(BundleProblem{"", "yazılarında geçersiz bir karakter var"})
                                    : check_bundle(sessions[i]);
    if (p) {
      json extra = {{"bundleIndex", i}, {"field", p->field}};
      if (sessions[i].is_object() && sessions[i].contains("idempotencyKey") && sessions[i]["idempotencyKey"].is_string()) {
        extra["idempotencyKey"] = sessions[i]["idempotencyKey"];
      }
      std::string where = p->field.empty() ? "" : " (" + p->field + ")";
      throw ApiError{422, "SYNC_BUNDLE_INVALID",
                     std::to_string(i + 1) + ". çalışma kaydı kabul edilmedi: " + p->reason + where + ".", extra};
    }
    bundles.push_back(to_stored(sessions[i]));
    bundles.back().parsed = &sessions[i];
    if (std::find(seen.begin(), seen.end(), bundles.back().idempotency_key) == seen.end()) {
      seen.push_back(bundles.back().idempotency_key);
      keys.push_back(bundles.back().idempotency_key);
    }
  }
  const std::int64_t now = now_ms();
  Repo::StoreResult stored;
  try {
    if (!bundles.empty()) {
      stored = repo.store_bundles(grant.student_id, grant.device_id, bundles, now, config_.student_quota_mb * 1024LL * 1024LL);
    }
  } catch (const QuotaError&) {
    // A status the client retries later: the work stays queued on the device, nothing is lost.
    throw ApiError{507, "STORAGE_QUOTA_EXCEEDED", msg::kQuota};
  }
  return {{"accepted", keys.size()},
          {"created", stored.created},
          {"updated", stored.updated},
          {"idempotencyKeys", keys},
          {"serverReceivedAt", iso_time(now)}};
}

json Service::homework(Repo& repo, const json& body) {
  const Grant grant = authorize(repo, body);
  const std::int64_t now = now_ms();
  if (auto it = body.find("completion"); it != body.end() && !it->is_null()) {
    const json& c = *it;
    const ApiError bad{400, "HOMEWORK_COMPLETION_INVALID", msg::kBadRequest};
    if (!c.is_object()) throw bad;
    const std::string& id = string_field(c, "id", bad);
    auto rev = c.find("revision");
    if (rev == c.end() || !rev->is_number_integer()) throw bad;
    const std::string& code = string_field(c, "code", bad);
    const std::string& done = string_field(c, "completedAt", bad);
    const auto done_ms = parse_iso_time(done);
    if (!done_ms) throw bad;
    auto a = repo.assignment(id);
    if (!a || a->student_id != grant.student_id) throw ApiError{404, "HOMEWORK_NOT_FOUND", msg::kHomeworkNotFound};
    if (rev->get<std::int64_t>() != a->revision) throw ApiError{409, "HOMEWORK_CHANGED", msg::kHomeworkChanged};
    const bool listed = a->mode == "daily" ? code == "daily"
                                            : std::find(a->activities.begin(), a->activities.end(), json(code)) != a->activities.end();
    if (!listed) throw ApiError{409, "HOMEWORK_CHANGED", msg::kHomeworkChanged};
    if (istanbul_day(*done_ms) != a->due_date) throw ApiError{422, "HOMEWORK_DATE_MISMATCH", msg::kHomeworkDate};
    repo.record_completion(*a, code, done, grant.device_id, now);
  }
  json list = json::array();
  for (const Assignment& a : repo.assignments(grant.student_id, istanbul_day(now - kHomeworkDaysBack * 86400000LL))) {
    list.push_back(assignment_json(a));
  }
  return {{"assignments", list}, {"catalog", homework_catalog()}};
}

void Service::load_document() {
  if (config_.ui_document.empty()) return;
  std::ifstream in(config_.ui_document, std::ios::binary);
  if (!in) {
    log_line("warning: the interface document " + config_.ui_document + " cannot be read; / answers 404");
    return;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  for (std::string_view block : pack::inline_script_blocks(text)) {
    script_hashes_.push_back("sha256-" + pack::sha256_base64(block));
  }
  document_ = DocumentCache(text, assets::kStyleNoncePlaceholder);
}

void Service::serve_document(const httplib::Request& req, httplib::Response& res) {
  if (document_.empty()) return send_error(res, {404, "NOT_FOUND", msg::kNoDocument});
  const std::string nonce = assets::fresh_nonce();
  std::vector<std::string_view> hashes(script_hashes_.begin(), script_hashes_.end());
  // Same policy as inside the desktop window; the page talks only to this service.
  res.set_header("Content-Security-Policy", assets::build_csp({}, hashes, nonce));
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Vary", "Accept-Encoding");
  // Sent through a sized provider, which the HTTP library passes on as it is: it would
  // otherwise compress the whole document again on every load.
  const bool gzip = accepts_gzip(req.get_header_value("Accept-Encoding"));
  if (gzip) res.set_header("Content-Encoding", "gzip");
  auto body = std::make_shared<const std::string>(gzip ? document_.gzip(nonce) : document_.plain(nonce));
  res.set_content_provider(body->size(), "text/html; charset=utf-8",
                           [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, std::min(length, body->size() - offset));
                           });
}

void Service::serve_picture(const httplib::Request& req, httplib::Response& res) {
  const std::string rel = req.path.substr(std::string("/lx-assets/").size());
  if (config_.pictures.empty() || rel.empty() || rel.find("..") != std::string::npos || rel.find('\\') != std::string::npos ||
      rel.front() == '/') {
    return send_error(res, {404, "NOT_FOUND", msg::kNotFound});
  }
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(config_.pictures, ec);
  const fs::path file = fs::weakly_canonical(root / rel, ec);
  const std::string root_s = root.string() + "/";
  if (ec || file.string().rfind(root_s, 0) != 0 || !fs::is_regular_file(file, ec)) {
    return send_error(res, {404, "NOT_FOUND", msg::kNotFound});
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string ext = file.extension().string();
  const char* type = ext == ".webp" ? "image/webp" : ext == ".png" ? "image/png" : ext == ".svg" ? "image/svg+xml"
                     : ext == ".jpg" || ext == ".jpeg" ? "image/jpeg" : "application/octet-stream";
  res.set_header("Cache-Control", "public, max-age=3600");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(ss.str(), type);
}

thread_local std::int64_t t_request_start = 0;

// Control characters, the backslash and spaces as \xNN: one request, one log line of
// space-separated fields.
std::string log_escape(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c < 0x21 || c == 0x7f || c == '\\') {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string ascii_lower(std::string s) {
  for (char& c : s) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Bodies are taken only as sent, with a stated length or in chunks (which the connection
// layer counts as they arrive): a compressed body could inflate far past any limit, and a
// body without either runs until the client stops.
std::optional<ApiError> transport_refusal(const httplib::Request& req) {
  const std::string encoding = ascii_lower(req.get_header_value("Content-Encoding"));
  if (!encoding.empty() && encoding != "identity") return ApiError{415, "REQUEST_ENCODING_UNSUPPORTED", msg::kEncoding};
  const std::string transfer = ascii_lower(req.get_header_value("Transfer-Encoding"));
  const bool has_length = req.has_header("Content-Length");
  if (!transfer.empty() && (transfer != "chunked" || has_length)) return ApiError{400, "REQUEST_INVALID", msg::kBadRequest};
  const bool takes_body = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
  if (takes_body && transfer.empty() && !has_length) return ApiError{411, "REQUEST_LENGTH_REQUIRED", msg::kLength};
  return std::nullopt;
}

void Service::install(httplib::Server& server) {
  server.set_payload_max_length(kMaxBody);
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    t_request_start = now_ms();
    // The body has not been read yet: refuse what cannot be bounded as sent before any of
    // it is buffered, and close the connection since the unread body follows.
    if (auto refusal = transport_refusal(req)) {
      if (ConnectionState* c = current_connection()) c->close_after = true;
      res.set_header("Connection", "close");
      send_error(res, *refusal);
      return httplib::Server::HandlerResponse::Handled;
    }
    const std::string origin = req.get_header_value("Origin");
    if (!origin_allowed(req)) {
      send_error(res, {403, "ORIGIN_NOT_ALLOWED", msg::kOrigin});
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!origin.empty()) {
      res.set_header("Access-Control-Allow-Origin", origin);
      res.set_header("Vary", "Origin");
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Post("/v1/student/login", [this](const httplib::Request& req, httplib::Response& res) {
    // A student waits at the sign-in screen: its writes go ahead of queued uploads.
    InteractiveWork interactive;
    api(req, res, [this](Repo& repo, const json& body, const httplib::Request& r) { return login(repo, body, r); });
  });
  server.Post("/v1/student/sync", [this](const httplib::Request& req, httplib::Response& res) {
    uploads_.run([&] {
      api(req, res, [this](Repo& repo, const json& body, const httplib::Request&) { return sync(repo, body); });
    });
  });
  server.Post("/v1/student/homework", [this](const httplib::Request& req, httplib::Response& res) {
    api(req, res, [this](Repo& repo, const json& body, const httplib::Request&) { return homework(repo, body); });
  });
  const std::string doc_path = "/" + std::string(settings::kFrontendDocument);
  server.Get("/", [this](const httplib::Request& req, httplib::Response& res) { serve_document(req, res); });
  server.Get(doc_path, [this](const httplib::Request& req, httplib::Response& res) { serve_document(req, res); });
  server.Get(R"(/lx-assets/.+)", [this](const httplib::Request& req, httplib::Response& res) { serve_picture(req, res); });

  server.Options(R"(.*)", [](const httplib::Request& req, httplib::Response& res) {
    // The origin was checked before routing; here only the preflight's answer remains.
    if (!req.path.starts_with("/v1/")) return send_error(res, {404, "NOT_FOUND", msg::kNotFound});
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "POST");
    res.set_header("Access-Control-Allow-Headers", "Content-Type");
    res.set_header("Access-Control-Max-Age", "600");
  });

  // Known paths asked with the wrong method answer 405, everything else 404.
  auto fallback = [doc_path](const httplib::Request& req, httplib::Response& res) {
    static const std::vector<std::string> posts = {"/v1/student/login", "/v1/student/sync", "/v1/student/homework"};
    const bool is_post_path = std::find(posts.begin(), posts.end(), req.path) != posts.end();
    const bool is_get_path = req.path == "/" || req.path == doc_path || req.path.starts_with("/lx-assets/");
    if (is_post_path || is_get_path) {
      res.set_header("Allow", is_post_path ? "POST, OPTIONS" : "GET, HEAD");
      return send_error(res, {405, "METHOD_NOT_ALLOWED", msg::kMethod});
    }
    send_error(res, {404, "NOT_FOUND", msg::kNotFound});
  };
  server.Get(R"(.*)", fallback);
  server.Post(R"(.*)", fallback);
  server.Put(R"(.*)", fallback);
  server.Patch(R"(.*)", fallback);
  server.Delete(R"(.*)", fallback);

  // Errors raised by the HTTP layer itself (oversize body, bad request line) get the same shape.
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    // A request the connection layer cut short says why.
    if (const ConnectionState* c = current_connection(); c && c->trip != Trip::none) {
      res.set_header("Connection", "close");
      if (c->trip == Trip::head_too_large) send_error(res, {431, "REQUEST_HEADERS_TOO_LARGE", msg::kHeaders});
      else if (c->trip == Trip::body_too_large) send_error(res, {413, "REQUEST_TOO_LARGE", msg::kTooLarge});
      else send_error(res, {408, "REQUEST_TIMEOUT", msg::kTimeout});
      return httplib::Server::HandlerResponse::Handled;
    }
    static const std::vector<std::string> methods = {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "PATCH", "PRI"};
    const bool odd_method = !req.method.empty() && std::find(methods.begin(), methods.end(), req.method) == methods.end();
    if (res.status == 400 && odd_method) {
      // The request line was not taken apart, so the path is unknown: every method served.
      res.set_header("Allow", "GET, HEAD, POST, OPTIONS");
      send_error(res, {405, "METHOD_NOT_ALLOWED", msg::kMethod});
    }
    else if (res.status == 413) send_error(res, {413, "REQUEST_TOO_LARGE", msg::kTooLarge});
    else if (res.status == 404) send_error(res, {404, "NOT_FOUND", msg::kNotFound});
    else if (res.status >= 500) send_error(res, {res.status, "SERVICE_ERROR", msg::kInternal});
    else send_error(res, {res.status, "REQUEST_INVALID", msg::kBadRequest});
    return httplib::Server::HandlerResponse::Handled;
  }));
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    send_error(res, {500, "SERVICE_ERROR", msg::kInternal});
  });

  // One line per request: never a body, so no PIN or token reaches the log.
  server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    const std::int64_t took = t_request_start ? now_ms() - t_request_start : 0;
    // Fields the client chose are escaped, so a decoded %0a cannot start a line of its own.
    log_line(iso_time(now_ms()) + " " + log_escape(client_address(req)) + " " + log_escape(req.method) + " " +
             log_escape(req.path) + " " + std::to_string(res.status) + " " + std::to_string(took) + "ms");
  });
}

GuardedServer* g_server = nullptr;

extern "C" void on_signal(int) {
  if (g_server) g_server->stop();
}

}  // namespace

std::unique_ptr<Pool> open_pool(const Config& config, std::size_t size) {
  Pool::Factory factory;
  if (!config.postgres.empty()) {
    const std::string url = config.postgres;
    factory = [url] { return open_postgres(url); };
  } else {
    const fs::path path = config.sqlite_path;
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    const std::string p = path.string();
    factory = [p] { return open_sqlite(p); };
  }
  auto pool = std::make_unique<Pool>(factory, size);
  {
    auto db = pool->acquire();
    Repo(*db).migrate();
    TeacherStore(*db).migrate();
  }
  return pool;
}

int serve(const Config& config) {
  const unsigned cores = usable_cores();
  // A connection holds its thread while it is kept alive, so there are more threads than
  // cores; the work itself is short (sign-in hashes are limited to one per core).
  const std::size_t threads = config.threads > 0 ? static_cast<std::size_t>(config.threads) : std::max(16u, cores * 4);
  std::unique_ptr<Pool> pool = open_pool(config, threads);

  if (!config.demo_name.empty() || !config.demo_pin.empty()) {
    if (config.demo_name.empty() || !is_valid_pin(config.demo_pin)) {
      std::cerr << "demo seed: OKUROVA_DEMO_NAME and a 4 to 6 digit OKUROVA_DEMO_PIN are both needed\n";
      return 2;
    }
    auto db = pool->acquire();
    Repo repo(*db);
    const std::string key = name_key(config.demo_name);
    if (auto found = repo.student_by_name_key(key)) {
      // The run command may pick a new demo PIN each time; devices already signed in keep
      // their grant, only a new sign-in needs the new PIN.
      if (!verify_pin(config.demo_pin, found->pin_hash)) repo.set_pin(found->id, hash_pin(config.demo_pin), now_ms(), false);
    } else {
      Student s;
      s.id = random_id("stu_");
      s.full_name = collapse_spaces(config.demo_name);
      s.grade_band = "6-7";
      s.grade_level = 6;
      s.pin_hash = hash_pin(config.demo_pin);
      repo.add_student(s, now_ms());
    }
    std::cout << "Deneme öğrencisi: " << collapse_spaces(config.demo_name) << " · şifre " << config.demo_pin << std::endl;
  }

  TransportLimits limits;
  limits.body_bytes = kMaxBody + 64 * 1024;  // chunk framing on top of the largest body
  limits.first_byte_ms = limits.head_ms = config.request_seconds * 1000;
  limits.body_ms = config.request_seconds * 3000;
  limits.write_ms = config.request_seconds * 1000;
  limits.connections_per_address = config.connections_per_address;
  limits.unlimited_address = config.trusted_proxy;
  GuardedServer server(limits);
  // One thread per open connection, each bounded in time by the connection layer; the
  // request work itself waits for one of the `threads` database connections.
  const std::size_t connection_threads = std::max<std::size_t>(threads, static_cast<std::size_t>(config.connections));
  // httplib takes ownership of the queue it is handed.
  server.new_task_queue = [connection_threads] { return new httplib::ThreadPool(connection_threads); };
  // Only for the Keep-Alive header the library writes; the connection layer enforces them.
  server.set_keep_alive_timeout(limits.keep_alive_ms / 1000);
  server.set_keep_alive_max_count(static_cast<std::size_t>(limits.requests_per_connection));
  // The console's routes go first: the student service ends with its catch-all answers.
  TeacherConsole teacher(config, *pool);
  teacher.install(server);
  Service service(config, *pool);
  service.install(server);

  int port = config.port;
  if (port == 0) {
    port = server.bind_to_any_port(config.address);
  } else if (!server.bind_to_port(config.address, port)) {
    port = -1;
  }
  if (port >= 0) server.raise_backlog(1024);
  if (port < 0) {
    std::cerr << "cannot listen on " << config.address << ":" << config.port << "\n";
    return 1;
  }
  if (!config.port_file.empty()) {
    const std::string tmp = config.port_file + ".tmp";
    { std::ofstream(tmp) << port << "\n"; }
    fs::rename(tmp, config.port_file);
  }
  std::cout << "okurova-service listening on http://" << config.address << ":" << port << " ("
            << (config.postgres.empty() ? "SQLite " + config.sqlite_path : std::string("PostgreSQL")) << ")" << std::endl;
  g_server = &server;
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  const bool ok = server.listen_after_bind();
  g_server = nullptr;
  return ok ? 0 : 1;
}

}  // namespace okurova::service
