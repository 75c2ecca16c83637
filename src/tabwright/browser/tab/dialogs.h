#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "devtools/event_hub.h"
#include "tabwright/browser/tab/tab_page.h"

namespace ovrin::browser {

// A JavaScript dialog of the page: "alert", "confirm", "prompt" or
// "beforeunload". The texts are whole; reports cut them.
struct JSDialog {
  std::string type;
  std::string message;
  std::string defaultPrompt;
};

// "a confirm dialog is open: "Delete?"; press Enter to accept or Escape to dismiss"
std::string describeOpenDialog(const JSDialog& dialog);

// A dialog is open, and only an answer to it may act on the tab; the message
// is describeOpenDialog's, holding page text.
struct DialogOpen : ErrorKind {};
Error ErrDialogOpen(const JSDialog& dialog);

// Where a tab's JavaScript dialogs and downloads are watched, from the page
// session's events. An alert is accepted at once, and so is a beforeunload
// dialog while an operation leaves the page on purpose; any other dialog
// stays open until answered, and interrupts the operation it opened in.
// What happened is kept for the next report.
class TabDialogs {
 public:
  // Starts watching the page's session; the watching ends with this.
  explicit TabDialogs(const TabPage& page);
  TabDialogs(const TabDialogs&) = delete;
  TabDialogs& operator=(const TabDialogs&) = delete;

  // The dialog that waits for an answer, if any.
  std::optional<JSDialog> Open() const;

  // One operation under watch: its context ends when a dialog opens that
  // waits for an answer. leaving: the operation leaves the page on purpose.
  // The dialog already open when the watch began is taken in the same step,
  // so none can open unseen between a check and the watch.
  class Watch {
   public:
    Watch(Watch&&) = delete;
    ~Watch();
    const Context& Ctx() const { return context_.ctx; }
    const std::optional<JSDialog>& OpenAtStart() const { return openAtStart_; }
    // A dialog ended the context while the caller's had not ended.
    bool Interrupted(const Context& caller) const;

   private:
    friend class TabDialogs;
    Watch(TabDialogs& dialogs, CancelableContext context, std::optional<JSDialog> openAtStart)
        : dialogs_(dialogs), context_(std::move(context)), openAtStart_(std::move(openAtStart)) {}
    TabDialogs& dialogs_;
    const CancelableContext context_;
    const std::optional<JSDialog> openAtStart_;
  };
  Watch StartWatch(const Context& ctx, bool leaving);

  // One line for each alert shown, dialog accepted on the way out and
  // download begun since the last report, then the open dialog; empty when
  // nothing happened.
  std::string TakeReport();

  // Accepts (a prompt with its default text) or dismisses the open dialog,
  // and reports which.
  Status Answer(const Context& ctx, bool accept);

 private:
  struct Watcher;

  const TabPage& page_;
  std::shared_ptr<Watcher> watcher_;
  devtools::Subscription subscription_;
};

}  // namespace ovrin::browser
