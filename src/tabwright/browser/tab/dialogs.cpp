/*
 * Turns a page session's dialog and download events into one waiting dialog and a list of report
 * lines. Events reach the Watcher on the connection's reading thread while operations call
 * TabDialogs from elsewhere, and the Watcher's mutex guards what they share. StartWatch lends the
 * Watcher a cancel function for the length of one operation; a dialog that needs an answer
 * triggers it, and Interrupted then tells that cause from the caller's own end. Answer closes the
 * dialog, and TakeReport hands over the collected lines and empties the lists.
 */
#include "tabwright/browser/tab/dialogs.h"

#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/quote.h"
#include "base/text.h"
#include "devtools/json_fields.h"
#include "devtools/page_state.h"

namespace ovrin::browser {

namespace {

namespace json = boost::json;

// A page may say anything at any length; a report keeps this much of it.
constexpr std::size_t kMessageLimit = 2000;
// Lines and downloads noted between two reports; a page that raises alerts
// in a loop only adds to the count of those left out.
constexpr std::size_t kLineLimit = 20;
constexpr std::size_t kDownloadLimit = 20;

// Cuts before quoting, so the limit counts the page's own text and whatever quoting adds comes on
// top.
std::string shown(std::string_view text) { return quote(truncateUTF8(text, kMessageLimit)); }

struct Download {
  std::string guid;
  std::string name;
  std::string state;  // "completed" or "canceled" once it ended
};

// A canceled download of a.pdf reads: download started: "a.pdf" (canceled). One that has not ended
// gets no suffix.
std::string describeDownload(const Download& download) {
  auto line = fmt::format("download started: {}", shown(download.name));
  if (!download.state.empty()) line += fmt::format(" ({})", download.state);
  return line;
}

}  // namespace

std::string describeOpenDialog(const JSDialog& dialog) {
  auto line = fmt::format("a {} dialog is open: {}", dialog.type, shown(dialog.message));
  if (dialog.type == "prompt") line += fmt::format(" (default text {})", shown(dialog.defaultPrompt));
  return line + "; press Enter to accept or Escape to dismiss";
}

Error ErrDialogOpen(const JSDialog& dialog) { return Error::Of<DialogOpen>(describeOpenDialog(dialog)); }

// Receives the session's events on the connection's reading thread, so it
// never waits for the browser: its answers are posted.
struct TabDialogs::Watcher : devtools::EventSink {
  Watcher(std::string session, devtools::Page on) : sessionID(std::move(session)), page(std::move(on)) {}

  void OnEvent(const devtools::EventPtr& event) override {
    // The subscription is on the connection, so events of its other sessions have to be dropped
    // here.
    if (event->sessionID != sessionID) return;
    const auto* params = event->params.if_object();
    if (params == nullptr) return;
    if (event->method == "Page.javascriptDialogOpening") Opened(*params);
    if (event->method == "Page.javascriptDialogClosed") Closed();
    if (event->method == "Page.downloadWillBegin") DownloadBegan(*params);
    if (event->method == "Page.downloadProgress") DownloadMoved(*params);
  }
  void OnClosed(const Error&) override {}

  void Opened(const json::object& params) {
    JSDialog dialog{.type = devtools::stringField(params, "type"),
                    .message = devtools::stringField(params, "message"),
                    .defaultPrompt = devtools::stringField(params, "defaultPrompt")};
    // Picked up under the lock but called after it, so that whatever the cancellation sets off
    // does not run with mu held.
    CancelFunc interrupt;
    bool acceptNow = true;
    {
      std::lock_guard lock(mu);
      if (dialog.type == "alert") {
        Note(fmt::format("the page showed an alert: {}", shown(dialog.message)));
      } else if (dialog.type == "beforeunload" && leaving) {
        Note(fmt::format("accepted the beforeunload dialog to leave the page: {}", shown(dialog.message)));
      } else {
        // A confirm, a prompt, or a beforeunload dialog that nobody asked for. The page's scripts
        // stand still until it is handled, so the operation under watch is ended rather than left
        // to run into its deadline.
        acceptNow = false;
        open = std::move(dialog);
        ++openedCount;
        if (watching) {
          interrupted = true;
          interrupt = watchingCancel;
        }
      }
    }
    // Posted, not called: the reply would have to be read by this same thread.
    if (acceptNow) page.Post("Page.handleJavaScriptDialog", {{"accept", true}});
    interrupt();
  }

  // Clears the dialog however it came to be closed, not only through Answer.
  void Closed() {
    std::lock_guard lock(mu);
    open.reset();
  }

  // Under mu.
  void Note(std::string line) {
    if (lines.size() < kLineLimit) {
      lines.push_back(std::move(line));
    } else {
      ++linesLeftOut;
    }
  }

  void DownloadBegan(const json::object& params) {
    std::lock_guard lock(mu);
    // Past the limit a download is neither kept nor counted, unlike the dialog lines.
    if (downloads.size() >= kDownloadLimit) return;
    downloads.push_back({.guid = devtools::stringField(params, "guid"),
                         .name = devtools::stringField(params, "suggestedFilename"),
                         .state = {}});
  }

