/*
 * Registers one quit command whose handler keeps a reference to the window, which must outlive the
 * registry.
 */
#include "commands/app.hpp"

namespace okurova::commands {

void register_app(bridge::CommandRegistry& registry, platform::WindowControl& window) {
  registry.add("quit_app", {}, [&window](const bridge::json&, bridge::Reply reply) {
    reply(bridge::Outcome::success());
    window.close();
  });
}

}  // namespace okurova::commands
