// The floor of the start-up benchmark: the least a WebKitGTK window can do to paint a
// document: load it from a file and report the first animation frame.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: okurova-bench-floor FILE_URI\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "lxbench");
  g_signal_connect(ucm, "script-message-received::lxbench", G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer) {
    std::_Exit(0);
  }), nullptr);
  WebKitUserScript* s = webkit_user_script_new(
      "requestAnimationFrame(function(){window.webkit.messageHandlers.lxbench.postMessage('paint');});",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, s);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  gtk_window_fullscreen(GTK_WINDOW(window));
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(ucm);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
