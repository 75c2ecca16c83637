#include "tabwright/browser/tab/page_waits.h"

#include <algorithm>

#include "devtools/json_fields.h"

namespace ovrin::browser {

namespace {

using namespace std::chrono_literals;

constexpr Clock::duration kSettleBudget = 2s;
// The page counts as settled once what changed over this long is at most
// the tolerated share of it: a ticking clock is tolerated, a page still
// building its content is not.
constexpr Clock::duration kSettleWindow = 250ms;
constexpr double kSettleTolerance = 0.01;
// How long the browser's report of a navigation the page requested may lag
// behind the page's own answer.
constexpr Clock::duration kNavigationGrace = 30ms;
// Without the page's answer (a dialog holds its scripts), a URL change tells.
constexpr Clock::duration kURLChangeBudget = 200ms;
constexpr Clock::duration kURLChangeInterval = 25ms;
constexpr Clock::duration kContentBudget = 2s;
constexpr Clock::duration kContentPoll = 50ms;
constexpr double kContentChangeShare = 0.01;

}  // namespace

void PageWaits::waitPageSettle(const Context& ctx) const {
  auto budget = with_timeout(ctx, kSettleBudget);
  (void)page_.under(budget.ctx).WaitDOMStable(kSettleWindow, kSettleTolerance);
}

Status PageWaits::waitPageLoad(const Context& ctx, const std::function<Result<devtools::Navigation>()>& navigate) const {
  auto load = page_.under(ctx).WaitNavigation("load");
  auto navigation = TRY(navigate());
  if (!navigation.loader_id.empty()) {
    TRY_WRAP(load.Wait(navigation.loader_id), "waiting for load event");
  }
  waitPageSettle(ctx);
  return {};
}

PageWaits::Before PageWaits::markNavigation(const Context& ctx, bool ask_page) const {
  Before before{.url = {},
                .mark = std::nullopt,
                .navigations = nullptr,
                .leaves = std::make_shared<bool>(false),
                .stays = std::make_shared<bool>(false),
                .to_fragment = std::make_shared<bool>(false)};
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
  auto mark = devtools::activity_mark(page_.under(ctx));
  if (!mark) return withURL();
  before.mark = std::move(*mark);
  return before;
}

Status PageWaits::afterInput(const Context& ctx, const std::function<Status()>& input, bool ask_page) const {
  const auto before = markNavigation(ctx, ask_page);
  TRY(input());
  waitNavSettle(ctx, before);
  return {};
}

void PageWaits::waitNavSettle(const Context& ctx, const Before& before) const {
  if (navigated(ctx, before)) waitForContent(ctx, before);
  waitPageSettle(ctx);
}

// Once the tasks the action queued in the page have run, a navigation it
// started has been requested or has replaced the document; a short grace
// lets the browser's report of it arrive. A move to a fragment of the same
// document is no navigation to wait for. Without the page's mark, a changed
// URL within a short watch tells.
bool PageWaits::navigated(const Context& ctx, const Before& before) const {
  if (!before.mark || !before.navigations) return urlChanged(ctx, before.url);
  auto now = devtools::activity_mark(page_.under(ctx), true);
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

// Once the navigation has reached its document: until that document has
// changed by more than a small share since it was first seen, as content
// that arrives after the load does.
void PageWaits::waitForContent(const Context& ctx, const Before& before) const {
  auto budget = with_timeout(ctx, kContentBudget);
  const auto page = page_.under(budget.ctx);
  // The document being left still shows until the next one arrives.
  const std::string left = before.mark && *before.leaves ? before.mark->watcher : std::string();
  std::optional<devtools::ActivityMark> first;
  do {
    auto now = devtools::activity_mark(page);
    if (!now || now->watcher == left) continue;
    if (!first || now->watcher != first->watcher) {
      first = std::move(*now);
      continue;
    }
    if (now->changes - first->changes > kContentChangeShare * std::max(first->elements, 1.0)) return;
  } while (budget.ctx.sleep(kContentPoll));
}

}  // namespace ovrin::browser
