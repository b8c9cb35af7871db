/*
 * Serves HTTP connections for the library under limits on time, size and number per address. For
 * each accepted socket, process_and_close_socket counts the address, then wraps the socket in a
 * stream and lets the library handle one request after another through it. The stream moves from
 * waiting to head to body, with a deadline for each, and notes a broken limit in the
 * ConnectionState shared with the loop, which then ends the connection. The same state can be
 * reached through current_connection() on the serving thread while the connection lasts.
 */
#include "transport.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace okurova::service {
namespace {

// Points at a local of process_and_close_socket, so it is valid only during that function's
// request loop and is null otherwise.
thread_local ConnectionState* t_connection = nullptr;

using Clock = std::chrono::steady_clock;

// The numeric flags avoid a name lookup. On failure the result is empty and port is left as it
// was.
std::string numeric_address(const sockaddr_storage& addr, socklen_t len, int* port) {
  char host[NI_MAXHOST] = {0}, serv[NI_MAXSERV] = {0};
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return {};
  }
  if (port) *port = std::atoi(serv);
  return host;
}

// One client connection. Reads are buffered here (the library asks for single bytes while
// it reads the head) and every byte handed up is charged to the current request.
class GuardedStream final : public httplib::Stream {
 public:
  GuardedStream(int sock, const TransportLimits& limits, ConnectionState& state)
      : sock_(sock), limits_(limits), state_(state) {}

  // Starts the next request: its first byte must arrive within wait_ms.
  void begin_request(int wait_ms) {
    // The buffer positions are left alone on purpose: a client may send its next request early,
    // and those bytes may already be waiting in buf_.
    phase_ = Phase::waiting;
    deadline_ = Clock::now() + std::chrono::milliseconds(wait_ms);
    head_seen_ = body_seen_ = 0;
    crlf_run_ = 0;
    state_.trip = Trip::none;
    state_.close_after = false;
  }

  // True when the client has sent the start of another request in time.
  bool wait_for_request() { return fill(); }

  // Buffered bytes count as readable even when the socket itself has nothing new.
  bool is_readable() const override { return pos_ < len_ || wait(POLLIN, deadline_); }
  bool is_writable() const override {
    return wait(POLLOUT, Clock::now() + std::chrono::milliseconds(limits_.write_ms));
  }

