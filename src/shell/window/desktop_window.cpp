#include "shell/window/desktop_window.h"

#include <memory>

#include <fmt/format.h>
#include <webkit2/webkit2.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "base/log.h"
#include "platform/launch.h"
#include "shell/window/gobject_ptr.h"
#include "shell/window/host_object.h"
#include "shell/window/web_origin.h"

namespace ovrin::shell {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 480;

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
using MainLoopPtr = std::unique_ptr<GMainLoop, MainLoopUnref>;

gboolean quitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

void unrefLoop(gpointer loop) { g_main_loop_unref(static_cast<GMainLoop*>(loop)); }

// The toplevel window and its web view, made and destroyed on the GTK
// thread. Closing it by hand quits loop; the window goes with the object.
class DesktopWindow {
 public:
  DesktopWindow(const std::string& address, WebOrigin origin, GMainLoop* loop);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

 private:
  static gboolean onDelete(GtkWidget* window, GdkEvent* event, gpointer loop);
  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);

  bool isLocal(WebKitNavigationAction* action) const;
  void sendToBrowser(WebKitNavigationAction* action) const;

  const WebOrigin origin_;
  // Nothing of the page is kept on disk: its origin's port changes every run.
  GObjectPtr<WebKitWebContext> context_{webkit_web_context_new_ephemeral()};
  GtkWidget* window_;
  WebKitWebView* view_;  // owned by window_
  std::unique_ptr<HostObject> host_;
};

DesktopWindow::DesktopWindow(const std::string& address, WebOrigin origin, GMainLoop* loop)
    : origin_(std::move(origin)),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      view_(WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_.get()))) {
  gtk_window_set_title(GTK_WINDOW(window_), "Ovrin");
  gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
  GdkGeometry minimum{};
  minimum.min_width = kMinWidth;
  minimum.min_height = kMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  const GdkRGBA white{.red = 1, .green = 1, .blue = 1, .alpha = 1};
  webkit_web_view_set_background_color(view_, &white);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), loop);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
  host_ = std::make_unique<HostObject>(view_, GTK_WINDOW(window_));

  webkit_web_view_load_uri(view_, address.c_str());
  gtk_widget_show_all(window_);
}

DesktopWindow::~DesktopWindow() {
  host_.reset();
  gtk_widget_destroy(window_);
  // No loop runs any more to send the window's end to the display.
  gdk_display_flush(gdk_display_get_default());
}

// Hidden at once; destroyed with its object once the loop has ended.
gboolean DesktopWindow::onDelete(GtkWidget* window, GdkEvent*, gpointer loop) {
  gtk_widget_hide(window);
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return TRUE;
}

// Only the front end's own origin loads here, in any frame.
gboolean DesktopWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                         gpointer selfPointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  const auto* self = static_cast<const DesktopWindow*>(selfPointer);
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && self->isLocal(action)) return FALSE;
  webkit_policy_decision_ignore(decision);
  self->sendToBrowser(action);
  return TRUE;
}

// window.open: never a second window of ours.
GtkWidget* DesktopWindow::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  static_cast<const DesktopWindow*>(self)->sendToBrowser(action);
  return nullptr;
}

void DesktopWindow::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  logLine(fmt::format("the window's web process {}; the window shows nothing until Ovrin is restarted",
                       reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed"));
}

bool DesktopWindow::isLocal(WebKitNavigationAction* action) const {
  return webOrigin(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))) == origin_;
}

// A web address of another site the user asked for; anything else is
// dropped, so a page cannot fill the user's browser on its own.
void DesktopWindow::sendToBrowser(WebKitNavigationAction* action) const {
  if (!webkit_navigation_action_is_user_gesture(action)) return;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto target = webOrigin(uri);
  if (!target || *target == origin_) return;
  if (auto opened = platform::openURL(uri); !opened) {
    logLine(fmt::format("opening a link in the browser: {}", opened.error().Message()));
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig and WebKit's JavaScript engine keep allocations to the end of
// the process that the leak checker cannot see the way to; a sanitized build
// must not fail at exit for them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\n";
}
#endif

Status showDesktopWindow(const std::string& address, const Context& quit) {
  auto origin = webOrigin(address);
  if (!origin) return fail("the front end's address is not a web address");
  // GTK would set the user's locale for the whole process, and with it the
  // decimal separator that number parsing elsewhere relies on.
  gtk_disable_setlocale();
  if (!gtk_init_check(nullptr, nullptr)) return fail("the display cannot be opened");
  // The installed icon (share/icons/hicolor), for desktops that read it from
  // the window rather than from the desktop entry.
  gtk_window_set_default_icon_name("ovrin");
  MainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
  DesktopWindow window(address, *origin, loop.get());
  // Runs on whichever thread ends quit. A source on the loop's context, unlike
  // quitting the loop from there, also holds when the loop has not started.
  auto closing = quit.OnDone([loop = loop.get()] {
    g_idle_add_full(G_PRIORITY_DEFAULT, quitLoop, g_main_loop_ref(loop), unrefLoop);
  });
  logLine(fmt::format("Ovrin's window is open, showing the front end at {}://{}:{}/", origin->scheme, origin->host,
                       origin->port));
  g_main_loop_run(loop.get());
  closing.Reset();
  return {};
}

}  // namespace ovrin::shell
