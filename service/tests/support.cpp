/*
 * Gives tests a disposable PostgreSQL server, the service as a child process, and two ways to talk
 * to it: httplib calls and a raw socket. State passes through folders: the cluster and the service
 * each have a file named port in theirs, so the two need separate folders. Requests make sense
 * only once running() is true, since port() is -1 until the service has reported its port. Child
 * output goes to files, which are read back for results and error text.
 */
#include "support.hpp"

#include <fcntl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace okurova::test {
namespace {

const char* kPgBin = "/usr/lib/postgresql/15/bin";

// A file that cannot be opened reads as an empty string, so an error message built from a log
// still works when the log was never created.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Single-quotes a word for the shell. A quote inside closes the string, adds an escaped quote and
// reopens it: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Commands of the cluster run as `postgres` when we are root.
int as_postgres(const std::string& command) {
  // Redirections at the end of the command belong to the outer shell, so the log files named there
  // are opened with the caller's rights, not those of postgres.
  const std::string full = geteuid() == 0 ? "runuser -u postgres -- " + command : command;
  return std::system(full.c_str());
}

// Binding to port 0 makes the kernel pick an unused port, which getsockname then reads back.
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

std::vector<std::string> merged_env(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    const auto eq = kv.find('=');
    if (eq == std::string::npos) continue;
    const std::string k = kv.substr(0, eq);
    // Settings of the calling shell must not leak into a test's service.
    if (k.rfind("OKUROVA_SERVICE_", 0) == 0 || k.rfind("OKUROVA_DEMO_", 0) == 0) continue;
    all[k] = kv.substr(eq + 1);
  }
  // Applied after the filter above, so a test can set the very variables that are dropped from the
  // shell, and its values win over inherited ones.
  for (const auto& [k, v] : extra) all[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : all) out.push_back(k + "=" + v);
  return out;
}

// Returns the child's pid, or -1 if it could not be started. The caller has to reap the child with
// waitpid.
int spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, const fs::path* in,
          const fs::path& out, const fs::path& err) {
  std::vector<std::string> argv_s = {OKUROVA_SERVICE_BINARY};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  // argv and envp hold bare pointers into argv_s and env_s, so neither list may change or go away
  // before posix_spawn returns.
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = merged_env(env);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Without an input file the child reads end-of-file at once instead of sharing the test's
  // terminal.
  posix_spawn_file_actions_addopen(&fa, 0, in ? in->c_str() : "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp overwrites the XXXXXX in place, hence a writable string rather than a literal.
  std::string tmpl = (fs::temp_directory_path() / "okurova-test-XXXXXX").string();
  path = mkdtemp(tmpl.data());
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path, ec);
}

