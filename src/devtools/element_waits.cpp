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

Status ElementWaits::WaitVisible() const { return waitFor(page_functions::kVisible); }
Status ElementWaits::WaitEnabled() const { return waitFor(page_functions::kEnabled); }
Status ElementWaits::WaitWritable() const { return waitFor(page_functions::kWritable); }

Status ElementWaits::WaitStable(Clock::duration interval, Clock::duration unrestyled) const {
  TRY(WaitVisible());
  auto previous = TRY(element_.Shape());
  for (;;) {
    TRY(element_.GetPage().GetContext().Sleep(interval));
    auto current = TRY(element_.Shape());
    if (current == previous) {
      // A watcher that cannot be asked leaves the shapes to decide; a wait
      // that ran out while asking decides nothing.
      auto since = sinceRestyled(element_);
      if (!since && element_.GetPage().GetContext().Done()) return fail(std::move(since).error());
      if (!since || *since >= unrestyled) return {};
    }
    previous = std::move(current);
  }
}

}  // namespace ovrin::devtools
