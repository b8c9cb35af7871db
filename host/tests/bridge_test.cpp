#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/bridge.hpp"

using namespace okurova::bridge;

TEST(Bridge, RejectsBadCallsBeforeTheCommandRuns) {
  CommandRegistry r;
  int runs = 0;
  r.add("vault_store", {{"namespace", ArgType::String}, {"payload", ArgType::String}},
        [&](const json&, Reply reply) { ++runs; reply(Outcome::success()); });
  struct Case { const char* name; json args; std::string expect; };
  const Case cases[] = {
      {"no_such_command", json::object(), "Bilinmeyen komut: no_such_command"},
      {"vault_store", json::array(), std::string(messages::kNotAnObject)},
      {"vault_store", json{{"payload", "x"}}, "Eksik bağımsız değişken: namespace"},
      {"vault_store", json{{"namespace", nullptr}, {"payload", "x"}}, "Eksik bağımsız değişken: namespace"},
      {"vault_store", json{{"namespace", 5}, {"payload", "x"}}, "Bağımsız değişkenin türü yanlış: namespace"},
      {"vault_store", json{{"namespace", "a"}, {"payload", false}}, "Bağımsız değişkenin türü yanlış: payload"},
  };
  for (const Case& c : cases) {
    Outcome got;
    r.dispatch(c.name, c.args, [&](Outcome o) { got = std::move(o); });
    EXPECT_FALSE(got.ok) << c.name << " " << c.args.dump();
    EXPECT_EQ(got.error, c.expect);
  }
  EXPECT_EQ(runs, 0);

  Outcome good;
  r.dispatch("vault_store", json{{"namespace", "a"}, {"payload", "b"}, {"extra", 1}}, [&](Outcome o) { good = o; });
  EXPECT_TRUE(good.ok);
  EXPECT_EQ(runs, 1);
}

TEST(Bridge, CommandsRunOneAtATimeInArrivalOrder) {
  CommandRegistry r;
  std::vector<std::string> log;
  Reply held;
  r.add("slow", {}, [&](const json&, Reply reply) { log.push_back("slow starts"); held = reply; });
  r.add("fast", {}, [&](const json&, Reply reply) { log.push_back("fast runs"); reply(Outcome::success(true)); });
  r.dispatch("slow", json::object(), [&](Outcome) { log.push_back("slow answered"); });
  r.dispatch("fast", json::object(), [&](Outcome o) { log.push_back(o.value.dump()); });
  EXPECT_EQ(log, (std::vector<std::string>{"slow starts"}));
  held(Outcome::success());
  held(Outcome::failure("twice"));  // a second answer is ignored
  EXPECT_EQ(log, (std::vector<std::string>{"slow starts", "slow answered", "fast runs", "true"}));
}

TEST(Bridge, AThrowingCommandRejectsWithOneStringAndTheQueueGoesOn) {
  CommandRegistry r;
  r.add("boom", {}, [](const json&, Reply) { throw std::runtime_error("disk full"); });
  r.add("ok", {}, [](const json&, Reply reply) { reply(Outcome::success("fine")); });
  Outcome a, b;
  r.dispatch("boom", json::object(), [&](Outcome o) { a = o; });
  r.dispatch("ok", json::object(), [&](Outcome o) { b = o; });
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "Komut çalıştırılamadı: disk full");
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.value, "fine");
}