bool PgCluster::start(const fs::path& dir, std::string& error) {
  // Ends a server left over from an earlier run and deletes the whole folder, because initdb
  // refuses a data folder that is not empty. Keep nothing else in dir.
  stop(dir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::permissions(dir, fs::perms::owner_all, ec);
  // The folder was just made by root with access for its owner only, so postgres could not create
  // its data or socket there without this change of owner.
  if (geteuid() == 0) {
    const passwd* pw = getpwnam("postgres");
    if (!pw) { error = "no postgres system user (is the postgresql package installed?)"; return false; }
    if (chown(dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) { error = "cannot hand " + dir.string() + " to postgres"; return false; }
  }
  const std::string data = (dir / "data").string();
  if (as_postgres(std::string(kPgBin) + "/initdb -D " + quote(data) + " -A trust -U okurova -E UTF8 --locale=C --no-sync > " +
                  quote((dir / "initdb.log").string()) + " 2>&1") != 0) {
    error = "initdb failed: " + read_all(dir / "initdb.log");
    return false;
  }
  const int port = free_port();
  // The Unix socket goes into dir instead of the system-wide folder. Durability is switched off
  // for speed, which is acceptable only because the data is thrown away.
  const std::string opts = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port) + " -k " + dir.string() +
                           " -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300";
  if (as_postgres(std::string(kPgBin) + "/pg_ctl -D " + quote(data) + " -o " + quote(opts) + " -l " +
                  quote((dir / "server.log").string()) + " -w -t 30 start > /dev/null") != 0) {
    error = "pg_ctl start failed: " + read_all(dir / "server.log");
    return false;
  }
  // Written only after pg_ctl -w has reported a started server, so a readable port means that
  // startup succeeded.
  std::ofstream(dir / "port") << port << "\n";
  return true;
}

// Needs nothing but the folder, so a different process than the one that called start can stop the
// cluster. The server must go first: pg_ctl finds it through postmaster.pid, which remove_all
// deletes. Immediate mode skips the clean shutdown, as the data is deleted anyway.
void PgCluster::stop(const fs::path& dir) {
  std::error_code ec;
  if (fs::exists(dir / "data" / "postmaster.pid", ec)) {
    as_postgres(std::string(kPgBin) + "/pg_ctl -D " + quote((dir / "data").string()) + " -m immediate -w stop > /dev/null 2>&1");
  }
  fs::remove_all(dir, ec);
}

std::optional<int> PgCluster::port(const fs::path& dir) {
  std::ifstream in(dir / "port");
  int p = 0;
  if (in >> p && p > 0) return p;
  return std::nullopt;
}

// Files instead of pipes mean that a child with much output cannot block on a full pipe while
// waitpid waits. There is no time limit, so the arguments must make the service exit by itself.
RunResult run_service_binary(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                             const std::string& stdin_text) {
  TempDir t;
  const fs::path in = t.path / "in", out = t.path / "out", err = t.path / "err";
  std::ofstream(in) << stdin_text;
  RunResult r;
  const int pid = spawn(args, env, &in, out, err);
  if (pid < 0) return r;
  int status = 0;
  waitpid(pid, &status, 0);
  // Real exit codes are 0 to 255; -1 stands for death by a signal, and also for a failed start.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_all(out);
  r.err = read_all(err);
  return r;
}

// Reports failure through state, not exceptions. A failed start or early exit leaves pid_ and
// port_ at -1; a timeout leaves port_ at -1 but keeps pid_, so the destructor still ends the
// child.
ServiceProcess::ServiceProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                               const fs::path& work) {
  const fs::path port_file = work / "port";
  err_file_ = work / "service.err";
  std::error_code ec;
  fs::remove(port_file, ec);  // a restart in the same folder must not read the last run's port
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--address", "127.0.0.1", "--port", "0", "--port-file", port_file.string(), "--threads", "6"});
  pid_ = spawn(all, env, nullptr, work / "service.out", err_file_);
  if (pid_ < 0) return;
  for (int i = 0; i < 300; ++i) {  // up to 15 s for the schema and the first bind
    std::ifstream f(port_file);
    int p = 0;
    if (f >> p && p > 0) { port_ = p; return; }
    int status = 0;
    // This call reaps the child, so its pid may be reused; clearing pid_ stops the destructor from
    // signalling a stranger.
    if (waitpid(pid_, &status, WNOHANG) == pid_) { pid_ = -1; return; }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

ServiceProcess::~ServiceProcess() {
  // Also guards kill, where a pid of -1 would address every process the user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Allows 100 × 20 ms, about 2 s, for an orderly exit before SIGKILL; the last waitpid leaves no
  // zombie.
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::string ServiceProcess::log() const { return read_all(err_file_); }

namespace {
// Status 0 means no HTTP answer arrived. A body that is not JSON gives a discarded json value
// instead of an exception, and raw keeps the text.
Reply to_reply(const httplib::Result& r) {
  Reply out;
  if (!r) return out;
  out.status = r->status;
  out.raw = r->body;
  out.headers = r->headers;
  out.body = json::parse(r->body, nullptr, false);
  return out;
}
}  // namespace

Reply post(int port, const std::string& path, const std::string& body, const httplib::Headers& headers) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(30, 0);
  return to_reply(c.Post(path.c_str(), headers, body, "application/json"));
}

Reply request(int port, const std::string& method, const std::string& path, const httplib::Headers& headers) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(30, 0);
  // Filled in by hand so that the method can be any string; no body is sent.
  httplib::Request req;
  req.method = method;
  req.path = path;
  req.headers = headers;
  return to_reply(c.send(req));
}

RawClient::RawClient(int port, const std::string& from) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding before connecting fixes the source address the service sees; local port 0 leaves the
  // port to the kernel. On failure fd_ becomes -1 and connected() is false.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawClient::~RawClient() {
  if (fd_ >= 0) close(fd_);
}

bool RawClient::send(const std::string& bytes, int timeout_ms) {
  std::size_t done = 0;
  while (fd_ >= 0 && done < bytes.size()) {
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, timeout_ms) <= 0 || (p.revents & (POLLERR | POLLHUP))) return false;
    // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error instead of a SIGPIPE that would kill the test.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return fd_ >= 0;
}

// Looks in pending_ before reading, since one recv may bring several answers; the surplus stays
// there for the next call. On timeout or close the status is 0 and partial bytes are kept.
Reply RawClient::reply(int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  Reply r;
  for (;;) {
    const auto end = pending_.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::size_t length = 0;
      std::string lower = pending_.substr(0, end);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The leading line break keeps names that merely end in content-length from matching; 17 is
      // the length of the search text. Without this header the answer counts as having no body.
      if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) length = std::stoul(lower.substr(at + 17));
      // With end at 40 and a length of 10, the answer is whole at 54 bytes: head, four bytes of
      // blank line, body.
      if (pending_.size() >= end + 4 + length) {
        // In "HTTP/1.1 200 OK" the code starts at index 9.
        r.status = std::atoi(pending_.substr(9, 3).c_str());
        std::size_t line = pending_.find("\r\n") + 2;
        while (line < end) {
          const std::size_t next = pending_.find("\r\n", line);
          const std::string h = pending_.substr(line, next - line);
          if (const auto colon = h.find(':'); colon != std::string::npos) {
            r.headers.emplace(h.substr(0, colon), h.substr(h.find_first_not_of(' ', colon + 1)));
          }
          line = next + 2;
        }
        r.raw = pending_.substr(end + 4, length);
        r.body = json::parse(r.raw, nullptr, false);
        pending_.erase(0, end + 4 + length);
        return r;
      }
    }
    // Recomputed on each round, so an answer trickling in cannot stretch the total wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (fd_ < 0 || left <= 0) return r;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return r;
    char buf[8192];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return r;
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

// Bytes that arrive while waiting go to pending_, so reply can still return an answer sent before
// the close. A read error such as a reset counts as closed, and so does a client that never
// connected.
bool RawClient::closed_within(int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (fd_ < 0) return true;
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[8192];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return true;
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace okurova::test
