#include "devtools/element_waits.h"

#include "devtools/errors.h"
#include "devtools/page_activity.h"
#include "devtools/page_functions.h"

namespace ovrin::devtools {
namespace {

using namespace std::chrono_literals;

constexpr Clock::duration kPollInterval = 100ms;

}  // namespace

Status ElementWaits::waitFor(std::string_view script) const {
  for (;;) {
    if (TRY(element_.Check(script))) return {};
    if (element_.Policy() == WaitPolicy::FailImmediately) return fail(elementNotFound());
    TRY(element_.GetPage().GetContext().Sleep(kPollInterval));
  }
}

Result<ElementLook> ElementWaits::lookVisible() const {
  for (;;) {
    auto look = TRY(element_.Look());
    if (look.visible) return look;
    if (element_.Policy() == WaitPolicy::FailImmediately) return fail(elementNotFound());
    TRY(element_.GetPage().GetContext().Sleep(kPollInterval));
  }
}

Status ElementWaits::WaitVisible() const {
  TRY(lookVisible());
  return {};
}
Status ElementWaits::WaitEnabled() const { return waitFor(page_functions::kEnabled); }
Status ElementWaits::WaitWritable() const { return waitFor(page_functions::kWritable); }

// An element without boxes has no layout, of which the browser gives no
// shape either.
Result<ElementShape> ElementWaits::shapeOf(const ElementLook& look) const {
  if (!look.shape) return element_.Shape();
  if (look.shape->quads.empty()) return fail(invisibleShape(element_));
  return *look.shape;
}

Result<ElementLook> ElementWaits::WaitStable(Clock::duration interval, Clock::duration unrestyled) const {
  auto previous = TRY(shapeOf(TRY(lookVisible())));
  for (;;) {
    TRY(element_.GetPage().GetContext().Sleep(interval));
    auto look = TRY(element_.Look());
    auto current = TRY(shapeOf(look));
    if (current == previous) {
      // A watcher that cannot be asked leaves the shapes to decide; a wait
      // that ran out while asking decides nothing.
      auto since = sinceRestyled(element_);
      if (!since && element_.GetPage().GetContext().Done()) return fail(std::move(since).error());
      if (!since || *since >= unrestyled) return look;
    }
    previous = std::move(current);
  }
}

}  // namespace ovrin::devtools
