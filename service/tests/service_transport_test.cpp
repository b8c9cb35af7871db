// The service under clients that do not play by the rules: oversized, compressed, endless
// or dribbled requests, and more connections than it has threads. Each attack is a real
// client on loopback, bounded in bytes and seconds.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "support.hpp"

using namespace okurova::test;

namespace {

#if OKUROVA_TEST_SQLITE

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

std::string gzip_of_zeros(std::size_t size) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  const std::string zeros(1 << 20, '\0');
  std::string out;
  char buf[1 << 16];
  for (std::size_t fed = 0; fed < size;) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(std::min(zeros.size(), size - fed));
    fed += z.avail_in;
    const int flush = fed == size ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

std::string post_head(const std::string& extra) {
  return "POST /v1/student/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extra + "\r\n";
}

std::string login_body() {
  return json{{"studentName", "Deneme Öğrenci"}, {"pin", "1234"}, {"deviceId", "lx-install-test-device-1"}}.dump();
}

class Transport : public ::testing::Test {
 protected:
  void start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--sqlite", (dir_.path / "results.sqlite").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    service_ = std::make_unique<ServiceProcess>(args, std::map<std::string, std::string>{{"OKUROVA_DEMO_NAME", "Deneme Öğrenci"},
                                                                                        {"OKUROVA_DEMO_PIN", "1234"}},
                                                dir_.path);
    ASSERT_TRUE(service_->running());
  }
  int port() const { return service_->port(); }
  void expect_still_serving() {
    Reply r = post(port(), "/v1/student/login", login_body());
    EXPECT_EQ(r.status, 200) << r.raw;
  }

  TempDir dir_;
  std::unique_ptr<ServiceProcess> service_;
};

TEST_F(Transport, EveryBodyAndHeadIsBoundedBeforeItIsBuffered) {
  start();
  struct Attack {
    const char* what;
    std::string head;
    std::function<bool(RawClient&)> body;  // sends the body; may stop early when refused
    int status;
    const char* code;
  };
  const std::string bomb = gzip_of_zeros(64u << 20);  // 64 KB on the wire, 64 MiB inflated
  const std::string mib(1 << 20, 'a');
  const std::vector<Attack> attacks = {
      {"compressed body", post_head("Content-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) + "\r\n"),
       [&](RawClient& c) { return c.send(bomb); }, 415, "REQUEST_ENCODING_UNSUPPORTED"},
      {"chunked body past the limit", post_head("Transfer-Encoding: chunked\r\n"),
       [&](RawClient& c) {
         for (int i = 0; i < 8; ++i) {
           if (!c.send("100000\r\n" + mib + "\r\n", 2000)) return false;
         }
         return c.send("0\r\n\r\n");
       },
       413, "REQUEST_TOO_LARGE"},
      {"body without a length", post_head(""),
       [&](RawClient& c) {
         for (int i = 0; i < 8; ++i) {
           if (!c.send(mib, 2000)) return false;
         }
         return true;
       },
       411, "REQUEST_LENGTH_REQUIRED"},
      {"endless header lines", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n",
       [&](RawClient& c) {
         const std::string line = "X-Filler: " + std::string(1000, 'h') + "\r\n";
         for (int i = 0; i < 4096; ++i) {
           if (!c.send(line, 2000)) return false;
         }
         return c.send("\r\n");
       },
       431, "REQUEST_HEADERS_TOO_LARGE"},
      {"length and chunks at once", post_head("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n"),
       [](RawClient& c) { return c.send("0\r\n\r\n"); }, 400, "REQUEST_INVALID"},
  };
  for (const Attack& a : attacks) {
    SCOPED_TRACE(a.what);
    RawClient c(port());
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.send(a.head));
    a.body(c);
    Reply r = c.reply(5000);
    EXPECT_EQ(r.status, a.status) << r.raw;
    EXPECT_EQ(r.body.is_object() ? r.body["error"].value("code", "") : "", a.code) << r.raw;
    EXPECT_EQ(r.header("Connection"), "close");
    EXPECT_TRUE(c.closed_within(3000)) << "the unread rest is not waited for";
  }

  // A body sent in chunks within the limit is read like any other.
  RawClient c(port());
  const std::string body = login_body();
  ASSERT_TRUE(c.send(post_head("Transfer-Encoding: chunked\r\n")));
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", body.size() - 10);
  ASSERT_TRUE(c.send(size + body.substr(0, body.size() - 10) + "\r\na\r\n" + body.substr(body.size() - 10) + "\r\n0\r\n\r\n"));
  Reply r = c.reply(5000);
  EXPECT_EQ(r.status, 200) << r.raw;
  expect_still_serving();
}

