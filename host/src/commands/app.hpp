#pragma once
#include "bridge/bridge.hpp"
#include "platform/engine.hpp"

namespace okurova::commands {

// `quit_app`: the full-screen window has no title bar, so the interface offers its own
// way out. Answers first, then closes the window, which ends the program.
void register_app(bridge::CommandRegistry& registry, platform::WindowControl& window);

}  // namespace okurova::commands
