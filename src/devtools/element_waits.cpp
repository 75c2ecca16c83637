/*
 * Polls an element until a check holds or its shape settles. The simple waits share wait_for,
 * which obeys the wait policy; the page's context bounds the loops, as its end makes the sleep
 * fail.
 */
#include "devtools/element.h"
#include "devtools/errors.h"
#include "devtools/page_activity.h"
#include "devtools/page_functions.h"

namespace ovrin::devtools {
namespace {

using namespace std::chrono_literals;

constexpr Clock::duration kPollInterval = 100ms;

}  // namespace

Status Element::wait_for(std::string_view script) const {
  for (;;) {
    if (TRY(check(script))) return {};
    if (policy_ == WaitPolicy::fail_immediately) return fail(element_not_found());
    // Ignoring the time of the checks themselves, a condition that becomes true after 250 ms is
    // seen by the fourth check, at 300 ms.
    TRY(page_.context().sleep(kPollInterval));
  }
}

Status Element::WaitVisible() const { return wait_for(page_functions::kVisible); }
Status Element::WaitEnabled() const { return wait_for(page_functions::kEnabled); }
Status Element::WaitWritable() const { return wait_for(page_functions::kWritable); }

Status Element::WaitStable(Clock::duration interval, Clock::duration unrestyled) const {
  TRY(WaitVisible());
  auto previous = TRY(Shape());
  for (;;) {
    TRY(page_.context().sleep(interval));
    auto current = TRY(Shape());
    if (current == previous) {
      // A watcher that cannot be asked leaves the shapes to decide; a wait
      // that ran out while asking decides nothing.
      auto since = since_restyled(*this);
      if (!since && page_.context().done()) return fail(std::move(since).error());
      if (!since || *since >= unrestyled) return {};
    }
    // Also reached when the shapes match but a restyle was too recent, so the wait goes on for
    // another interval.
    previous = std::move(current);
  }
}

}  // namespace ovrin::devtools
