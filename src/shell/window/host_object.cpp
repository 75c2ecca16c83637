/*
 * Serves window.ovrinHost to the page: an injected script turns each call into one JSON string and
 * posts it over a WebKit channel. onMessage has it parsed by parseHostRequest, and answer acts on
 * the result. A Reply carries the outcome back and settles the page's promise. Opening an address
 * and copying text are answered before the handler returns; choosing a folder parks its Reply in
 * chooserReply_ until the dialog responds or the object is destroyed.
 */
#include "shell/window/host_object.h"

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "base/log.h"
#include "platform/launch.h"

namespace ovrin::shell {
namespace {

// The message channel, as the script below names it too.
constexpr char kChannel[] = "ovrinHost";

// Arguments travel as one JSON text, so the other side reads a single string
// it can bound before parsing. Failures reach the page as Error objects.
constexpr char kHostScript[] = R"js((() => {
  const channel = window.webkit.messageHandlers.ovrinHost;
  const stringify = JSON.stringify;
  const send = (method, ...args) =>
    channel.postMessage(stringify({ method, args })).catch((failure) => {
      throw failure instanceof Error ? failure : new Error(String(failure));
    });
  const text = (value) => (value === undefined || value === null ? "" : String(value));
  Object.defineProperty(window, "ovrinHost", {
    value: Object.freeze({
      openURL(url) {
        send("openURL", text(url)).catch((failure) => console.error(failure));
      },
      chooseFolder(title, start) {
        return send("chooseFolder", text(title), text(start));
      },
      copyText(value) {
        return send("copyText", text(value)).then(() => undefined);
      },
    }),
  });
})();)js";

}  // namespace

// A reply the page waits for, with the JavaScript context its value is made
// in.
class HostObject::Reply {
 public:
  // Takes its own references to both, because a folder chooser's answer comes long after the
  // signal handler that was lent them has returned.
  Reply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~Reply() { webkit_script_message_reply_unref(reply_); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  void ResolveUndefined() { resolve(jsc_value_new_undefined(context_.get())); }
  // Null when text is.
  void ResolveText(const char* text) {
    resolve(text == nullptr ? jsc_value_new_null(context_.get()) : jsc_value_new_string(context_.get(), text));
  }
  void Reject(const std::string& message) { webkit_script_message_reply_return_error_message(reply_, message.c_str()); }

 private:
  // Consumes value: the jsc_value_new_ functions hand over a reference, which is dropped here once
  // WebKit has been given the value.
  void resolve(JSCValue* value) {
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

HostObject::HostObject(WebKitWebView* view, GtkWindow* window)
    : manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(view)))),
      window_(window) {
  const std::string signal = std::string("script-message-with-reply-received::") + kChannel;
  // Connected before the channel is registered, so that no message can arrive without a handler.
  // The signal's detail limits it to this one channel.
  messageHandler_ = g_signal_connect(manager_.get(), signal.c_str(), G_CALLBACK(onMessage), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_.get(), kChannel, nullptr);
  // Injected at document start, before the page's scripts look for the object, and into the top
  // frame only, so subframes do not get window.ovrinHost. The null lists leave the script
  // unrestricted by address.
  WebKitUserScript* script = webkit_user_script_new(kHostScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager_.get(), script);
  webkit_user_script_unref(script);
}

// The manager is reference counted and may outlive this object, so the handler holding this must
// go first. A chooser still open is then closed and its promise resolved with null, while the
// window it belongs to still exists.
HostObject::~HostObject() {
  g_signal_handler_disconnect(manager_.get(), messageHandler_);
  closeChooser(nullptr);
  // Hands what the page copied to a clipboard manager, if there is one, so
  // it outlives the program (GTK waits a bounded time).
  if (copied_) gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

// Returns TRUE on each path, which tells WebKit that the reply is taken care of, even when it is
// sent later.
gboolean HostObject::onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer self) {
  auto answer = std::make_unique<Reply>(reply, jsc_value_get_context(message));
  if (!jsc_value_is_string(message)) {
    answer->Reject("the message is not a string");
    return TRUE;
  }
  // A newly allocated copy. It can be freed right after parsing because a HostRequest owns its
  // strings and an error its message.
  char* text = jsc_value_to_string(message);
  auto request = parseHostRequest(text);
  g_free(text);
  if (!request) {
    answer->Reject(request.error().Message());
    return TRUE;
  }
  static_cast<HostObject*>(self)->answer(std::move(*request), std::move(answer));
  return TRUE;
}

void HostObject::answer(HostRequest request, std::unique_ptr<Reply> reply) {
  if (const auto* open = std::get_if<OpenURLRequest>(&request)) {
    if (auto opened = platform::openURL(open->url); !opened) {
      logLine(fmt::format("opening an address in the browser: {}", opened.error().Message()));
      return reply->Reject(opened.error().Message());
    }
    return reply->ResolveUndefined();
  }
  if (const auto* copy = std::get_if<CopyTextRequest>(&request)) {
    // The size is passed, so the text need not end in a zero byte; parseHostRequest's limit of 1
    // MiB keeps it well within a gint.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), copy->text.data(),
                           static_cast<gint>(copy->text.size()));
    copied_ = true;
    return reply->ResolveUndefined();
  }
  chooseFolder(std::get<ChooseFolderRequest>(request), std::move(reply));
}

void HostObject::chooseFolder(const ChooseFolderRequest& request, std::unique_ptr<Reply> reply) {
  // There is one chooserReply_, so a second chooser would overwrite the reply the first call still
  // waits for.
  if (chooser_) return reply->Reject("a folder chooser is already open");
  chooser_.reset(gtk_file_chooser_native_new(request.title.c_str(), window_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                             nullptr, nullptr));
  std::error_code ec;
  const std::filesystem::path start(request.start);
  // An empty, relative or missing start leaves the dialog at its own default. With ec, a folder
  // that cannot be examined counts as missing instead of throwing.
  if (start.is_absolute() && std::filesystem::is_directory(start, ec)) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser_.get()), request.start.c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser_.get()), TRUE);
  g_signal_connect(chooser_.get(), "response", G_CALLBACK(onFolderChosen), this);
  // Stored before the dialog is shown: closeChooser relies on chooserReply_ being set whenever
  // chooser_ is.
  chooserReply_ = std::move(reply);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_.get()));
}

void HostObject::onFolderChosen(GtkNativeDialog* chooser, gint response, gpointer self) {
  // Read before closeChooser destroys the dialog. Null, for a cancel or a choice without a local
  // path, reaches the page as null.
  char* folder = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)) : nullptr;
  static_cast<HostObject*>(self)->closeChooser(folder);
  g_free(folder);
}

void HostObject::closeChooser(const char* folder) {
  if (!chooser_) return;
  // Disconnected first, so that destroying the dialog cannot lead back into onFolderChosen.
  g_signal_handlers_disconnect_by_data(chooser_.get(), this);
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser_.get()));
  chooser_.reset();
  // Linux file names are bytes in no fixed encoding, while a JavaScript string is made from UTF-8.
  // A folder named with the single byte 0xE9 is therefore rejected rather than altered.
  if (folder != nullptr && !g_utf8_validate(folder, -1, nullptr)) {
    chooserReply_->Reject("the chosen folder's name is not UTF-8");
  } else {
    chooserReply_->ResolveText(folder);
  }
  chooserReply_.reset();
}

}  // namespace ovrin::shell
