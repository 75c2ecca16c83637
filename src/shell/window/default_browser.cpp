#include "shell/window/default_browser.h"

#include "platform/launch.h"

namespace ovrin::shell {

// The window is WebKitGTK's, which exists on Linux desktops alone.
Status open_in_default_browser(const std::string& url) { return platform::launch_detached("xdg-open", {url}); }

}  // namespace ovrin::shell
