/*
 * Passes work to GLib's default main context, so that background threads can reach the event
 * thread.
 */
#include <glib.h>

#include <memory>

#include "platform/main_loop.hpp"

namespace okurova::platform {

void post_to_main(std::function<void()> fn) {
  using Fn = std::function<void()>;
  auto owned = std::make_unique<Fn>(std::move(fn));
  // GLib holds the released copy from here and frees it through the last callback.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<Fn*>(p))();
        return G_SOURCE_REMOVE;
      },
      owned.release(), [](gpointer p) { std::unique_ptr<Fn>(static_cast<Fn*>(p)); });
}

}  // namespace okurova::platform
