/*
 * Checks that quitting through the command registry sends the reply before it closes the window,
 * using a fake window whose log also receives the reply.
 */
#include <gtest/gtest.h>

#include <vector>

#include "commands/app.hpp"

using namespace okurova;

namespace {
struct FakeWindow final : platform::WindowControl {
  std::vector<std::string> log;
  void enter_fullscreen(platform::Done done) override { done(std::nullopt); }
  void leave_fullscreen(platform::Done done) override { done(std::nullopt); }
  void maximize(platform::Done done) override { done(std::nullopt); }
  bool is_fullscreen() const override { return true; }
  void close() override { log.push_back("close"); }
};
}  // namespace

TEST(AppCommands, QuitAnswersThenClosesTheWindowOnce) {
  bridge::CommandRegistry registry;
  FakeWindow window;
  commands::register_app(registry, window);
  // Starts as a failure, so a command that never replies fails the test.
  bridge::Outcome got = bridge::Outcome::failure("not answered");
  registry.dispatch("quit_app", bridge::json::object(), [&](bridge::Outcome o) {
    window.log.push_back("reply");
    got = std::move(o);
  });
  EXPECT_TRUE(got.ok);
  // Comparing the whole log checks the order and rules out a second close.
  EXPECT_EQ(window.log, (std::vector<std::string>{"reply", "close"}));
}
