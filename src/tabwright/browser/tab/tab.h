#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "devtools/page.h"
#include "tabwright/browser/connection_errors.h"
#include "tabwright/browser/tab/action_result.h"
#include "tabwright/browser/tab/dialogs.h"
#include "tabwright/browser/tab/element_actions.h"
#include "tabwright/browser/tab/frames.h"
#include "tabwright/browser/tab/interception.h"
#include "tabwright/browser/tab/own_pages.h"
#include "tabwright/browser/tab/page_actions.h"
#include "tabwright/browser/tab/page_reading.h"
#include "tabwright/browser/tab/page_waits.h"
#include "tabwright/browser/tab/popups.h"
#include "tabwright/browser/tab/tab_info.h"
#include "tabwright/browser/tab/tab_page.h"
#include "tabwright/browser/tab/tab_parts.h"
#include "tabwright/browser/tab/tab_worker.h"
#include "tabwright/config/config_store.h"
#include "tabwright/snapshot/output_filter.h"
#include "tabwright/snapshot/roles.h"

namespace ovrin::browser {

// A tab id is this many characters of its target id, lower-cased.
inline constexpr std::size_t kTabIDLength = 7;
std::string prefixOf(std::string_view targetID);

// One attached tab: its page and its worker, which runs the tab's operations
// strictly one at a time while other tabs work in parallel. Each operation is
// done by one of the tab's parts (page actions, element actions, page
// reading); the tab queues it, keeps it clear of JavaScript dialogs and frames
// its outcome.
class Tab {
 public:
  // The worker is not running yet: start() begins it. own_surface tells
  // what of Ovrin its operations keep away from.
  Tab(std::string targetID, devtools::Page page, std::shared_ptr<const config::ConfigStore> settings,
      OwnPages::Source ownSurface);
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;

  void Start() { worker_.Start(); }

  // The tab id: the first 7 characters of the target id, lower-cased.
  std::string ID() const;
  const std::string& TargetID() const { return page_.TargetID(); }
  // Whether the worker has not been told to stop.
  bool Live() const { return worker_.Live(); }

  // Runs op on the worker and waits for its answer, the caller's end or the
  // tab's closing, whichever comes first. A request blocked by the network
  // policy while op ran becomes its error; a lost connection reads as one.
  // While the tab shows one of Ovrin's own pages, before op or after it,
  // op's answer is that refusal: what it read or did there is not given out.
  template <class Op>
  auto Enqueue(const Context& ctx, Op op) -> std::invoke_result_t<Op, const Context&> {
    return worker_.Enqueue(ctx, [this, op = std::move(op)](const Context& opCtx) {
      using Answer = std::invoke_result_t<Op, const Context&>;
      if (ownPages_.Shown(opCtx)) return Answer(fail(ErrOwnPageTab(ID())));
      interception_.ClearPolicyErr();
      auto out = op(opCtx);
      auto blocked = interception_.TakePolicyErr();
      if (ownPages_.Shown(opCtx)) return Answer(fail(ErrOwnPageTab(ID())));
      if (blocked) return Answer(fail(newConnError(std::move(*blocked))));
      return newConnError(std::move(out));
    });
  }
  // How an action meets a JavaScript dialog that waits for an answer: it is
  // refused while one is open, or it answers one, or it leaves the page, so
  // a beforeunload dialog on the way is accepted.
  enum class DialogUse { Refused, Answers, Leaves };
  // Whether a demo brings the tab forward before the action.
  enum class InDemo { BroughtForward, LeftBehind };
  using ActionOp = std::function<Result<std::string>(const Context&, const TabParts&)>;
  // An agent action: op through the worker on the tab's parts, framed as an
  // ActionResult under name.
  Result<ActionResult> Act(const Context& ctx, std::string_view name, DialogUse use, ActionOp op,
                           InDemo demo = InDemo::BroughtForward);
  // A reading through the worker: op on the tab's parts, or, while a dialog
  // waits, onDialog on it instead.
  template <class Op, class OnDialog>
  auto Read(const Context& ctx, Op op, OnDialog onDialog) -> std::invoke_result_t<Op, const Context&, const TabParts&> {
    return Enqueue(ctx, [this, op = std::move(op), onDialog = std::move(onDialog)](const Context& opCtx) {
      return guardedRead(opCtx, op, onDialog);
    });
  }
  // Tells the worker to stop, without waiting for it.
  void CancelWorker() { worker_.Cancel(); }
  // Stops the worker and waits until it has exited.
  Status Close(const Context& ctx) { return worker_.Close(ctx); }

  TabInterception& Interception() { return interception_; }
  TabFrames& Frames() { return frames_; }

  // A raw command on the tab's session; the reply's result as JSON text.
  Result<std::string> CDP(const Context& ctx, std::string_view method, std::string_view params);
  Result<TabInfo> Info(const Context& ctx);

  // What the registry and the front end ask of a tab beside the agent's
  // verbs: opening an address, and bringing the tab forward.
  Result<ActionResult> Open(const Context& ctx, std::string_view url);
  Result<ActionResult> Activate(const Context& ctx);
  // What the tab shows of Ovrin's own, checked before an action is queued.
  OwnSurfacePtr OwnSurface() const { return ownPages_.Surface(); }

  // Page reading: the accessibility snapshot text in a mode, and the page as
  // Markdown or HTML, each narrowed by the filter.
  Result<std::string> Snapshot(const Context& ctx, snapshot::SnapshotMode mode, const snapshot::OutputFilter& filter);
  Result<std::string> Extract(const Context& ctx, bool html, const snapshot::OutputFilter& filter);

  // The tab's URL, or empty when it cannot be read.
  std::string PageURL(const Context& ctx) const { return page_.URL(ctx); }

 private:
  // An action in the worker: refused while a dialog waits, unless it answers
  // one; a dialog opening meanwhile ends it early but not as a failure; the
  // report tells what the page did, the tabs it opened included.
  Result<ActionResult> guardedAction(const Context& opCtx, const std::string& name, DialogUse use,
                                     const ActionOp& op);
  // A reading in the worker; while a dialog waits, onDialog decides instead.
  template <class Op, class OnDialog>
  auto guardedRead(const Context& opCtx, const Op& op, const OnDialog& onDialog)
      -> std::invoke_result_t<Op, const Context&, const TabParts&> {
    const auto watch = dialogs_.StartWatch(opCtx, false);
    if (const auto& open = watch.OpenAtStart()) return onDialog(*open);
    auto out = op(watch.Ctx(), parts_);
    if (watch.Interrupted(opCtx)) {
      if (auto open = dialogs_.Open()) return onDialog(*open);
    }
    return out;
  }

  const TabPage page_;
  const std::shared_ptr<const config::ConfigStore> settings_;
  const OwnPages ownPages_;
  TabInterception interception_{page_, [this] { return ownPages_.Surface(); }};
  TabFrames frames_{page_, interception_};
  const PageWaits waits_{page_};
  const PageReading reading_{page_, frames_, waits_};
  const PageActions pageActions_{page_, frames_, waits_, reading_};
  const ElementActions elementActions_{page_, frames_, waits_, reading_};
  TabDialogs dialogs_{page_};
  const TabPopups popups_{page_, frames_, [this] { return ownPages_.Surface(); }};
  const TabParts parts_{pageActions_, elementActions_, reading_, waits_, dialogs_, ownPages_};
  TabWorker worker_;  // last: its thread stops before the parts it uses go
};

using TabPtr = std::shared_ptr<Tab>;

}  // namespace ovrin::browser
