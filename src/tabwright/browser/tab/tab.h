#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "devtools/element.h"
#include "devtools/page.h"
#include "tabwright/browser/tab/action_result.h"
#include "tabwright/snapshot/output_filter.h"
#include "tabwright/snapshot/page_snapshot.h"
#include "tabwright/browser/tab/resolved_element.h"
#include "tabwright/browser/tab/tab_closed.h"
#include "tabwright/browser/tab/tab_info.h"
#include "tabwright/config/config_store.h"

namespace ovrin::browser {

struct ScreenshotOpts {
  bool Full = false;       // the whole page
  std::string Element = {};  // an element id; wins over Full
  int MaxHeight = 0;       // 0: the default cap; negative: none
};

// Work for a tab's worker. It runs under a context that ends with the
// caller's and with the worker's.
using TabOperation = std::function<Result<std::string>(const Context& ctx)>;

// One attached tab and its worker, which runs the operations on the tab
// strictly one at a time while other tabs work in parallel.
class Tab {
 public:
  // The worker is not running yet: start() begins it.
  Tab(std::string target_id, devtools::Page page, std::shared_ptr<const config::ConfigStore> settings);
  // Stops the worker and joins it.
  ~Tab();
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;

  void start();

  // The tab id: the first 7 characters of the target id, lower-cased.
  std::string ID() const;
  const std::string& targetID() const { return target_id_; }
  // Whether the worker has not been told to stop.
  bool live() const { return !worker_.ctx.done(); }

  // Hands op to the worker and waits for its answer, the caller's end or the
  // tab's closing, whichever comes first.
  Result<std::string> enqueue(const Context& ctx, TabOperation op);
  // An agent action: op through the worker, framed as an ActionResult.
  Result<ActionResult> act(const Context& ctx, std::string_view name, TabOperation op);
  // Tells the worker to stop, without waiting for it.
  void stop() { worker_.cancel(); }
  // Stops the worker and waits until it has exited.
  Status Close(const Context& ctx);

  // A request blocked by the network policy during an operation becomes
  // that operation's error.
  void setPolicyErr(Error err);
  void clearPolicyErr();
  std::optional<Error> takePolicyErr();

  // A raw command on the tab's session; the reply's result as JSON text.
  Result<std::string> CDP(const Context& ctx, std::string_view method, std::string_view params);
  Result<TabInfo> Info(const Context& ctx);

  // Interception set-up: the first one marks the tab ready, and every other
  // user of the tab waits for that before acting on it.
  void ensureHijacked();
  Status waitHijackReady(const Context& ctx);

  // Page actions, each run on the worker.
  Result<ActionResult> Open(const Context& ctx, std::string_view url);
  Result<ActionResult> Back(const Context& ctx);
  Result<ActionResult> Forward(const Context& ctx);
  Result<ActionResult> Reload(const Context& ctx);
  Result<ActionResult> Activate(const Context& ctx);
  // Sleeps for a duration text such as 1.5s or 500ms.
  Result<ActionResult> Wait(const Context& ctx, std::string_view duration);
  // Scrolls the page's main scroller by pixels (negative: up).
  Result<ActionResult> Scroll(const Context& ctx, int pixels);
  // Scrolls by the height of the tab's window.
  Result<ActionResult> ScrollPage(const Context& ctx, bool up);
  // The value of a JavaScript expression as text.
  Result<std::string> Eval(const Context& ctx, std::string_view expression);
  // The image as base64 JPEG.
  Result<std::string> Screenshot(const Context& ctx, const ScreenshotOpts& options);

  // Page reading: the accessibility snapshot text in a mode (0: what agents
  // read), and the page as Markdown or HTML, each narrowed by the filter.
  Result<std::string> Snapshot(const Context& ctx, int mode, const snapshot::OutputFilter& filter);
  Result<std::string> Extract(const Context& ctx, bool html, const snapshot::OutputFilter& filter);

  // Element actions on an element id from a snapshot, each run on the worker.
  Result<ActionResult> Click(const Context& ctx, std::string_view id);
  Result<ActionResult> Hover(const Context& ctx, std::string_view id);
  Result<ActionResult> Type(const Context& ctx, std::string_view id, std::string_view text);
  Result<ActionResult> Select(const Context& ctx, std::string_view id, std::string_view option);
  Result<ActionResult> Upload(const Context& ctx, std::string_view id, const std::vector<std::string>& paths);
  // Presses a named key on whatever has focus.
  Result<ActionResult> Key(const Context& ctx, std::string_view name);

  // The tab's URL, or empty when it cannot be read. Called inside operations.
  std::string PageURL(const Context& ctx) const;

