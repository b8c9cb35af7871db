/*
 * Builds the service configuration from flags, environment variables and defaults, and decides
 * which Host headers name this service. read_config takes its own flags out of args and resolves
 * settings one by one, with a flag ahead of its variable, throwing std::invalid_argument for bad
 * numbers or conflicting choices. is_own_host then compares a header with the address and
 * host_names of that Config, after both sides are put in lower case.
 */
#include "config.hpp"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "settings/data_dir.hpp"
#include "settings/settings.hpp"

namespace okurova::service {
namespace {

// An unset variable and an empty one both give an empty string, which read_config treats as not
// given.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Both bounds are allowed and the whole text must be used: "80x" stops after 2 of 3 characters and
// is refused. Overflow makes stoi throw, which ends in the same message.
int to_int(const std::string& s, const char* what, int lo, int hi) {
  try {
    std::size_t used = 0;
    const int v = std::stoi(s, &used);
    if (used == s.size() && v >= lo && v <= hi) return v;
  } catch (...) {
  }
  throw std::invalid_argument(std::string(what) + " must be a number from " + std::to_string(lo) + " to " + std::to_string(hi));
}

// Trims spaces and drops empty items, so "a, ,b" gives a and b, and an empty text gives an empty
// list.
std::vector<std::string> split_list(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find(',', start);
    if (end == std::string::npos) end = s.size();
    std::string item = s.substr(start, end - start);
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (!item.empty()) out.push_back(item);
    start = end + 1;
  }
  return out;
}

}  // namespace

std::vector<std::string> default_origins() {
  return {std::string(settings::kOrigin), "http://127.0.0.1:*", "http://localhost:*", "http://[::1]:*"};
}