  void DownloadMoved(const json::object& params) {
    auto state = devtools::stringField(params, "state");
    if (state != "completed" && state != "canceled") return;
    auto guid = devtools::stringField(params, "guid");
    std::lock_guard lock(mu);
    // A download whose line a report has already taken, or which came past the limit, matches
    // nothing here, and its end is not reported.
    for (auto& download : downloads) {
      if (download.guid == guid) download.state = state;
    }
  }

  const std::string sessionID;
  const devtools::Page page;

  std::mutex mu;  // guards everything below
  std::optional<JSDialog> open;
  std::uint64_t openedCount = 0;  // tells one waiting dialog from the next
  std::vector<std::string> lines;
  std::size_t linesLeftOut = 0;
  std::vector<Download> downloads;
  // StartWatch sets these four and ~Watch undoes them, except interrupted, which stays until the
  // next StartWatch clears it.
  bool watching = false;
  bool leaving = false;
  bool interrupted = false;
  CancelFunc watchingCancel;
};

TabDialogs::TabDialogs(const TabPage& page) : page_(page) {
  // The background context lets the Watcher's posted answers outlive the context of any one
  // operation.
  auto session = page.Under(Context::Background());
  watcher_ = std::make_shared<Watcher>(session.SessionID(), session);
  if (auto connection = session.State()->GetConnection()) subscription_ = (*connection)->Events().Add(watcher_);
}

std::optional<JSDialog> TabDialogs::Open() const {
  std::lock_guard lock(watcher_->mu);
  return watcher_->open;
}

// One watch at a time: the flags and the cancel function exist once, so a second watch would
// replace the first one's, and whichever ended first would clear them for both.
TabDialogs::Watch TabDialogs::StartWatch(const Context& ctx, bool leaving) {
  auto context = withCancel(ctx);
  std::lock_guard lock(watcher_->mu);
  watcher_->watching = true;
  watcher_->leaving = leaving;
  watcher_->interrupted = false;
  watcher_->watchingCancel = context.cancel;
  // Built directly in the caller's place, as Watch cannot be moved, and with the lock still held,
  // so open is copied in the same step that sets the flags. The cancel function must be copied out
  // above before context is moved from.
  return Watch(*this, std::move(context), watcher_->open);
}

// Drops the cancel function, so that a dialog opening between operations is kept but no longer
// cancels a finished one.
TabDialogs::Watch::~Watch() {
  std::lock_guard lock(dialogs_.watcher_->mu);
  dialogs_.watcher_->watching = false;
  dialogs_.watcher_->leaving = false;
  dialogs_.watcher_->watchingCancel = CancelFunc();
}

bool TabDialogs::Watch::Interrupted(const Context& caller) const {
  std::lock_guard lock(dialogs_.watcher_->mu);
  // When the caller's context has ended as well, that end wins and the dialog is not given as the
  // cause.
  return dialogs_.watcher_->interrupted && !caller.Done();
}

std::string TabDialogs::TakeReport() {
  std::lock_guard lock(watcher_->mu);
  auto lines = std::exchange(watcher_->lines, {});
  // After 23 alerts, for example, there are 20 lines and then "and 3 more dialogs, accepted".
  if (auto leftOut = std::exchange(watcher_->linesLeftOut, 0)) {
    lines.push_back(fmt::format("and {} more dialogs, accepted", leftOut));
  }
  for (const auto& download : std::exchange(watcher_->downloads, {})) lines.push_back(describeDownload(download));
  // Not consumed like the lists: the open dialog is repeated in each report until it is closed.
  if (watcher_->open) lines.push_back(describeOpenDialog(*watcher_->open));
  return fmt::format("{}", fmt::join(lines, "\n"));
}

Status TabDialogs::Answer(const Context& ctx, bool accept) {
  std::optional<JSDialog> dialog;
  std::uint64_t answering = 0;
  {
    // The lock is released before the call below, since the reading thread may need mu for an
    // event before it gets to the reply.
    std::lock_guard lock(watcher_->mu);
    dialog = watcher_->open;
    answering = watcher_->openedCount;
  }
  if (!dialog) return fail("no dialog is open");
  json::object params{{"accept", accept}};
  if (accept && dialog->type == "prompt") params.emplace("promptText", dialog->defaultPrompt);
  // On failure the dialog stays open and nothing is noted, so it can be answered again.
  TRY_WRAP(page_.Under(ctx).Call("Page.handleJavaScriptDialog", std::move(params)), "answering the dialog");
  std::lock_guard lock(watcher_->mu);
  // The page may have raised its next dialog already; that one stays open.
  if (watcher_->openedCount == answering) watcher_->open.reset();
  watcher_->Note(
      fmt::format("{} the {} dialog: {}", accept ? "accepted" : "dismissed", dialog->type, shown(dialog->message)));
  return {};
}

}  // namespace ovrin::browser
