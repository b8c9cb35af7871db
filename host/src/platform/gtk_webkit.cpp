// Linux backend: GTK 3 window with a WebKitGTK 4.1 web view.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/engine.hpp"
#include "settings/data_dir.hpp"
#include "settings/settings.hpp"

namespace okurova::platform {
namespace {

// Each channel name is repeated in its script and in the signal detail after "::" in run_host; all
// three must match or messages never arrive.
constexpr const char* kBridgeChannel = "lxhost";
constexpr const char* kBenchChannel = "lxbench";
// Three seconds without confirmation and the command answers with the matching text below.
constexpr guint kWindowStateTimeoutMs = 3000;

// Turkish texts of the full-screen commands.
constexpr const char* kFullscreenNotApplied = "Pencere sistemi tam ekran isteğini uygulamadı.";
constexpr const char* kUnfullscreenNotApplied = "Pencere sistemi tam ekrandan çıkma isteğini uygulamadı.";
constexpr const char* kMaximizeNotApplied = "Pencere sistemi pencereyi büyütme isteğini uygulamadı.";

// The page sees one frozen object; the raw message channel stays behind it.
constexpr const char* kBridgeScript = R"JS((function () {
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lxhost;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  function invoke(command, args) {
    var payload;
    try {
      payload = { command: String(command), args: args === undefined ? {} : JSON.parse(JSON.stringify(args)) };
    } catch (e) {
      return Promise.reject('Komut bağımsız değişkenleri okunamadı.');
    }
    return post(payload).then(function (text) { return JSON.parse(text); }, function (e) {
      throw (e && typeof e.message === 'string') ? e.message : String(e);
    });
  }
  Object.defineProperty(window, 'LXHost', { value: Object.freeze({ invoke: invoke }), enumerable: true });
})();)JS";

// Posts from the first animation frame after injection; the message ends the program in
// on_bench_paint.
constexpr const char* kBenchScript = R"JS(requestAnimationFrame(function () {
  window.webkit.messageHandlers.lxbench.postMessage('paint');
});)JS";

struct Host;

// One pending window change waiting for the window system to confirm it.
struct StateWait {
  Host* host = nullptr;
  // The change holds when every bit here is set and no bit of want_clear is; a zero mask asks for
  // nothing.
  GdkWindowState want_set = GdkWindowState(0);
  GdkWindowState want_clear = GdkWindowState(0);
  // Source id of the running timer; zero means there is none to remove.
  guint timeout = 0;
  std::function<void(bool reached)> then;
};

// State of the one window. GTK and WebKit callbacks get its address as their data pointer, so it
// must outlive the main loop. A window command asks GTK for a change, then await_state keeps its
// callback until on_state or the timer settles it.
struct Host final : WindowControl {
  const HostOptions* options = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  bridge::CommandRegistry registry;
  // Last state GTK reported, updated by on_state; a request alone does not change it.
  GdkWindowState state = GdkWindowState(0);
  // At most one change waits at a time.
  std::unique_ptr<StateWait> wait;

  bool is_fullscreen() const override { return (state & GDK_WINDOW_STATE_FULLSCREEN) != 0; }

  void close() override {
    // From the main loop, after the command's answer has gone to the page.
    g_idle_add(+[](gpointer w) -> gboolean {
      gtk_widget_destroy(GTK_WIDGET(w));
      return G_SOURCE_REMOVE;
    }, window);
  }

  // For leave_fullscreen, want_set is zero and want_clear is the full-screen bit: a state of
  // maximized alone passes, maximized plus full-screen does not.
  bool reached(const StateWait& w) const {
    return (state & w.want_set) == w.want_set && (state & w.want_clear) == 0;
  }

  // Runs `then(true)` once the state holds, or `then(false)` after the time-out.
  void await_state(GdkWindowState set, GdkWindowState clear, std::function<void(bool)> then) {
    // A change still waiting is answered as failed before its slot is reused, so its command is
    // not left without a reply.
    settle_wait(false);
    auto w = std::make_unique<StateWait>();
    w->host = this;
    w->want_set = set;
    w->want_clear = clear;
    w->then = std::move(then);
    // Already in the wanted state, such as maximizing a maximized window: no state event need
    // follow, so answer now without a timer.
    if (reached(*w)) {
      w->then(true);
      return;
    }
    w->timeout = g_timeout_add(kWindowStateTimeoutMs, +[](gpointer data) -> gboolean {
      auto* h = static_cast<Host*>(data);
      // This source ends by returning G_SOURCE_REMOVE, so its id is cleared first to keep
      // settle_wait from removing it as well.
      if (h->wait) h->wait->timeout = 0;
      h->settle_wait(false);
      return G_SOURCE_REMOVE;
    }, this);
    wait = std::move(w);
  }

  void settle_wait(bool ok) {
    if (!wait) return;
    // The slot is emptied before the callback runs, so a callback that starts another window
    // change finds it free and this wait cannot settle twice.
    auto w = std::move(wait);
    if (w->timeout) g_source_remove(w->timeout);
    w->then(ok);
  }

