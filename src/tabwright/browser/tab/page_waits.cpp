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

void PageWaits::waitPageSettle(const Context& ctx) const { settle(ctx, kSettleWindow); }

void PageWaits::settle(const Context& ctx, Clock::duration window) const {
  auto budget = with_timeout(ctx, kSettleBudget);
  (void)devtools::waitDOMStable(page_.under(budget.ctx), window, kSettleTolerance);
}

// A page that sends itself on by script while it settles after its load (a
// sign-in wall, a locale page) is followed to the next document's load; one
// that does so while loading is followed by the load wait itself. Both waits
// are set up before navigating, so nothing between the load and the watch is
// missed. The watch lasts only as long as the settle wait: a page quiet for a
// whole window has settled, and every other open keeps its speed.
Status PageWaits::waitPageLoad(const Context& ctx, const std::function<Result<devtools::Navigation>()>& navigate) const {
  const auto page = page_.under(ctx);
  auto load = page.navigation().WaitNavigation("load");
  // The document whose load counts, known once it has loaded: a document
  // left before (a blocked navigation's error page) may load after this
  // navigation has started, and must not pass for a page sending itself on.
  auto loaded = std::make_shared<std::string>();
  auto redirect_starts = navigationAfterLoad(page, loaded, false);
  auto redirect_arrives = navigationAfterLoad(page, loaded, true);
  auto navigation = TRY(navigate());
  if (navigation.loader_id.empty()) {
    waitPageSettle(ctx);
    return {};
  }
  TRY_WRAP(load.Wait(navigation.loader_id), "waiting for load event");
  *loaded = load.loaderID();
  waitPageSettle(ctx);
  // Only what was reported meanwhile: an ended context still hands over the
  // events already in.
  auto reported = with_timeout(ctx, Clock::duration::zero());
  if (redirect_starts && redirect_arrives && redirect_starts->Wait(reported.ctx)) {
    TRY_WRAP(redirect_arrives->Wait(ctx), "waiting for load event");
    waitPageSettle(ctx);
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
  const auto frame = page_.targetID();
  auto ended = [seen, arrived] { return seen->started && arrived; };
  return page.WaitEvents(
      {{"Page.lifecycleEvent",
        [seen, frame, loaded](const boost::json::object& params) {
          if (devtools::string_field(params, "frameId") == frame && devtools::string_field(params, "name") == "load" &&
              devtools::string_field(params, "loaderId") == *loaded) {
            seen->loaded = true;
          }
          return false;
        }},
       {"Page.loadEventFired", [ended](const boost::json::object&) { return ended(); }},
       {"Page.frameStoppedLoading",
        [frame, ended](const boost::json::object& params) {
          return devtools::string_field(params, "frameId") == frame && ended();
        }},
       {"Page.frameStartedNavigating", [seen, frame, arrived](const boost::json::object& params) {
          if (!seen->loaded || devtools::string_field(params, "frameId") != frame) return false;
          if (devtools::string_field(params, "navigationType").ends_with("SameDocument")) return false;
          seen->started = true;
          return !arrived;
        }}});
}

PageWaits::Before PageWaits::markNavigation(const Context& ctx, bool ask_page) const {
  Before before{.url = {},
                .mark = std::nullopt,
                .navigations = nullptr,
                .leaves = std::make_shared<bool>(false),
                .stays = std::make_shared<bool>(false),
                .to_fragment = std::make_shared<bool>(false),
                .requests = nullptr};
  // The URL is only watched when the page's answers cannot be had.
  const auto withURL = [&] {
    before.url = page_.URL(ctx);
    return before;
  };
  if (!ask_page) return withURL();
  const auto frame = page_.targetID();
  auto mainFrame = [frame](const boost::json::object& params) { return devtools::string_field(params, "frameId") == frame; };
  auto events = page_.under(ctx).WaitEvents(
      {{"Page.frameRequestedNavigation", [leaves = before.leaves, mainFrame](const boost::json::object& params) {
          return *leaves = mainFrame(params);
        }},
       {"Page.navigatedWithinDocument",
        [stays = before.stays, to_fragment = before.to_fragment, mainFrame](const boost::json::object& params) {
          if (!mainFrame(params)) return false;
          *to_fragment = devtools::string_field(params, "navigationType") == "fragment";
          return *stays = true;
        }}});
  if (!events) return withURL();
  before.navigations = std::make_shared<devtools::EventWait>(std::move(*events));
  if (auto requests = devtools::RequestWatch::Start(page_.under(ctx))) before.requests = std::move(*requests);
  auto mark = devtools::activity_mark(page_.under(ctx), {.next_document = true});
  if (!mark) return withURL();
  before.mark = std::move(*mark);
  return before;
}

Status PageWaits::afterInput(const Context& ctx, const std::function<Status()>& input, bool ask_page) const {
  const auto before = markNavigation(ctx, ask_page);
  TRY(input());
  // The page's tasks after the input, and our mark among them, run once the
  // page has drawn: a tab behind another draws only when asked.
  devtools::request_frame(page_.under(ctx));
  waitNavSettle(ctx, before);
  return {};
}

// The next document and its content share one budget: while a navigation
// has not committed, the browser holds every question to the page, so a
// navigation that never does would hold the action. The settle wait is left
// out then, since the page cannot answer it either.
void PageWaits::waitNavSettle(const Context& ctx, const Before& before) const {
  auto budget = with_timeout(ctx, kContentBudget);
  if (!navigated(ctx, budget.ctx, before)) return waitPageSettle(ctx);
  switch (waitForContent(budget.ctx, before)) {
    case Arrival::held:
      report_ = kStillLoading;
      return;
    case Arrival::loaded:
      return settleLoaded(ctx, before);
    case Arrival::changed:
      return waitPageSettle(ctx);
  }
}

// Until the loaded document's requests are done and it has been quiet over
// the short window since.
void PageWaits::settleLoaded(const Context& ctx, const Before& before) const {
  auto budget = with_timeout(ctx, kSettleBudget);
  do {
    settle(budget.ctx, kLoadedSettleWindow);
  } while (before.requests->inFlight() > 0 && budget.ctx.sleep(kContentPoll));
}

std::string PageWaits::takeReport() const { return std::exchange(report_, {}); }

// Once the tasks the action queued in the page have run, a navigation it
// started has been requested or has replaced the document; a short grace
// lets the browser's report of it arrive. A move to a fragment of the same
// document is no navigation to wait for. Without the page's mark, a changed
// URL within a short watch tells.
bool PageWaits::navigated(const Context& ctx, const Context& budget, const Before& before) const {
  if (!before.mark || !before.navigations) return urlChanged(ctx, before.url);
  auto now = devtools::activity_mark(page_.under(budget), {.after_tasks = true, .next_document = true});
  if (now && now->watcher != before.mark->watcher) return true;
  auto grace = with_timeout(ctx, kNavigationGrace);
  (void)before.navigations->Wait(grace.ctx);
  return *before.leaves || (*before.stays && !*before.to_fragment);
}

bool PageWaits::urlChanged(const Context& ctx, const std::string& url_before) const {
  auto budget = with_timeout(ctx, kURLChangeBudget);
  while (true) {
    auto url = page_.URL(budget.ctx);
    if (!url.empty() && url != url_before) return true;
    if (!budget.ctx.sleep(kURLChangeInterval)) return false;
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
  const auto page = page_.under(budget);
  // The document being left still shows until the next one arrives.
  const std::string left = before.mark && *before.leaves ? before.mark->watcher : std::string();
  std::optional<devtools::ActivityMark> first;
  bool held = false;
  do {
    auto now = devtools::activity_mark(page, {.next_document = true});
    held = !now && budget.err().has_value();
    if (!now || now->watcher == left) continue;
    // A document of its own (not the one a same-document navigation fills),
    // loaded and fetching nothing more.
    if (now->loaded && before.mark && now->watcher != before.mark->watcher && before.requests &&
        before.requests->inFlight() == 0) {
      return Arrival::loaded;
    }
    if (!first || now->watcher != first->watcher) {
      first = std::move(*now);
      continue;
    }
    if (now->changes - first->changes > kContentChangeShare * std::max(first->elements, 1.0)) return Arrival::changed;
  } while (budget.sleep(kContentPoll));
  return first || !held ? Arrival::changed : Arrival::held;
}

}  // namespace ovrin::browser
