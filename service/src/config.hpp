#pragma once
#include <string>
#include <vector>

namespace okurova::service {

// Every setting comes from a flag or, when the flag is absent, an environment variable;
// nothing secret is ever taken from the command line.
struct Config {
  std::string address = "127.0.0.1";                 // --address, OKUROVA_SERVICE_ADDRESS
  int port = 3300;                                    // --port, OKUROVA_SERVICE_PORT (0: any free port)
  std::string port_file;                              // --port-file: the bound port is written there
  std::string sqlite_path;                            // --sqlite, OKUROVA_SERVICE_SQLITE
  std::string postgres;                               // OKUROVA_SERVICE_POSTGRES (may hold a password)
  std::vector<std::string> origins;                   // --allow-origins, OKUROVA_SERVICE_ORIGINS (comma list)
  std::vector<std::string> host_names;                // --host-names, OKUROVA_SERVICE_HOST_NAMES (comma list)
  std::string ui_document;                            // --ui-document, OKUROVA_SERVICE_UI_DOCUMENT
  std::string pictures;                               // --pictures, OKUROVA_SERVICE_PICTURES
  std::string demo_name;                              // --demo-name, OKUROVA_DEMO_NAME
  std::string demo_pin;                               // OKUROVA_DEMO_PIN only
  int lock_seconds = 900;                             // --lock-seconds, OKUROVA_SERVICE_LOCK_SECONDS
  int name_failures = 5;                              // wrong PINs per name before the lock
  int address_failures = 100;                         // --address-failures, OKUROVA_SERVICE_ADDRESS_FAILURES
  std::string trusted_proxy;                          // --trusted-proxy, OKUROVA_SERVICE_TRUSTED_PROXY
  int threads = 0;                                    // --threads, OKUROVA_SERVICE_THREADS (0: by cores)
  int connections = 256;                              // --connections, OKUROVA_SERVICE_CONNECTIONS
  int connections_per_address = 32;                   // --connections-per-address, OKUROVA_SERVICE_CONNECTIONS_PER_ADDRESS
  int student_quota_mb = 64;                          // --student-quota-mb, OKUROVA_SERVICE_STUDENT_QUOTA_MB (0: none)
  int request_seconds = 10;                           // --request-seconds, OKUROVA_SERVICE_REQUEST_SECONDS
  std::string teacher_document;                       // --teacher-document, OKUROVA_SERVICE_TEACHER_DOCUMENT
  int teacher_session_seconds = 7200;                 // --teacher-session-seconds: idle time before a teacher signs in again
};

// Reads the settings; flags are consumed from args, what is left is returned in args.
// Throws std::invalid_argument with a readable message for a bad value.
Config read_config(std::vector<std::string>& args);

// The allow-list used when none is set: the desktop host's own origin and pages on loopback.
// A list that is set adds to the desktop origin, which is always allowed.
std::vector<std::string> default_origins();

// Whether a request's Host header names this service: a configured name, the listen
// address, or a loopback name, on any port.
bool is_own_host(const Config& config, const std::string& host_header);

}  // namespace okurova::service
