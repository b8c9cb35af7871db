/*
 * Runs the exit_fullscreen command against a fake window and checks its answer together with the
 * steps the window was asked to take. The command leaves full screen first and maximises only when
 * that step reports success, and the first failure text becomes the command's error.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/fullscreen.hpp"

using namespace okurova;

namespace {

// A window whose steps answer as told: nothing (taken effect) or a failure text.
struct FakeWindow : platform::WindowControl {
  // An empty optional means the step took effect; a text is handed to the callback as its failure.
  std::optional<std::string> leave_error, maximize_error;
  std::vector<std::string> steps;
  // Each step calls done before it returns, so the whole chain has finished by the time dispatch
  // comes back and the test needs no waiting. The step is logged first, which keeps the log in the
  // order of the requests.
  void enter_fullscreen(platform::Done done) override { steps.push_back("enter"); done(std::nullopt); }
  void leave_fullscreen(platform::Done done) override { steps.push_back("leave"); done(leave_error); }
  void maximize(platform::Done done) override { steps.push_back("maximize"); done(maximize_error); }
  bool is_fullscreen() const override { return false; }
  void close() override { steps.push_back("close"); }
};

}  // namespace

TEST(Fullscreen, ExitFailsWithTheFirstFailingStepsText) {
  struct Case {
    const char* what;
    std::optional<std::string> leave, maximize;
    bool ok;
    std::string error;
    std::vector<std::string> steps;
  };
  // The step list matters as much as the error: a failed leave must end the chain with "leave"
  // alone, while a failed maximise has both steps logged.
  const std::vector<Case> cases = {
      {"both steps take effect", std::nullopt, std::nullopt, true, "", {"leave", "maximize"}},
      {"the maximise does not take effect", std::nullopt, "büyütme olmadı", false, "büyütme olmadı", {"leave", "maximize"}},
      {"leaving full screen fails: no maximise", "çıkış olmadı", std::nullopt, false, "çıkış olmadı", {"leave"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWindow window;
    window.leave_error = c.leave;
    window.maximize_error = c.maximize;
    bridge::CommandRegistry registry;
    commands::register_fullscreen(registry, window);
    // Starts as a failure with its own text, so a command that does not answer cannot pass for one
    // of the expected results.
    bridge::Outcome got = bridge::Outcome::failure("not answered");
    registry.dispatch("exit_fullscreen", bridge::json::object(), [&](bridge::Outcome o) { got = std::move(o); });
    EXPECT_EQ(got.ok, c.ok);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(window.steps, c.steps);
  }
}
