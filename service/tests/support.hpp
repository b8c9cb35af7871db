#pragma once
// Test support: a throw-away PostgreSQL cluster, the service binary as a child process,
// and a small JSON client.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace okurova::test {

using nlohmann::json;
namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// One cluster on loopback; the data folder belongs to the `postgres` user when running
// as root, since initdb and postgres refuse root.
struct PgCluster {
  static bool start(const fs::path& dir, std::string& error);
  static void stop(const fs::path& dir);
  static std::optional<int> port(const fs::path& dir);
};

struct RunResult {
  int exit_code = -1;
  std::string out, err;
};

// Runs the service binary to the end with the given stdin text.
RunResult run_service_binary(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                             const std::string& stdin_text = "");

class ServiceProcess {
 public:
  ServiceProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, const fs::path& work);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;
  int port() const { return port_; }
  int pid() const { return pid_; }
  bool running() const { return port_ > 0; }
  std::string log() const;  // what the service wrote to stderr

 private:
  int pid_ = -1, port_ = -1;
  fs::path err_file_;
};

struct Reply {
  int status = 0;
  json body;
  httplib::Headers headers;
  std::string raw;
  std::string header(const std::string& k) const {
    auto it = headers.find(k);
    return it == headers.end() ? "" : it->second;
  }
};

Reply post(int port, const std::string& path, const std::string& body, const httplib::Headers& headers = {});
inline Reply post(int port, const std::string& path, const json& body) { return post(port, path, body.dump()); }
Reply request(int port, const std::string& method, const std::string& path, const httplib::Headers& headers = {});

// A client at the socket level, for requests no well-behaved HTTP client would send.
// It connects from `from`, any address of the loopback network (127.0.0.0/8), so a test can
// play several machines at once.
class RawClient {
 public:
  explicit RawClient(int port, const std::string& from = "127.0.0.1");
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  bool connected() const { return fd_ >= 0; }
  // False once the service has closed its side or stopped reading for timeout_ms.
  bool send(const std::string& bytes, int timeout_ms = 5000);
  // One answer: status and body once a whole answer has arrived; 0 if none came in time.
  Reply reply(int timeout_ms);
  // True when the service closes the connection within timeout_ms.
  bool closed_within(int timeout_ms);

 private:
  int fd_ = -1;
  std::string pending_;
};

}  // namespace okurova::test
