#include "tabwright/browser/tab/page_waits.h"

#include <algorithm>

namespace ovrin::browser {

namespace {

using namespace std::chrono_literals;

constexpr Clock::duration kSettleBudget = 2s;
// The page counts as settled once what changed over this long is at most
// the tolerated share of it: a ticking clock is tolerated, a page still
// building its content is not.
constexpr Clock::duration kSettleWindow = 250ms;
constexpr double kSettleTolerance = 0.01;
// Pages whose navigations cannot be told are watched for a URL change.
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
  Before before{.url = page_.URL(ctx), .mark = std::nullopt};
  if (ask_page) {
    if (auto mark = devtools::activity_mark(page_.under(ctx))) before.mark = std::move(*mark);
  }
  return before;
}

void PageWaits::waitNavSettle(const Context& ctx, const Before& before) const {
  if (navigated(ctx, before)) waitForContent(ctx, before);
  waitPageSettle(ctx);
}

// The page's watcher knows at once whether the action started a navigation;
// without one, a changed URL within a short watch tells.
bool PageWaits::navigated(const Context& ctx, const Before& before) const {
  if (!before.mark || !before.mark->tracks_navigations) return urlChanged(ctx, before.url);
  auto now = devtools::activity_mark(page_.under(ctx));
  return now && (now->watcher != before.mark->watcher || now->navigations != before.mark->navigations);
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
  const std::string left = before.mark ? before.mark->watcher : std::string();
  std::optional<devtools::ActivityMark> first;
  do {
    auto now = devtools::activity_mark(page);
    if (!now) continue;
    if (now->leaving && now->watcher == left) continue;  // the old document is still shown
    if (!first || now->watcher != first->watcher) {
      first = std::move(*now);
      continue;
    }
    if (now->changes - first->changes > kContentChangeShare * std::max(first->elements, 1.0)) return;
  } while (budget.ctx.sleep(kContentPoll));
}

}  // namespace ovrin::browser
