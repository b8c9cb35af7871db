#pragma once
#include <functional>
#include <memory>

#include "bridge/bridge.hpp"
#include "updates/updater.hpp"

namespace okurova::updates {

// Runs a function on the window's event thread (the bridge's replies must be sent there).
using Post = std::function<void(std::function<void()>)>;
// Starts the installer with a verified download; the program ends after a success.
using HandOver = std::function<Status(const PendingUpdate&)>;

struct UpdateCommandHooks {
  Post post;
  HandOver hand_over;
  std::function<void()> quit;  // ends the program once the installer has taken over
};

// `student_update_version` and `download_student_update` run on background threads and
// do not hold the command queue; `install_student_update` runs on the command thread.
void register_update_commands(bridge::CommandRegistry& registry, std::shared_ptr<Updater> updater,
                              UpdateCommandHooks hooks);

}  // namespace okurova::updates
