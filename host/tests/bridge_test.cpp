/*
 * Drives a command registry through add and dispatch and checks what comes back through the answer
 * callback. A dispatch first checks the command name and the declared arguments, then runs the
 * handler or puts the call in a queue while an earlier command is unanswered. Handlers may answer
 * at once or keep their Reply for later, and that answer is what lets the queue move on. Counters
 * and logs are captured by reference, so they have to outlive the calls that write to them.
 */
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
  // Null counts as a missing argument, while 5 or false in a string argument is a type error. The
  // message ends with the offending argument's name, so each row also pins which argument is
  // blamed.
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
  // None of the six refused calls may reach the handler, which is the only place that raises this
  // counter.
  EXPECT_EQ(runs, 0);

  Outcome good;
  // An undeclared argument such as extra is tolerated; the declared ones are still checked.
  r.dispatch("vault_store", json{{"namespace", "a"}, {"payload", "b"}, {"extra", 1}}, [&](Outcome o) { good = o; });
  EXPECT_TRUE(good.ok);
  EXPECT_EQ(runs, 1);
}

TEST(Bridge, CommandsRunOneAtATimeInArrivalOrder) {
  CommandRegistry r;
  std::vector<std::string> log;
  // A copy of the slow command's Reply, kept after its handler has returned, is what holds the
  // queue closed.
  Reply held;
  r.add("slow", {}, [&](const json&, Reply reply) { log.push_back("slow starts"); held = reply; });
  r.add("fast", {}, [&](const json&, Reply reply) { log.push_back("fast runs"); reply(Outcome::success(true)); });
  r.dispatch("slow", json::object(), [&](Outcome) { log.push_back("slow answered"); });
  r.dispatch("fast", json::object(), [&](Outcome o) { log.push_back(o.value.dump()); });
  EXPECT_EQ(log, (std::vector<std::string>{"slow starts"}));
  // This one call delivers the slow answer and then runs the waiting command before it returns,
  // hence the fixed order in the log below.
  held(Outcome::success());
  held(Outcome::failure("twice"));  // a second answer is ignored
  EXPECT_EQ(log, (std::vector<std::string>{"slow starts", "slow answered", "fast runs", "true"}));
}

TEST(Bridge, AThrowingCommandRejectsWithOneStringAndTheQueueGoesOn) {
  CommandRegistry r;
  // The handler leaves without answering, so the registry has to turn the exception into the
  // answer and release the queue, or the next command would wait forever.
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

TEST(Bridge, ALongQueueIsEmptiedWithoutRecursionAndAFullOneRejects) {
  CommandRegistry r;
  Reply held;
  std::vector<int> order;
  r.add("window_change", {}, [&](const json&, Reply reply) { held = reply; });
  r.add("fullscreen_state", {}, [](const json& args, Reply reply) { reply(Outcome::success(args.value("n", 0))); });
  r.dispatch("window_change", json::object(), [](Outcome) {});
  int rejected = 0;
  // With the first command unanswered, the earliest kMaxQueued calls wait and the later ones are
  // refused inside dispatch itself.
  for (int i = 0; i < 3000; ++i) {
    r.dispatch("fullscreen_state", json{{"n", i}}, [&](Outcome o) {
      if (o.ok) order.push_back(o.value.get<int>());
      else if (o.error == messages::kQueueFull) ++rejected;
    });
  }
  EXPECT_EQ(rejected, 3000 - static_cast<int>(CommandRegistry::kMaxQueued));
  EXPECT_TRUE(order.empty());
  held(Outcome::success());
  ASSERT_EQ(order.size(), CommandRegistry::kMaxQueued);
  // The refused calls are the latest ones, so the accepted values run from 0 upwards without gaps.
  for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], static_cast<int>(i));

  // Each answer queuing the next call: 200,000 calls in a row run in one loop, not one
  // stack frame each (which overflowed the stack at some tens of thousands).
  int chained = 0;
  // The callback refers to itself by reference and must outlive the chain. It counts before it
  // tests, so the 200,000th answer queues nothing more.
  std::function<void(Outcome)> next = [&](Outcome) {
    if (++chained < 200000) r.dispatch("fullscreen_state", json::object(), next);
  };
  r.dispatch("fullscreen_state", json::object(), next);
  EXPECT_EQ(chained, 200000);
}