TEST_F(Transport, SlowClientsCannotStarveTheRest) {
  // More dribbling clients than request threads (the test service has six), each sending a
  // header line now and then, the way a client stalls a thread-per-connection server.
  start({"--connections-per-address", "12"});
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 10; ++i) {
    slow.push_back(std::make_unique<RawClient>(port(), "127.0.0.2"));
    ASSERT_TRUE(slow.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  }
  std::atomic<bool> stop{false};
  std::thread dribble([&] {
    for (int tick = 0; tick < 40 && !stop; ++tick) {
      for (auto& c : slow) c->send("X-Slow: 1\r\n", 100);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  const auto t0 = Clock::now();
  Reply r = post(port(), "/v1/student/login", login_body());
  const long long took = ms_since(t0);
  stop = true;
  dribble.join();
  EXPECT_EQ(r.status, 200) << r.raw;
  EXPECT_LT(took, 5000) << "another client was answered while the slow ones dribbled";

  // A further connection from an address that already holds its share is turned away at
  // once, and the others are still served.
  // Which of the three is the one too many depends on the order the service takes them up.
  std::vector<std::unique_ptr<RawClient>> more;
  for (int i = 0; i < 3; ++i) more.push_back(std::make_unique<RawClient>(port(), "127.0.0.2"));
  int refused = 0;
  const auto until = Clock::now() + std::chrono::seconds(4);
  while (refused == 0 && Clock::now() < until) {
    for (auto& c : more) {
      Reply r = c->reply(50);
      if (r.status == 0) continue;
      EXPECT_EQ(r.status, 503) << r.raw;
      EXPECT_EQ(r.body.is_object() ? r.body["error"].value("code", "") : "", "TOO_MANY_CONNECTIONS");
      ++refused;
    }
  }
  EXPECT_EQ(refused, 1);
  expect_still_serving();
}

TEST_F(Transport, HeadsBodiesAndIdleConnectionsAreCutOffInTime) {
  start({"--request-seconds", "1"});
  // All four at once: headers dribbled past the time for a request's head, a body that
  // stops half-way, a connection that never starts a request, one kept alive after its answer.
  RawClient head(port()), body(port()), silent(port()), kept(port());
  const auto t0 = Clock::now();
  ASSERT_TRUE(head.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  ASSERT_TRUE(body.send(post_head("Content-Length: 1000\r\n") + "{\"studentName\":"));
  const std::string b = login_body();
  ASSERT_TRUE(kept.send(post_head("Content-Length: " + std::to_string(b.size()) + "\r\n") + b));
  EXPECT_EQ(kept.reply(5000).status, 200);

  Reply cut;
  for (int i = 0; i < 30 && cut.status == 0; ++i) {
    head.send("X-Slow: 1\r\n", 200);
    cut = head.reply(200);
  }
  EXPECT_EQ(cut.status, 408) << cut.raw;
  EXPECT_LT(ms_since(t0), 4000);
  Reply stalled = body.reply(6000);
  EXPECT_EQ(stalled.status, 408) << stalled.raw;
  EXPECT_TRUE(silent.closed_within(3000));
  EXPECT_TRUE(kept.closed_within(3000)) << "an idle kept-alive connection is let go";
  EXPECT_LT(ms_since(t0), 8000);
  expect_still_serving();
}

TEST_F(Transport, TheDesktopOriginStaysAllowedAndTheHostIsOneOfOurNames) {
  // The proxy recipe: only the proxied page's origin is listed.
  start({"--allow-origins", "https://sonuc.okul.example", "--host-names", "panel.okul.example"});
  const std::string b = login_body();
  struct Case {
    const char* origin;
    const char* host;
    int status;
  };
  const std::string own = "127.0.0.1:" + std::to_string(port());
  const std::vector<Case> cases = {
      {"okurova://app", "127.0.0.1", 200},
      {"https://sonuc.okul.example", "sonuc.okul.example", 200},
      {"http://panel.okul.example:3300", "panel.okul.example:3300", 200},  // served here, a configured name
      {"http://evil.example:3300", "evil.example:3300", 403},              // a foreign name pointed at us
      {"http://evil.example", "evil.example", 403},
      {"http://10.0.0.9:3300", "10.0.0.9:3300", 403},
      {"https://other.example", "sonuc.okul.example", 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    RawClient client(port());
    ASSERT_TRUE(client.send("POST /v1/student/login HTTP/1.1\r\nHost: " + std::string(c.host) + "\r\nOrigin: " + c.origin +
                            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(b.size()) + "\r\n\r\n" + b));
    Reply r = client.reply(5000);
    EXPECT_EQ(r.status, c.status) << r.raw;
    if (c.status == 200) EXPECT_EQ(r.header("Access-Control-Allow-Origin"), c.origin);
  }
  // The service's own page on loopback still calls it.
  Reply self = post(port(), "/v1/student/login", b, {{"Origin", "http://" + own}});
  EXPECT_EQ(self.status, 200) << self.raw;
}

TEST_F(Transport, LogLinesAreOurOwnAndRefusedMethodsSayWhatIsAllowed) {
  start();
  // A decoded %0a in the path must not write a line of its own into the log.
  RawClient forged(port());
  ASSERT_TRUE(forged.send("GET /a%0a2001-01-01T00:00:00.000Z%20127.0.0.9%20POST%20/v1/student/login%20200%201ms HTTP/1.1\r\n"
                          "Host: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(forged.reply(5000).status, 404);
  struct Case {
    const char* method;
    const char* path;
    const char* allow;
  };
  for (const Case& c : {Case{"PROPFIND", "/v1/student/sync", "GET, HEAD, POST, OPTIONS"}, Case{"BREW", "/", "GET, HEAD, POST, OPTIONS"},
                        Case{"DELETE", "/v1/student/login", "POST, OPTIONS"}}) {
    SCOPED_TRACE(c.method);
    Reply r = request(port(), c.method, c.path);
    EXPECT_EQ(r.status, 405) << r.raw;
    EXPECT_EQ(r.header("Allow"), c.allow);
  }
  expect_still_serving();
  const std::string log = service_->log();
  EXPECT_EQ(log.find("\n2001-01-01"), std::string::npos) << log;
  EXPECT_NE(log.find("/a\\x0a2001-01-01T00:00:00.000Z\\x20127.0.0.9"), std::string::npos) << log;
}

TEST_F(Transport, ABurstOfConnectionsWaitsInTheListenQueue) {
  start();
  // While the service cannot accept, connections complete only as far as the kernel's
  // queue for the listening socket reaches.
  ASSERT_EQ(kill(service_->pid(), SIGSTOP), 0);
  std::vector<int> fds;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < 64; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    fds.push_back(fd);
  }
  int connected = 0;
  for (int fd : fds) {
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    if (poll(&p, 1, 300) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) ++connected;
  }
  kill(service_->pid(), SIGCONT);
  for (int fd : fds) close(fd);
  EXPECT_EQ(connected, 64);
  expect_still_serving();
}

#endif

}  // namespace