  // Returns -1 once a limit has tripped, and keeps doing so until begin_request; 0 means the
  // client ended the connection or recv failed.
  ssize_t read(char* ptr, std::size_t size) override {
    if (state_.trip != Trip::none) return -1;
    if (size == 0) return 0;
    if (pos_ == len_ && !fill()) return state_.trip == Trip::none ? 0 : -1;
    std::size_t n = std::min(size, len_ - pos_);
    // If the request's first bytes were already buffered, fill() returned early without changing
    // the phase, so it changes here.
    if (phase_ == Phase::waiting) phase_ = Phase::head;
    if (phase_ == Phase::head) {
      // Hand up the head only as far as its blank line, so the body is charged as body.
      for (std::size_t i = 0; i < n; ++i) {
        const char c = buf_[pos_ + i];
        // A line feed adds one, a carriage return changes nothing, any other byte resets. The
        // bytes \r\n\r\n give 0, 1, 1, 2, and 2 marks the blank line. If 350 bytes are buffered
        // and the head ends at byte 300, this call returns 300 and the other 50 are charged as
        // body later.
        crlf_run_ = c == '\n' ? crlf_run_ + 1 : c == '\r' ? crlf_run_ : 0;
        if (++head_seen_ > limits_.head_bytes) return trip(Trip::head_too_large);
        if (crlf_run_ == 2) {
          n = i + 1;
          phase_ = Phase::body;
          deadline_ = Clock::now() + std::chrono::milliseconds(limits_.body_ms);
          break;
        }
      }
    } else {
      body_seen_ += n;
      if (body_seen_ > limits_.body_bytes) return trip(Trip::body_too_large);
    }
    std::memcpy(ptr, buf_ + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  // One deadline covers the whole call, however many sends it takes. If it stops early, the result
  // is the number of bytes already sent, or -1 if there were none. MSG_NOSIGNAL turns a closed
  // peer into an error instead of a SIGPIPE.
  ssize_t write(const char* ptr, std::size_t size) override {
    const auto until = Clock::now() + std::chrono::milliseconds(limits_.write_ms);
    std::size_t done = 0;
    while (done < size) {
      if (!wait(POLLOUT, until)) return done ? static_cast<ssize_t>(done) : -1;
      const ssize_t n = ::send(sock_, ptr + done, size - done, MSG_NOSIGNAL);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return done ? static_cast<ssize_t>(done) : -1;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) ip = numeric_address(addr, len, &port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) ip = numeric_address(addr, len, &port);
  }
  socket_t socket() const override { return sock_; }

 private:
  enum class Phase { waiting, head, body };

  ssize_t trip(Trip why) {
    state_.trip = why;
    return -1;
  }

  bool wait(short events, Clock::time_point until) const {
    for (;;) {
      // Worked out anew on each pass, so an interrupted poll does not extend the deadline. Less
      // than one millisecond left rounds down to 0 and counts as expired.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{sock_, events, 0};
      const int rc = ::poll(&p, 1, static_cast<int>(left));
      if (rc < 0 && errno == EINTR) continue;
      return rc > 0;
    }
  }

  // Reads what the client has sent, within the deadline of the current phase.
  bool fill() {
    if (pos_ < len_) return true;
    pos_ = len_ = 0;
    for (;;) {
      if (!wait(POLLIN, deadline_)) {
        // Silence between requests is an ordinary end of a kept-alive connection.
        if (phase_ != Phase::waiting) state_.trip = Trip::timed_out;
        return false;
      }
      const ssize_t n = ::recv(sock_, buf_, sizeof buf_, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // A close by the client is not a trip, so read() reports it as 0.
      if (n <= 0) return false;
      len_ = static_cast<std::size_t>(n);
      if (phase_ == Phase::waiting) {
        phase_ = Phase::head;
        // Set once, at the first bytes, and not renewed by later ones: a client sending a byte at
        // a time still has head_ms for the whole head.
        deadline_ = Clock::now() + std::chrono::milliseconds(limits_.head_ms);
      }
      return true;
    }
  }

  int sock_;
  const TransportLimits& limits_;
  ConnectionState& state_;
  Phase phase_ = Phase::waiting;
  Clock::time_point deadline_;
  std::size_t head_seen_ = 0, body_seen_ = 0;
  int crlf_run_ = 0;
  char buf_[16 * 1024];
  // The unread bytes are buf_[pos_] up to buf_[len_ - 1]; equal values mean the buffer is empty.
  std::size_t pos_ = 0, len_ = 0;
};

// Answers without reading a request. MSG_DONTWAIT keeps a client that does not read from holding
// up this thread, so the answer may be lost.
void refuse_connection(int sock) {
  static const std::string body =
      "{\"error\":{\"message\":\"Bu bağlantıdan aynı anda çok fazla istek geldi. Lütfen biraz sonra yeniden dene.\","
      "\"code\":\"TOO_MANY_CONNECTIONS\"}}";
  const std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
                             "Cache-Control: no-store\r\nRetry-After: 5\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
  (void)::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

ConnectionState* current_connection() { return t_connection; }

void GuardedServer::raise_backlog(int backlog) {
  const socket_t s = svr_sock_;
  if (s != INVALID_SOCKET) ::listen(s, backlog);
}

// Each true result needs one leave() with the same address; a false one must have none, as nothing
// was counted.
bool GuardedServer::enter(const std::string& address) {
  if (!limits_.unlimited_address.empty() && address == limits_.unlimited_address) return true;
  std::lock_guard lock(mu_);
  int& n = open_[address];
  if (n >= limits_.connections_per_address) {
    // operator[] has just created this entry when the limit is 0 or less; erasing it keeps refused
    // addresses from piling up.
    if (n == 0) open_.erase(address);
    return false;
  }
  ++n;
  return true;
}

// Repeats the exemption of enter(), which did not count that address. Entries are erased at zero,
// so the map holds only addresses with open connections.
void GuardedServer::leave(const std::string& address) {
  if (!limits_.unlimited_address.empty() && address == limits_.unlimited_address) return;
  std::lock_guard lock(mu_);
  auto it = open_.find(address);
  if (it != open_.end() && --it->second <= 0) open_.erase(it);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  sockaddr_storage peer{};
  socklen_t peer_len = sizeof peer;
  const std::string address =
      getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &peer_len) == 0 ? numeric_address(peer, peer_len, nullptr) : "";
  bool ok = true;
  if (!enter(address)) {
    refuse_connection(sock);
  } else {
    ConnectionState state;
    GuardedStream strm(sock, limits_, state);
    t_connection = &state;
    for (int served = 0; served < limits_.requests_per_connection && is_running(); ++served) {
      strm.begin_request(served == 0 ? limits_.first_byte_ms : limits_.keep_alive_ms);
      if (!strm.wait_for_request()) break;
      // With a limit of 100, the pass with served at 99 tells the library that the connection
      // closes after this answer.
      const bool last = served + 1 == limits_.requests_per_connection;
      bool closed = false;
      ok = process_request(strm, last, closed, nullptr);
      if (!ok || closed || state.trip != Trip::none || state.close_after) break;
    }
    // Cleared before state goes out of scope, so the thread's next connection cannot find a
    // dangling pointer.
    t_connection = nullptr;
    leave(address);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace okurova::service