namespace {
std::string lower_ascii(std::string s) {
  // Changes only A to Z, whatever the locale; bytes of UTF-8 letters pass through untouched.
  for (char& ch : s) if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

// The name part of a Host header: "[::1]:3300" gives "[::1]", "Sonuc.Example:443" gives "sonuc.example".
std::string host_name_of(const std::string& host) {
  std::string h = lower_ascii(host);
  // An IPv6 address has colons of its own, so a bracketed one is cut at the bracket and not at the
  // port colon. Without a closing bracket the result is empty, which is_own_host refuses.
  if (!h.empty() && h.front() == '[') {
    const auto close = h.find(']');
    return close == std::string::npos ? std::string() : h.substr(0, close + 1);
  }
  const auto colon = h.find(':');
  if (colon != std::string::npos && h.find(':', colon + 1) != std::string::npos) return "";  // bare IPv6: malformed
  return colon == std::string::npos ? h : h.substr(0, colon);
}
}  // namespace

bool is_own_host(const Config& config, const std::string& host_header) {
  const std::string name = host_name_of(host_header);
  if (name.empty()) return false;
  if (name == "127.0.0.1" || name == "localhost" || name == "[::1]") return true;
  if (name == lower_ascii(config.address) && config.address != "0.0.0.0" && config.address != "::") return true;
  // An IPv6 address is configured without brackets but arrives with them: address fd00::1 matches
  // the header "[fd00::1]:3300".
  if ("[" + lower_ascii(config.address) + "]" == name && config.address != "::") return true;
  // Listed names are reduced the same way as the header, so a port written in the list is ignored.
  for (const std::string& n : config.host_names) if (host_name_of(n) == name) return true;
  return false;
}

Config read_config(std::vector<std::string>& args) {
  Config c;
  std::vector<std::pair<std::string, std::string>> flags;
  std::vector<std::string> rest;
  static const std::vector<std::string> known = {"--address", "--port", "--port-file", "--sqlite", "--allow-origins",
                                                 "--ui-document", "--pictures", "--demo-name", "--lock-seconds",
                                                 "--address-failures", "--trusted-proxy", "--threads", "--connections",
                                                 "--connections-per-address", "--request-seconds", "--host-names", "--student-quota-mb",
                                                 "--teacher-document", "--teacher-session-seconds"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Process arguments can usually be listed by other local users, so the database setting and
    // demo PIN are read from the environment alone.
    if (a == "--postgres" || a == "--demo-pin" || a == "--pin") {
      throw std::invalid_argument(a + " is not taken from the command line; set it in the environment (see README)");
    }
    bool is_known = false;
    for (const auto& k : known) {
      if (a == k) {
        if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
        // Advancing i consumes the value, so it is neither tested as a flag nor left in rest.
        flags.emplace_back(a, args[++i]);
        is_known = true;
        break;
      }
      // The equals sign is part of the comparison, so "--port-file=x" is not taken for --port.
      if (a.rfind(k + "=", 0) == 0) {
        flags.emplace_back(k, a.substr(k.size() + 1));
        is_known = true;
        break;
      }
    }
    if (!is_known) rest.push_back(a);
  }
  // Words not recognised stay in args in their order, for the caller to deal with.
  args = rest;
  auto get = [&](const char* flag, const char* var) {
    // Searching from the end lets the last repeat win: "--port 80 --port 81" gives 81. A flag
    // given as "--address=" returns empty without consulting the variable, so the default stays.
    for (auto it = flags.rbegin(); it != flags.rend(); ++it) if (it->first == flag) return it->second;
    return env(var);
  };

  if (auto v = get("--address", "OKUROVA_SERVICE_ADDRESS"); !v.empty()) c.address = v;
  if (auto v = get("--port", "OKUROVA_SERVICE_PORT"); !v.empty()) c.port = to_int(v, "port", 0, 65535);
  c.port_file = get("--port-file", "OKUROVA_SERVICE_PORT_FILE");
  c.sqlite_path = get("--sqlite", "OKUROVA_SERVICE_SQLITE");
  c.postgres = env("OKUROVA_SERVICE_POSTGRES");
  // Checked before the default path is filled in below; otherwise choosing PostgreSQL alone would
  // look like a conflict.
  if (!c.postgres.empty() && !c.sqlite_path.empty()) throw std::invalid_argument("choose either SQLite or PostgreSQL, not both");
  if (c.postgres.empty() && c.sqlite_path.empty()) c.sqlite_path = (settings::local_data_folder() / "results.sqlite").string();
  const std::string origins = get("--allow-origins", "OKUROVA_SERVICE_ORIGINS");
  // A given list replaces the defaults instead of extending them.
  c.origins = origins.empty() ? default_origins() : split_list(origins);
  // The desktop program cannot change its origin; a list for a proxied page must not lock it out.
  if (std::find(c.origins.begin(), c.origins.end(), settings::kOrigin) == c.origins.end()) {
    c.origins.insert(c.origins.begin(), std::string(settings::kOrigin));
  }
  c.host_names = split_list(get("--host-names", "OKUROVA_SERVICE_HOST_NAMES"));
  c.ui_document = get("--ui-document", "OKUROVA_SERVICE_UI_DOCUMENT");
  c.pictures = get("--pictures", "OKUROVA_SERVICE_PICTURES");
  c.demo_name = get("--demo-name", "OKUROVA_DEMO_NAME");
  c.demo_pin = env("OKUROVA_DEMO_PIN");
  if (auto v = get("--lock-seconds", "OKUROVA_SERVICE_LOCK_SECONDS"); !v.empty()) c.lock_seconds = to_int(v, "lock seconds", 1, 86400);
  if (auto v = get("--address-failures", "OKUROVA_SERVICE_ADDRESS_FAILURES"); !v.empty()) c.address_failures = to_int(v, "address failures", 1, 100000);
  c.trusted_proxy = get("--trusted-proxy", "OKUROVA_SERVICE_TRUSTED_PROXY");
  if (auto v = get("--threads", "OKUROVA_SERVICE_THREADS"); !v.empty()) c.threads = to_int(v, "threads", 1, 1024);
  if (auto v = get("--connections", "OKUROVA_SERVICE_CONNECTIONS"); !v.empty()) c.connections = to_int(v, "connections", 4, 4096);
  if (auto v = get("--connections-per-address", "OKUROVA_SERVICE_CONNECTIONS_PER_ADDRESS"); !v.empty()) {
    c.connections_per_address = to_int(v, "connections per address", 1, 4096);
  }
  if (auto v = get("--student-quota-mb", "OKUROVA_SERVICE_STUDENT_QUOTA_MB"); !v.empty()) {
    c.student_quota_mb = to_int(v, "student quota (MB)", 0, 1000000);
  }
  if (auto v = get("--request-seconds", "OKUROVA_SERVICE_REQUEST_SECONDS"); !v.empty()) c.request_seconds = to_int(v, "request seconds", 1, 600);
  c.teacher_document = get("--teacher-document", "OKUROVA_SERVICE_TEACHER_DOCUMENT");
  if (auto v = get("--teacher-session-seconds", "OKUROVA_SERVICE_TEACHER_SESSION_SECONDS"); !v.empty()) {
    c.teacher_session_seconds = to_int(v, "teacher session seconds", 1, 86400);
  }
  return c;
}

}  // namespace okurova::service
