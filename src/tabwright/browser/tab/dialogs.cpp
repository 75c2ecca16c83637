/*
 * Follows a tab's dialogs and downloads from session events and turns them into report lines,
 * errors and answers. The Watcher takes events on the reading thread and shares its state, under
 * mu, with the threads that run operations. An operation holds a Watch while it runs; a dialog
 * that must wait for an answer is stored in open and cancels that Watch's context. answer later
 * settles the dialog, and takeReport hands over what has gathered.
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

// Cut before quoting, so the limit applies to the page's own text and the closing quote is never
// lost.
std::string shown(std::string_view text) { return quote(truncate_utf8(text, kMessageLimit)); }

struct Download {
  std::string guid;
  std::string name;
  std::string state;  // "completed" or "canceled" once it ended
};

std::string describeDownload(const Download& download) {
  auto line = fmt::format("download started: {}", shown(download.name));
  if (!download.state.empty()) line += fmt::format(" ({})", download.state);
  return line;
}

}  // namespace

std::string describeOpenDialog(const JSDialog& dialog) {
  auto line = fmt::format("a {} dialog is open: {}", dialog.Type, shown(dialog.Message));
  if (dialog.Type == "prompt") line += fmt::format(" (default text {})", shown(dialog.DefaultPrompt));
  return line + "; press Enter to accept or Escape to dismiss";
}

Error ErrDialogOpen(const JSDialog& dialog) { return Error::of<DialogOpen>(describeOpenDialog(dialog)); }

// Receives the session's events on the connection's reading thread, so it
// never waits for the browser: its answers are posted.
struct TabDialogs::Watcher : devtools::EventSink {
  Watcher(std::string session, devtools::Page on) : session_id(std::move(session)), page(std::move(on)) {}

  void on_event(const devtools::EventPtr& event) override {
    // The hub belongs to the whole connection, so events of other sessions arrive here too.
    if (event->session_id != session_id) return;
    const auto* params = event->params.if_object();
    if (params == nullptr) return;
    if (event->method == "Page.javascriptDialogOpening") opened(*params);
    if (event->method == "Page.javascriptDialogClosed") closed();
    if (event->method == "Page.downloadWillBegin") downloadBegan(*params);
    if (event->method == "Page.downloadProgress") downloadMoved(*params);
  }
  void on_closed(const Error&) override {}

  // Decides under the lock but acts after releasing it. An alert is noted and accepted, as is a
  // beforeunload while leaving; a beforeunload at other times waits for an answer like a confirm.
  void opened(const json::object& params) {
    JSDialog dialog{.Type = devtools::string_field(params, "type"),
                    .Message = devtools::string_field(params, "message"),
                    .DefaultPrompt = devtools::string_field(params, "defaultPrompt")};
    CancelFunc interrupt;
    bool accept_now = true;
    {
      std::lock_guard lock(mu);
      if (dialog.Type == "alert") {
        note(fmt::format("the page showed an alert: {}", shown(dialog.Message)));
      } else if (dialog.Type == "beforeunload" && leaving) {
        note(fmt::format("accepted the beforeunload dialog to leave the page: {}", shown(dialog.Message)));
      } else {
        accept_now = false;
        open = std::move(dialog);
        ++opened_count;
        // Without a watch there is nothing to cancel; the next watch finds the dialog through
        // openAtStart.
        if (watching) {
          interrupted = true;
          // Copied so that it can be called once the lock is released.
          interrupt = watching_cancel;
        }
      }
    }
    if (accept_now) page.Post("Page.handleJavaScriptDialog", {{"accept", true}});
    interrupt();
  }

  // Also runs when the dialog was closed by something other than answer.
  void closed() {
    std::lock_guard lock(mu);
    open.reset();
  }

  // Under mu.
  void note(std::string line) {
    if (lines.size() < kLineLimit) {
      lines.push_back(std::move(line));
    } else {
      ++lines_left_out;
    }
  }

  void downloadBegan(const json::object& params) {
    std::lock_guard lock(mu);
    // Downloads past the limit are dropped without a count, and their later progress events match
    // no entry.
    if (downloads.size() >= kDownloadLimit) return;
    downloads.push_back({.guid = devtools::string_field(params, "guid"),
                         .name = devtools::string_field(params, "suggestedFilename"),
                         .state = {}});
  }

  void downloadMoved(const json::object& params) {
    auto state = devtools::string_field(params, "state");
    // Other states are progress on the way and leave the download without an ending.
    if (state != "completed" && state != "canceled") return;
    auto guid = devtools::string_field(params, "guid");
    std::lock_guard lock(mu);
    // A download already handed to a report is no longer listed, so its ending goes unreported.
    for (auto& download : downloads) {
      if (download.guid == guid) download.state = state;
    }
  }

  const std::string session_id;
  const devtools::Page page;

  std::mutex mu;  // guards everything below
  std::optional<JSDialog> open;
  // It only grows, and is not reset when a dialog closes.
  std::uint64_t opened_count = 0;  // tells one waiting dialog from the next
  std::vector<std::string> lines;
  std::size_t lines_left_out = 0;
  std::vector<Download> downloads;
  bool watching = false;
  bool leaving = false;
  bool interrupted = false;
  CancelFunc watching_cancel;
};

TabDialogs::TabDialogs(const TabPage& page) : page_(page) {
  auto session = page.under(Context::background());
  watcher_ = std::make_shared<Watcher>(session.session_id(), session);
  // The hub gets the same watcher that the methods below read, so both sides work on one state.
  if (auto connection = session.state()->connection()) subscription_ = (*connection)->events().add(watcher_);
}

std::optional<JSDialog> TabDialogs::open() const {
  std::lock_guard lock(watcher_->mu);
  return watcher_->open;
}

// The watcher has room for one watch at a time, so watches must not overlap: a second would
// replace the first's cancel function, and the end of either clears it.
TabDialogs::Watch TabDialogs::watch(const Context& ctx, bool leaving) {
  auto context = with_cancel(ctx);
  std::lock_guard lock(watcher_->mu);
  watcher_->watching = true;
  watcher_->leaving = leaving;
  watcher_->interrupted = false;
  watcher_->watching_cancel = context.cancel;
  return Watch(*this, std::move(context), watcher_->open);
}

// Once the operation is over, a new dialog must not cancel its context. The interrupted flag stays
// as it is until the next watch resets it.
TabDialogs::Watch::~Watch() {
  std::lock_guard lock(dialogs_.watcher_->mu);
  dialogs_.watcher_->watching = false;
  dialogs_.watcher_->leaving = false;
  dialogs_.watcher_->watching_cancel = CancelFunc();
}

// If the caller's own context has ended too, that counts as the cause and this returns false.
bool TabDialogs::Watch::interrupted(const Context& caller) const {
  std::lock_guard lock(dialogs_.watcher_->mu);
  return dialogs_.watcher_->interrupted && !caller.done();
}

// Lines, the overflow count and downloads are emptied as they are read, so each is reported once.
// The open dialog is only read, so every report repeats it until it closes.
std::string TabDialogs::takeReport() {
  std::lock_guard lock(watcher_->mu);
  auto lines = std::exchange(watcher_->lines, {});
  if (auto left_out = std::exchange(watcher_->lines_left_out, 0)) {
    lines.push_back(fmt::format("and {} more dialogs, accepted", left_out));
  }
  for (const auto& download : std::exchange(watcher_->downloads, {})) lines.push_back(describeDownload(download));
  if (watcher_->open) lines.push_back(describeOpenDialog(*watcher_->open));
  return fmt::format("{}", fmt::join(lines, "\n"));
}

Status TabDialogs::answer(const Context& ctx, bool accept) {
  std::optional<JSDialog> dialog;
  std::uint64_t answering = 0;
  {
    std::lock_guard lock(watcher_->mu);
    dialog = watcher_->open;
    // Remembers which dialog is being answered. If this is 3 and another opens during the call,
    // the count becomes 4 and the new dialog is left in open.
    answering = watcher_->opened_count;
  }
  if (!dialog) return fail("no dialog is open");
  json::object params{{"accept", accept}};
  if (accept && dialog->Type == "prompt") params.emplace("promptText", dialog->DefaultPrompt);
  // Called without the lock: on_event needs mu on the reading thread, which must not stall while
  // this waits for the browser.
  TRY_WRAP(page_.under(ctx).Call("Page.handleJavaScriptDialog", std::move(params)), "answering the dialog");
  std::lock_guard lock(watcher_->mu);
  // The page may have raised its next dialog already; that one stays open.
  if (watcher_->opened_count == answering) watcher_->open.reset();
  watcher_->note(
      fmt::format("{} the {} dialog: {}", accept ? "accepted" : "dismissed", dialog->Type, shown(dialog->Message)));
  return {};
}

}  // namespace ovrin::browser