  // A state that does not match yet leaves the wait in place for a later event or the timer.
  void on_state(GdkWindowState s) {
    state = s;
    if (wait && reached(*wait)) settle_wait(true);
  }

  void enter_fullscreen(Done done) override {
    // GTK only forwards the request to the window system, so the answer depends on the state
    // reported later.
    gtk_window_fullscreen(GTK_WINDOW(window));
    await_state(GDK_WINDOW_STATE_FULLSCREEN, GdkWindowState(0), [done = std::move(done)](bool ok) {
      done(ok ? std::nullopt : std::optional<std::string>(kFullscreenNotApplied));
    });
  }

  void leave_fullscreen(Done done) override {
    gtk_window_unfullscreen(GTK_WINDOW(window));
    // Here the bit must disappear, so it goes into the clear mask; other bits, such as maximized,
    // may stay set.
    await_state(GdkWindowState(0), GDK_WINDOW_STATE_FULLSCREEN, [done = std::move(done)](bool ok) {
      done(ok ? std::nullopt : std::optional<std::string>(kUnfullscreenNotApplied));
    });
  }

  void maximize(Done done) override {
    gtk_window_maximize(GTK_WINDOW(window));
    await_state(GDK_WINDOW_STATE_MAXIMIZED, GdkWindowState(0), [done = std::move(done)](bool ok) {
      done(ok ? std::nullopt : std::optional<std::string>(kMaximizeNotApplied));
    });
  }
};

bool from_our_document(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!uri) return false;
  const std::string prefix = std::string(settings::kOrigin) + "/";
  return std::string_view(uri).starts_with(prefix);
}