 private:
  friend class Browser;
  struct Job {
    Context ctx;
    TabOperation op;
    std::shared_ptr<std::optional<Result<std::string>>> answer;
  };

  void run();
  std::optional<Job> next_job();
  void answer(const Job& job, Result<std::string> out);
  Result<std::string> run_job(const Job& job);

  Result<std::string> doOpen(const Context& ctx, const std::string& url) const;
  Result<ActionResult> navigateAndSettle(const Context& ctx, std::string_view name, std::string_view failure,
                                         Status (devtools::Page::*step)() const);
  Status doActivate(const Context& ctx) const;
  Result<std::string> doScroll(const Context& ctx, int pixels) const;
  Result<std::string> doScreenshot(const Context& ctx, const ScreenshotOpts& options) const;

  // Element actions, on the worker: resolve and prepare the element, then act.
  Result<std::string> doClick(const Context& ctx, const std::string& id) const;
  Result<std::string> clickEl(const Context& ctx, const Element& element, devtools::Point point) const;
  Result<std::string> doHover(const Context& ctx, const std::string& id) const;
  Result<std::string> doType(const Context& ctx, const std::string& id, const std::string& text) const;
  Result<std::string> doSelect(const Context& ctx, const std::string& id, const std::string& option) const;
  Result<std::string> doUpload(const Context& ctx, const std::string& id, const std::vector<std::string>& paths) const;
  Result<std::string> doKey(const Context& ctx, const std::string& name) const;

  // Waits that let an action return once the page has settled; none fails it.
  void waitPageSettle(const Context& ctx) const;
  Status waitPageLoad(const Context& ctx, const std::function<Result<devtools::Navigation>()>& navigate) const;
  void waitNavSettle(const Context& ctx, const std::string& url_before) const;
  bool urlChanged(const Context& ctx, const std::string& url_before) const;
  void waitForContent(const Context& ctx) const;

  // Page reading, on the worker: the snapshot text, and the snapshot itself
  // with every include id checked.
  Result<std::string> doSnapshot(const Context& ctx, snapshot::SnapshotMode mode, const snapshot::OutputFilter& filter) const;
  Result<snapshot::PageSnapshot> snapshotWithIDs(const Context& ctx, snapshot::SnapshotMode mode,
                                       const std::vector<std::string>& includeIDs) const;
  Result<snapshot::PageSnapshot> reloadAndCapture(const Context& ctx, snapshot::SnapshotMode mode) const;
  // Page extraction, on the worker: the page's HTML (scoped by the filter's
  // selectors when it has any), as Markdown unless html is set.
  Result<std::string> doExtract(const Context& ctx, bool html, const snapshot::OutputFilter& filter) const;
  Result<std::string> scopedHTML(const Context& ctx, const snapshot::OutputFilter& filter) const;
  Result<std::string> collectKeptHTML(const Context& ctx, const snapshot::PageSnapshot& owner, snapshot::NodeIndex node,
                                      const std::unordered_set<snapshot::NodeIndex>* excluded,
                                      const std::unordered_set<snapshot::NodeIndex>* split) const;
  // The main frame's loader id: element ids belong to one document.
  Result<std::string> documentID(const Context& ctx) const;

  // The live element of an element id from a snapshot.
  Result<Element> resolveElement(const Context& ctx, std::string_view id) const;
  // Resolves and runs prepare on the element; when that fails, resolves and
  // prepares once more, since the page may have re-rendered the element.
  Result<Element> resolvePrepared(const Context& ctx, std::string_view id,
                                  const std::function<Status(const Element&)>& prepare) const;
  // The node of an element id on the page now, or none.
  Result<std::optional<snapshot::AXNode>> findByID(const Context& ctx, std::string_view id) const;
  // findByID until the node shows up, for at most 2 seconds.
  Result<std::optional<snapshot::AXNode>> findByIDRetry(const Context& ctx, std::string_view id) const;

  devtools::Page page_under(const Context& ctx) const { return page_.WithContext(ctx); }

  const std::string target_id_;
  const devtools::Page page_;
  const std::shared_ptr<const config::ConfigStore> settings_;
  const CancelableContext worker_;

  std::mutex mu_;  // guards queued_, exited_ and every job's answer
  std::condition_variable changed_;
  std::optional<Job> queued_;  // the one job waiting beside the running one
  bool exited_ = false;
  ContextCallback wake_on_close_;

  std::mutex policy_mu_;
  std::optional<Error> policy_err_;

  std::mutex ready_mu_;
  std::condition_variable ready_changed_;
  bool hijack_ready_ = false;

  std::jthread thread_;  // last: joined before the state it uses goes
};

using TabPtr = std::shared_ptr<Tab>;

}  // namespace ovrin::browser
