#pragma once
// The connection layer under the HTTP routes: every byte a client sends is counted and
// timed here, before the HTTP library buffers it, so no client can make the service hold
// more than a bounded request or keep a thread for longer than a bounded time.
#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace okurova::service {

struct TransportLimits {
  std::size_t head_bytes = 32 * 1024;        // request line and every header line together
  std::size_t body_bytes = 2 * 1024 * 1024;  // as sent, chunk framing included
  int first_byte_ms = 10000;                 // a new connection must start its request by then
  int keep_alive_ms = 2000;                  // idle time allowed between two requests
  int head_ms = 10000;                       // from the first byte to the end of the headers
  int body_ms = 30000;                       // from the end of the headers to the end of the body
  int write_ms = 10000;                      // for each part of an answer the client must take
  int requests_per_connection = 100;
  int connections_per_address = 32;
  std::string unlimited_address;             // the trusted reverse proxy carries every client
};

// Why a request was cut short; the error answer names it.
enum class Trip { none, head_too_large, body_too_large, timed_out };

// What the route handlers may ask about the connection they run on (same thread).
struct ConnectionState {
  Trip trip = Trip::none;
  bool close_after = false;  // set by a handler that answers before reading the body
};
// The state of the connection this thread serves, or null outside a request.
ConnectionState* current_connection();

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(TransportLimits limits) : limits_(limits) {}
  // Raises the listen backlog after a bind (the library's own is a handful).
  void raise_backlog(int backlog);

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool enter(const std::string& address);
  void leave(const std::string& address);

  TransportLimits limits_;
  std::mutex mu_;
  std::unordered_map<std::string, int> open_;  // open connections per peer address
};

}  // namespace okurova::service
