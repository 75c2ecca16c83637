#include "devtools/json_fields.h"
#include "tabwright/browser/tab/page_waits.h"

namespace ovrin::browser {

namespace {

using namespace std::chrono_literals;

constexpr Clock::duration kSettleBudget = 2s;
constexpr Clock::duration kSettleInterval = 250ms;
constexpr double kSettleTolerance = 0.01;
constexpr Clock::duration kURLChangeBudget = 200ms;
constexpr Clock::duration kURLChangeInterval = 25ms;
constexpr Clock::duration kContentBudget = 2s;
constexpr Clock::duration kContentInterval = 250ms;
constexpr double kContentChangeShare = 0.01;  // of the first count

std::optional<std::size_t> string_count(const devtools::Page& page) {
  auto snapshot = page.CaptureDOMSnapshot();
  if (!snapshot) return std::nullopt;
  const auto& strings = devtools::field(*snapshot, "strings");
  return strings.is_array() ? strings.get_array().size() : 0;
}

}  // namespace

void PageWaits::waitPageSettle(const Context& ctx) const {
  auto budget = with_timeout(ctx, kSettleBudget);
  (void)page_.under(budget.ctx).WaitDOMStable(kSettleInterval, kSettleTolerance);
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

void PageWaits::waitNavSettle(const Context& ctx, const std::string& url_before) const {
  if (urlChanged(ctx, url_before)) waitForContent(ctx);
  waitPageSettle(ctx);
}

bool PageWaits::urlChanged(const Context& ctx, const std::string& url_before) const {
  auto budget = with_timeout(ctx, kURLChangeBudget);
  while (true) {
    auto url = page_.URL(budget.ctx);
    if (!url.empty() && url != url_before) return true;
    if (!budget.ctx.sleep(kURLChangeInterval)) return false;
  }
}

void PageWaits::waitForContent(const Context& ctx) const {
  auto budget = with_timeout(ctx, kContentBudget);
  auto page = page_.under(budget.ctx);
  auto first = string_count(page);
  if (!first) return;
  while (budget.ctx.sleep(kContentInterval)) {
    auto count = string_count(page);
    if (!count) continue;
    bool changed = *first == 0 ? *count != 0
                               : std::abs(static_cast<double>(*count) - static_cast<double>(*first)) >
                                     kContentChangeShare * static_cast<double>(*first);
    if (changed) return;
  }
}

}  // namespace ovrin::browser
