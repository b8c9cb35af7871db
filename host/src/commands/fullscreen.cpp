#include "commands/fullscreen.hpp"

namespace okurova::commands {

void register_fullscreen(bridge::CommandRegistry& registry, platform::WindowControl& window) {
  using bridge::Outcome;
  auto finish = [](bridge::Reply reply) {
    return [reply = std::move(reply)](std::optional<std::string> error) {
      reply(error ? Outcome::failure(*error) : Outcome::success());
    };
  };
  registry.add("enter_fullscreen", {}, [&window, finish](const bridge::json&, bridge::Reply reply) {
    window.enter_fullscreen(finish(std::move(reply)));
  });
  // Leaves full screen, then maximises; fails with the first failing step's text, and a
  // window that did not leave full screen is not maximised.
  registry.add("exit_fullscreen", {}, [&window, finish](const bridge::json&, bridge::Reply reply) {
    window.leave_fullscreen([&window, done = finish(std::move(reply))](std::optional<std::string> error) {
      if (error) return done(error);
      window.maximize(done);
    });
  });
  registry.add("fullscreen_state", {}, [&window](const bridge::json&, bridge::Reply reply) {
    reply(Outcome::success(window.is_fullscreen()));
  });
}

}  // namespace okurova::commands
