#pragma once

#include <memory>

#include <webkit2/webkit2.h>

#include "shell/window/gobject_ptr.h"
#include "shell/window/host_request.h"

namespace ovrin::shell {

// window.ovrinHost in the pages of one web view, defined before the page's
// own scripts run:
//   openURL(url): void                              the default browser
//   chooseFolder(title, start): Promise<string|null> the system's folder dialog
//   copyText(text): Promise<void>                   the clipboard
// Calls travel over a WebKit script message channel whose replies settle the
// page's promises. Lives on the GTK thread, no longer than its view and
// window.
class HostObject {
 public:
  HostObject(WebKitWebView* view, GtkWindow* window);
  ~HostObject();
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;

 private:
  class Reply;

  static gboolean onMessage(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void onFolderChosen(GtkNativeDialog* chooser, gint response, gpointer self);
  void answer(HostRequest request, std::unique_ptr<Reply> reply);
  void chooseFolder(const ChooseFolderRequest& request, std::unique_ptr<Reply> reply);
  // Answers the page with folder: none when cancelled, or closed with the window.
  void closeChooser(const char* folder);

  GObjectPtr<WebKitUserContentManager> manager_;
  GtkWindow* window_;
  gulong messageHandler_ = 0;
  bool copied_ = false;  // the page wrote the clipboard
  // While the folder chooser is open: it and the reply waiting for it.
  GObjectPtr<GtkFileChooserNative> chooser_;
  std::unique_ptr<Reply> chooserReply_;
};

}  // namespace ovrin::shell
