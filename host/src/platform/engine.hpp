#pragma once
// The one seam between the host and a platform's window and web view. Each platform
// supplies a backend file implementing run_host(); everything above it is shared.
#include <functional>
#include <optional>
#include <string>

#include "assets/asset_map.hpp"
#include "assets/csp.hpp"
#include "bridge/bridge.hpp"
#include "window/window_config.hpp"

namespace okurova::platform {

// Completion of a window change: nothing on success, else the failing step's text.
using Done = std::function<void(std::optional<std::string> error)>;

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // Each step answers once the window system has shown the change, or with its text after
  // a time-out (the window system reports changes later and never gives an error).
  virtual void enter_fullscreen(Done done) = 0;
  virtual void leave_fullscreen(Done done) = 0;
  virtual void maximize(Done done) = 0;
  virtual bool is_fullscreen() const = 0;
  // Closes the window once the current event is handled; the program then ends.
  virtual void close() = 0;
};

struct HostOptions {
  window::WindowConfig window;
  const assets::AssetMap* assets = nullptr;
  assets::CspSources csp;
  std::string start_path;           // e.g. "/APP-0.5.69.html"
  bool automation = false;          // WebDriver may control the view
  bool exit_on_first_paint = false; // start-up benchmark
  // Called once the window exists, so commands that act on it can be registered.
  std::function<void(WindowControl&, bridge::CommandRegistry&)> register_commands;
};

int run_host(const HostOptions& options, int argc, char** argv);

}  // namespace okurova::platform
