/*
 * Declares the registration of the commands that enter, leave and report full screen.
 */
#pragma once
#include "bridge/bridge.hpp"
#include "platform/engine.hpp"

namespace okurova::commands {

void register_fullscreen(bridge::CommandRegistry& registry, platform::WindowControl& window);

}  // namespace okurova::commands