// Shared answer for a foreign address, an unknown path and an asset that fails to decompress, so
// the page cannot tell them apart. The error stays ours after the call and is freed here.
void finish_not_found(WebKitURISchemeRequest* request, const char* path) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Dosya bulunamadı: %s", path);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers one request for the custom scheme: checks the origin, looks the path up in the embedded
// assets, decompresses the body and sends it with its headers. HTML also gets a style nonce and a
// content policy.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* host = static_cast<Host*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string expected = std::string(settings::kOrigin) + "/";
  if (!uri || !path || !std::string_view(uri).starts_with(expected)) {
    finish_not_found(request, path ? path : "");
    return;
  }
  const assets::EmbeddedAsset* asset = host->options->assets->lookup(path);
  if (!asset) {
    finish_not_found(request, path);
    return;
  }
  std::optional<std::string> body = assets::AssetMap::decompress(*asset);
  if (!body) {
    finish_not_found(request, path);
    return;
  }
  const std::string_view type = assets::content_type(asset->path);
  const bool document = type.starts_with("text/html");
  std::string csp;
  if (document) {
    // The same nonce must go into the body and the policy header, or the styles marked with it
    // would be refused. A new one is drawn for each document response.
    const std::string nonce = assets::fresh_nonce();
    *body = assets::apply_style_nonce(*body, nonce);
    csp = assets::build_csp(host->options->csp, assets::embedded_script_hashes(), nonce);
  }
  // The bytes wrap this heap string without copying it; the free function deletes it when the last
  // reference to the bytes goes.
  auto* owned = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             +[](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The length is taken from the final bytes, after the nonce has been applied.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, std::string(type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (document) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request and the stream keep the references they need, so only the local ones are dropped.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Takes one call from the page's invoke function, checks where it came from and its shape, and
// dispatches it by name. A refusal here becomes a rejected promise in the page.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* host = static_cast<Host*>(data);
  if (!from_our_document(host->view)) {
    webkit_script_message_reply_return_error_message(reply, "Komut bu sayfadan kullanılamaz.");
    return TRUE;
  }
  bridge::json message;
  // A value with no JSON form leaves the message null, and a parse failure yields a discarded
  // value instead of throwing; both fail the object test below.
  if (char* text = jsc_value_to_json(value, 0)) {
    message = bridge::json::parse(text, nullptr, false);
    g_free(text);
  }
  if (!message.is_object() || !message.contains("command") || !message["command"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, bridge::messages::kNotAnObject.data());
    return TRUE;
  }
  // A command may answer after this handler has returned, as the background update check does, so
  // the reply and the script context are kept alive until the callback releases both. The callback
  // must therefore run exactly once.
  webkit_script_message_reply_ref(reply);
  JSCContext* js = jsc_value_get_context(value);
  g_object_ref(js);
  const bridge::json args = message.contains("args") ? message["args"] : bridge::json::object();
  host->registry.dispatch(message["command"].get<std::string>(), args, [reply, js](bridge::Outcome o) {
    if (o.ok) {
      // Results travel as JSON text, which the script's JSON.parse turns back into a value; errors
      // travel as plain text.
      const std::string text = o.value.dump();
      JSCValue* v = jsc_value_new_string(js, text.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
    } else {
      webkit_script_message_reply_return_error_message(reply, o.error.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  });
  return TRUE;
}

void on_bench_paint(WebKitUserContentManager*, JSCValue*, gpointer) {
  // _Exit runs no destructors or exit handlers and does not flush stdio, so output is flushed by
  // hand.
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

// Builds everything in dependency order: web context, content manager, view, window, commands,
// then the first load. It blocks in the GTK loop until the window is destroyed. The options are
// kept by pointer and must stay valid until it returns.
int run_host(const HostOptions& options, int argc, char** argv) {
  gtk_init(&argc, &argv);
  Host host;
  host.options = &options;

  const std::filesystem::path data = settings::local_data_folder();
  const std::string web_data = (data / "webview").string();
  const std::string web_cache = (data / "webview-cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", web_data.c_str(), "base-cache-directory", web_cache.c_str(), nullptr);
  host.context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // Has to be set before the context starts its first web process.
  webkit_web_context_set_sandbox_enabled(host.context, TRUE);
  webkit_web_context_set_cache_model(host.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string scheme(settings::kScheme);
  // The handler must be in place before the start address is loaded, since that address uses this
  // scheme.
  webkit_web_context_register_uri_scheme(host.context, scheme.c_str(), serve_asset, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(host.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeChannel, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::lxhost", G_CALLBACK(on_bridge_message), &host);
  // The bridge script runs only in top frames under this origin, and at document start, so LXHost
  // exists before the page's own scripts run.
  const std::string allow = std::string(settings::kOrigin) + "/*";
  const gchar* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* bridge_script = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, bridge_script);
  webkit_user_script_unref(bridge_script);
  if (options.exit_on_first_paint) {
    webkit_user_content_manager_register_script_message_handler(content, kBenchChannel);
    g_signal_connect(content, "script-message-received::lxbench", G_CALLBACK(on_bench_paint), nullptr);
    WebKitUserScript* s = webkit_user_script_new(kBenchScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, s);
    webkit_user_script_unref(s);
  }

  if (options.automation) {
    webkit_web_context_set_automation_allowed(host.context, TRUE);
    // The session asks for its view later, from the main loop, so reading host.view through the
    // pointer works although it is set below. WebDriver gets the existing view, not a new one.
    g_signal_connect(host.context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
      WebKitApplicationInfo* info = webkit_application_info_new();
      webkit_application_info_set_name(info, "okurova");
      webkit_automation_session_set_application_info(session, info);
      webkit_application_info_unref(info);
      g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
        return static_cast<Host*>(d)->view;
      }), data);
    }), &host);
  }

  // These properties can only be given at construction, hence g_object_new.
  host.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.context, "user-content-manager", content,
                                           "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* ws = webkit_web_view_get_settings(host.view);
  webkit_settings_set_javascript_can_open_windows_automatically(ws, FALSE);
  webkit_settings_set_enable_developer_extras(ws, FALSE);
  // The eye metronome clicks through Web Audio (played by GStreamer); keep it on whatever the default becomes.
  webkit_settings_set_enable_webaudio(ws, TRUE);
  webkit_settings_set_enable_media(ws, TRUE);

  const window::WindowConfig& wc = options.window;
  host.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(host.window), std::string(wc.title).c_str());
  gtk_window_set_role(GTK_WINDOW(host.window), std::string(wc.label).c_str());
  gtk_window_set_default_size(GTK_WINDOW(host.window), wc.width, wc.height);
  GdkGeometry hints{};
  hints.min_width = wc.min_width;
  hints.min_height = wc.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(host.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (wc.centred) gtk_window_set_position(GTK_WINDOW(host.window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(host.view));
  // Closing by the user, by the page or through close() ends in this signal, which stops the loop.
  g_signal_connect(host.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(host.view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }), host.window);
  // Connected before the window is shown, so the first state changes are recorded too. FALSE lets
  // GTK go on handling the event.
  g_signal_connect(host.window, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer d) -> gboolean {
    static_cast<Host*>(d)->on_state(e->new_window_state);
    return FALSE;
  }), &host);
  // Asked for before the window is shown, so it can open in full screen directly.
  if (wc.fullscreen) gtk_window_fullscreen(GTK_WINDOW(host.window));

  // Comes after the window exists and before the page loads, so the page's first call already
  // finds its command.
  if (options.register_commands) options.register_commands(host, host.registry);

  const std::string start = std::string(settings::kOrigin) + options.start_path;
  webkit_web_view_load_uri(host.view, start.c_str());
  gtk_widget_show_all(host.window);
  gtk_widget_grab_focus(GTK_WIDGET(host.view));
  gtk_main();
  // A change may still be unconfirmed when the loop ends; settling it answers the command and
  // removes the timer, whose data points at this stack object.
  host.settle_wait(false);
  g_object_unref(host.context);
  return 0;
}

}  // namespace okurova::platform
