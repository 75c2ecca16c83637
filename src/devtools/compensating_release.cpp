#include "devtools/compensating_release.h"

#include <fmt/format.h>

#include "devtools/errors.h"
#include "devtools/page_state.h"

namespace ovrin::devtools {
namespace {

using namespace std::chrono_literals;

constexpr Clock::duration kCompensationLimit = 5s;

}  // namespace

ReleaseOutcome releaseWithCompensation(const Page& page, std::string_view what,
                                         const std::function<Status(const Page&)>& sendRelease) {
  auto released = sendRelease(page);
  if (released) return {{}, true};
  // Sent before the caller gave up: a second release would only queue behind
  // the first, for instance while a dialog holds the page.
  if (is<UnansweredError>(released.error())) return {std::move(released), true};
  auto [ctx, cancel] = withTimeout(page.State()->root, kCompensationLimit);
  auto compensated = sendRelease(page.WithContext(ctx));
  cancel();
  if (compensated) return {std::move(released), true};
  auto message = fmt::format("{} ({} failed: {})", released.error().Message(), what, compensated.error().Message());
  return {fail(Error::WithCause(std::move(message), std::move(released).error())), false};
}

}  // namespace ovrin::devtools
