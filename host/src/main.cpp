/*
 * Reads the command line, builds the updater and the host options, then hands control to run_host,
 * whose result is the exit code. Commands are not registered here but in a callback that run_host
 * calls once the window exists. The updater is shared with that callback and the asset map is
 * static, so both stay valid while the loop runs.
 */
#include <cstring>
#include <memory>
#include <iostream>
#include <string>

#include "assets/asset_map.hpp"
#include "commands/app.hpp"
#include "commands/fullscreen.hpp"
#include "platform/engine.hpp"
#include "platform/main_loop.hpp"
#include "settings/data_dir.hpp"
#include "settings/settings.hpp"
#include "updates/commands.hpp"
#include "updates/hand_over.hpp"
#include "updates/http.hpp"
#include "updates/test_hooks.hpp"
#include "vault/commands.hpp"
#include "vault/secret_service_store.hpp"

using namespace okurova;

int main(int argc, char** argv) {
  platform::HostOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << settings::kVersion << "\n";
      return 0;
    }
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
    if (std::strcmp(argv[i], "--exit-on-first-paint") == 0) options.exit_on_first_paint = true;
  }
  // The update facility and its empty pending-update slot, before any command exists.
  updates::init_http();
  updates::UpdateSettings update_settings = updates::build_settings();
  std::string installer(updates::kInstallerPath);
  // Runs before the settings move into the updater and the path is copied into the callbacks, so
  // both see its result.
  updates::apply_test_hooks(update_settings, installer);
  auto updater = std::make_shared<updates::Updater>(std::move(update_settings));

  static const assets::AssetMap map(assets::embedded_assets());
  options.window = window::kMainWindow;
  options.assets = &map;
  options.start_path = "/" + std::string(settings::kFrontendDocument);
  options.csp.connect = {std::string(settings::kServiceOrigin)};
  // Adds the loopback origin only when the build did not already choose it, so it is not listed
  // twice.
  if (settings::kLoopbackServiceOrigin != settings::kServiceOrigin) {
    options.csp.connect.emplace_back(settings::kLoopbackServiceOrigin);
  }
  // Captures the updater and installer path by value; the window is borrowed from run_host and
  // used only through its commands.
  options.register_commands = [updater, installer](platform::WindowControl& window, bridge::CommandRegistry& registry) {
    commands::register_fullscreen(registry, window);
    commands::register_app(registry, window);
    vault::register_vault_commands(registry, vault::system_credential_store());
    updates::register_update_commands(
        registry, updater,
        {platform::post_to_main,
         [installer](const updates::PendingUpdate& u) {
           return updates::hand_over(u, settings::local_data_folder() / "updates", installer);
         },
         [&window] { window.close(); }});
  };
  return platform::run_host(options, argc, argv);
}
