#include "tabwright/browser/tab/page_waits.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "devtools/drawing_hold.h"
#include "devtools/json_fields.h"
#include "devtools/page_activity.h"
#include "devtools/page_navigation.h"

namespace ovrin::browser {

namespace {

using namespace std::chrono_literals;

constexpr Clock::duration kSettleBudget = 2s;
// The page counts as settled once what changed over this long is at most
// the tolerated share of it: a ticking clock is tolerated, a page still
// building its content is not.
constexpr Clock::duration kSettleWindow = 250ms;
constexpr double kSettleTolerance = 0.01;
// A new document that has loaded and fetches nothing more has run its
// scripts and load handlers; what they start shows within a shorter window.
constexpr Clock::duration kLoadedSettleWindow = 90ms;
// How long the browser's report of a navigation the page requested may lag
// behind the page's own answer.
constexpr Clock::duration kNavigationGrace = 30ms;
// Without the page's answer (a dialog holds its scripts), a URL change tells.
constexpr Clock::duration kURLChangeBudget = 200ms;
constexpr Clock::duration kURLChangeInterval = 25ms;
constexpr Clock::duration kContentBudget = 2s;
constexpr Clock::duration kContentPoll = 50ms;
constexpr double kContentChangeShare = 0.01;
constexpr std::string_view kStillLoading = "navigation still loading";

}  // namespace

void PageWaits::WaitPageSettle(const Context& ctx) const { settle(ctx, kSettleWindow); }

void PageWaits::settle(const Context& ctx, Clock::duration window) const {
  auto budget = withTimeout(ctx, kSettleBudget);
  (void)devtools::waitDOMStable(page_.Under(budget.ctx), window, kSettleTolerance);
}

// A page that sends itself on by script while it settles after its load (a
// sign-in wall, a locale page) is followed to the next document's load; one
// that does so while loading is followed by the load wait itself. Both waits
// are set up before navigating, so nothing between the load and the watch is
// missed. The watch lasts only as long as the settle wait: a page quiet for a
// whole window has settled, and every other open keeps its speed.
Status PageWaits::WaitPageLoad(const Context& ctx, const std::function<Result<devtools::Navigation>()>& navigate) const {
  const auto page = page_.Under(ctx);
  auto load = page.Navigation().WaitNavigation("load");
  // The document whose load counts, known once it has loaded: a document
  // left before (a blocked navigation's error page) may load after this
  // navigation has started, and must not pass for a page sending itself on.
  auto loaded = std::make_shared<std::string>();
  auto redirectStarts = navigationAfterLoad(page, loaded, false);
  auto redirectArrives = navigationAfterLoad(page, loaded, true);
  auto navigation = TRY(navigate());
  if (navigation.loaderID.empty()) {
    WaitPageSettle(ctx);
    return {};
  }
  TRY_WRAP(load.Wait(navigation.loaderID), "waiting for load event");
  *loaded = load.LoaderID();
  WaitPageSettle(ctx);
  // Only what was reported meanwhile: an ended context still hands over the
  // events already in.
  auto reported = withTimeout(ctx, Clock::duration::zero());
  if (redirectStarts && redirectArrives && redirectStarts->Wait(reported.ctx)) {
    TRY_WRAP(redirectArrives->Wait(ctx), "waiting for load event");
    WaitPageSettle(ctx);
  }
  return {};
}

// Ends at the first navigation of the main frame to another document that
// starts after the load of the document loaded names; with arrived, once
// that navigation has brought its document's load or stopped without one (a
// download). The callbacks run when the wait runs, after that load.
Result<devtools::EventWait> PageWaits::navigationAfterLoad(const devtools::Page& page,
                                                           std::shared_ptr<const std::string> loaded,
                                                           bool arrived) const {
  struct Seen {
    bool loaded = false;
    bool started = false;
  };
  auto seen = std::make_shared<Seen>();
  const auto frame = page_.TargetID();
  auto ended = [seen, arrived] { return seen->started && arrived; };
  return page.WaitEvents(
      {{"Page.lifecycleEvent",
        [seen, frame, loaded](const boost::json::object& params) {
          if (devtools::stringField(params, "frameId") == frame && devtools::stringField(params, "name") == "load" &&
              devtools::stringField(params, "loaderId") == *loaded) {
            seen->loaded = true;
          }
          return false;
        }},
       {"Page.loadEventFired", [ended](const boost::json::object&) { return ended(); }},
       {"Page.frameStoppedLoading",
        [frame, ended](const boost::json::object& params) {
          return devtools::stringField(params, "frameId") == frame && ended();
        }},
       {"Page.frameStartedNavigating", [seen, frame, arrived](const boost::json::object& params) {
          if (!seen->loaded || devtools::stringField(params, "frameId") != frame) return false;
          if (devtools::stringField(params, "navigationType").ends_with("SameDocument")) return false;
          seen->started = true;
          return !arrived;
        }}});
}

PageWaits::Before PageWaits::markNavigation(const Context& ctx, bool askPage) const {
  Before before{.url = {},
                .mark = std::nullopt,
                .navigations = nullptr,
                .leaves = std::make_shared<bool>(false),
                .stays = std::make_shared<bool>(false),
                .toFragment = std::make_shared<bool>(false),
                .requests = nullptr};
  // The URL is only watched when the page's answers cannot be had.
  const auto withURL = [&] {
    before.url = page_.URL(ctx);
    return before;
  };
  if (!askPage) return withURL();
  const auto frame = page_.TargetID();
  auto mainFrame = [frame](const boost::json::object& params) { return devtools::stringField(params, "frameId") == frame; };
  auto events = page_.Under(ctx).WaitEvents(
      {{"Page.frameRequestedNavigation", [leaves = before.leaves, mainFrame](const boost::json::object& params) {
          return *leaves = mainFrame(params);
        }},
       {"Page.navigatedWithinDocument",
        [stays = before.stays, toFragment = before.toFragment, mainFrame](const boost::json::object& params) {
          if (!mainFrame(params)) return false;
          *toFragment = devtools::stringField(params, "navigationType") == "fragment";
          return *stays = true;
        }}});
  if (!events) return withURL();
  before.navigations = std::make_shared<devtools::EventWait>(std::move(*events));
  if (auto requests = devtools::RequestWatch::Start(page_.Under(ctx))) before.requests = std::move(*requests);
  // The document the input goes to, in the world remembered for it.
  auto mark = devtools::activityMark(page_.Under(ctx));
  if (!mark) return withURL();
  before.mark = std::move(*mark);
  return before;
}

Status PageWaits::AfterInput(const Context& ctx, const std::function<Status()>& input, bool askPage) const {
  const auto before = markNavigation(ctx, askPage);
  TRY(input());
  // The page's tasks after the input, and our mark among them, run once the
  // page has drawn: a tab behind another draws only when asked, one in front
  // by itself.
  if (!before.mark || !before.mark->shown) devtools::requestFrame(page_.Under(ctx));
  waitNavSettle(ctx, before);
  return {};
}

// The next document and its content share one budget: while a navigation
// has not committed, the browser holds every question to the page, so a
// navigation that never does would hold the action. The settle wait is left
// out then, since the page cannot answer it either.
void PageWaits::waitNavSettle(const Context& ctx, const Before& before) const {
  auto budget = withTimeout(ctx, kContentBudget);
  if (!navigated(ctx, budget.ctx, before)) return WaitPageSettle(ctx);
  switch (waitForContent(budget.ctx, before)) {
    case Arrival::Held:
      report_ = kStillLoading;
      return;
    case Arrival::Loaded:
      return settleLoaded(ctx, before);
    case Arrival::Changed:
      return WaitPageSettle(ctx);
  }
}

// Until the loaded document's requests are done and it has been quiet over
// the short window since.
void PageWaits::settleLoaded(const Context& ctx, const Before& before) const {
  auto budget = withTimeout(ctx, kSettleBudget);
  do {
    settle(budget.ctx, kLoadedSettleWindow);
  } while (before.requests->InFlight() > 0 && budget.ctx.Sleep(kContentPoll));
}

std::string PageWaits::TakeReport() const { return std::exchange(report_, {}); }

// Once the tasks the action queued in the page have run, a navigation it
// started has been requested or has replaced the document; a short grace
// lets the browser's report of it arrive. A move to a fragment of the same
// document is no navigation to wait for. Without the page's mark, a changed
// URL within a short watch tells.
bool PageWaits::navigated(const Context& ctx, const Context& budget, const Before& before) const {
  if (!before.mark || !before.navigations) return urlChanged(ctx, before.url);
  auto now = devtools::activityMark(page_.Under(budget), {.afterTasks = true, .nextDocument = true});
  if (now && now->watcher != before.mark->watcher) return true;
  auto grace = withTimeout(ctx, kNavigationGrace);
  (void)before.navigations->Wait(grace.ctx);
  return *before.leaves || (*before.stays && !*before.toFragment);
}

bool PageWaits::urlChanged(const Context& ctx, const std::string& urlBefore) const {
  auto budget = withTimeout(ctx, kURLChangeBudget);
  while (true) {
    auto url = page_.URL(budget.ctx);
    if (!url.empty() && url != urlBefore) return true;
    if (!budget.ctx.Sleep(kURLChangeInterval)) return false;
  }
}

// Once the navigation has reached its document: until a new document has
// loaded with none of its requests under way, or the document has changed
// by more than a small share since it was first seen, as content that a
// script fetches does; the settle wait then watches what comes right after. Held when the budget ran out on a
// page held by a navigation that has not committed; a navigation that ended
// without a document (a download, an empty answer) leaves the page it left
// answering again.
PageWaits::Arrival PageWaits::waitForContent(const Context& budget, const Before& before) const {
  const auto page = page_.Under(budget);
  // The document being left still shows until the next one arrives.
  const std::string left = before.mark && *before.leaves ? before.mark->watcher : std::string();
  std::optional<devtools::ActivityMark> first;
  bool held = false;
  do {
    auto now = devtools::activityMark(page, {.nextDocument = true});
    held = !now && budget.Err().has_value();
    if (!now || now->watcher == left) continue;
    // A document of its own (not the one a same-document navigation fills),
    // loaded and fetching nothing more.
    if (now->loaded && before.mark && now->watcher != before.mark->watcher && before.requests &&
        before.requests->InFlight() == 0) {
      return Arrival::Loaded;
    }
    if (!first || now->watcher != first->watcher) {
      first = std::move(*now);
      continue;
    }
    if (now->changes - first->changes > kContentChangeShare * std::max(first->elements, 1.0)) return Arrival::Changed;
  } while (budget.Sleep(kContentPoll));
  return first || !held ? Arrival::Changed : Arrival::Held;
}

}  // namespace ovrin::browser
