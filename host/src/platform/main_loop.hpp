#pragma once
#include <functional>

namespace okurova::platform {

// Runs `fn` on the window's event thread at its next turn; callable from any thread.
void post_to_main(std::function<void()> fn);

}  // namespace okurova::platform
