#include <algorithm>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "base/quote.h"
#include "devtools/element_actions.h"
#include "devtools/element_waits.h"
#include "devtools/errors.h"
#include "devtools/keyboard.h"
#include "devtools/mouse.h"
#include "tabwright/browser/tab/element_errors.h"
#include "tabwright/browser/tab/interactable_errors.h"
#include "tabwright/browser/tab/key_names.h"
#include "tabwright/browser/tab/element_actions.h"

namespace ovrin::browser {

namespace {

using namespace std::chrono_literals;

// An element is still when its shape is the same across this interval and
// no script has changed its or its ancestors' attributes for the second one,
// longer than the gaps of an element that jumps now and then.
constexpr Clock::duration kStableInterval = 50ms;
constexpr Clock::duration kUnrestyled = 400ms;
constexpr Clock::duration kStillnessMargin = 1s;

// The preparation steps, each on an element bound to the action's context.
// Their errors name the element the way the agent can find it again.

// The wait ends a little before the action's deadline (a third of the time
// left, at most a second), so that an element still moving then is reported
// as such rather than as a timeout, with time left for the second attempt
// to resolve the id and report too.
CancelableContext stillnessBudget(const Context& ctx) {
  const auto deadline = ctx.Deadline();
  if (!deadline) return withCancel(ctx);
  const auto margin = std::min<Clock::duration>(kStillnessMargin, (*deadline - Clock::now()) / 3);
  return withDeadline(ctx, *deadline - margin);
}

// The last look of the wait, which the checks after it read.
Result<devtools::ElementLook> waitStill(const Context& ctx, const devtools::Element& el, const std::string& sel) {
  auto budget = stillnessBudget(ctx);
  auto stable = el.WithContext(budget.ctx).Waits().WaitStable(kStableInterval, kUnrestyled);
  if (stable) return std::move(*stable);
  if (is<devtools::ElementNotFoundError>(stable.error())) return fail(ErrNotVisible(sel));
  return fail(ErrNotStable(sel));
}

Status scrollIntoView(const devtools::Element& el) {
  TRY_WRAP(el.Actions().ScrollIntoViewNoWait(), "scrolling element into view");
  return {};
}

Status moveMouse(const devtools::Page& page, devtools::Point point) {
  TRY_WRAP(page.GetMouse().MoveTo(point), "moving mouse to element");
  return {};
}

// Typing replaces the text when it can be selected, else inserts at the caret.
Result<std::string> typeEl(const Context& ctx, const Element& element, std::string_view text) {
  const auto bound = element.el.WithContext(ctx);
  TRY_WRAP(bound.Actions().ReplaceText(text), "typing text");
  return element.String();
}

Result<std::string> selectEl(const Context& ctx, const Element& element, const std::string& option) {
  auto selected = element.el.WithContext(ctx).Actions().Select({option}, true);
  if (selected) return element.String();
  if (is<devtools::ElementNotFoundError>(selected.error())) return fail(ErrOptionNotFound(element.Sel(), option));
  auto message = fmt::format("selecting option {}: {}", quote(option), selected.error().Message());
  return fail(Error::WithCause(std::move(message), std::move(selected).error()));
}

Result<std::string> uploadEl(const Context& ctx, const Element& element, const std::vector<std::string>& paths) {
  const std::vector<std::filesystem::path> files(paths.begin(), paths.end());
  TRY_WRAP(element.el.WithContext(ctx).Actions().SetFiles(files), "setting files");
  return element.String();
}

}  // namespace

// Input goes to the page, as a person's would: an element in a frame from
// another site is aimed at through every iframe above it. An element in view
// is not scrolled, and is aimed at from the look; scrolling calls for a new
// one.
Result<devtools::Point> ElementActions::aimAt(const Context& ctx, const Element& candidate,
                                              std::optional<devtools::ElementLook> look) const {
  const auto bound = candidate.el.WithContext(ctx);
  if (!look) {
    auto seen = bound.Look();
    if (!seen) return fail(translateInteractableErr(std::move(seen).error(), candidate.Sel()));
    look = std::move(*seen);
  }
  if (!look->inView) {
    TRY(scrollIntoView(bound));
    look.reset();
  }
  auto point = bound.Actions().Interactable(std::move(look));
  if (point) point = frames_.PointOnPage(ctx, bound.GetPage(), *point);
  if (!point) return fail(translateInteractableErr(std::move(point).error(), candidate.Sel()));
  return *point;
}

Result<devtools::Point> ElementActions::readyForInput(const Context& ctx, const Element& candidate) const {
  const auto bound = candidate.el.WithContext(ctx);
  const auto sel = candidate.Sel();
  auto look = TRY(waitStill(ctx, bound, sel));
  if (look.disabled) return fail(ErrNotEnabled(sel));
  return aimAt(ctx, candidate, std::move(look));
}

Result<std::string> ElementActions::DoClick(const Context& ctx, const std::string& id) const {
  devtools::Point point;
  auto element = TRY(reading_.ResolvePrepared(ctx, id, [&](const Element& candidate) -> Status {
    point = TRY(readyForInput(ctx, candidate));
    return {};
  }));
  return clickEl(ctx, element, point);
}

Result<std::string> ElementActions::clickEl(const Context& ctx, const Element& element, devtools::Point point) const {
  TRY(waits_.AfterInput(ctx, [&]() -> Status {
    TRY_WRAP(page_.Under(ctx).GetMouse().ClickAt(point, devtools::MouseButton::Left, 1), "clicking element");
    return {};
  }));
  return element.String();
}

// Hovering neither waits for stillness nor minds a disabled element.
Result<std::string> ElementActions::DoHover(const Context& ctx, const std::string& id) const {
  devtools::Point point;
  auto element = TRY(reading_.ResolvePrepared(ctx, id, [&](const Element& candidate) -> Status {
    point = TRY(aimAt(ctx, candidate));
    return {};
  }));
  TRY(moveMouse(page_.Under(ctx), point));
  return element.String();
}

Result<std::string> ElementActions::DoType(const Context& ctx, const std::string& id, const std::string& text) const {
  // The point is not needed, but a covered field must not be typed into.
  auto element = TRY(reading_.ResolvePrepared(ctx, id, [&](const Element& candidate) -> Status {
    TRY(readyForInput(ctx, candidate));
    return {};
  }));
  return typeEl(ctx, element, text);
}

Result<std::string> ElementActions::DoSelect(const Context& ctx, const std::string& id, const std::string& option) const {
  auto element = TRY(reading_.ResolveElement(ctx, id));
  return selectEl(ctx, element, option);
}

Result<std::string> ElementActions::DoUpload(const Context& ctx, const std::string& id,
                                  const std::vector<std::string>& paths) const {
  auto element = TRY(reading_.ResolveElement(ctx, id));
  return uploadEl(ctx, element, paths);
}

// The key goes to whatever has focus, and may navigate as a click does (Enter
// in a form or on a link, Space on a button).
Result<std::string> ElementActions::DoKey(const Context& ctx, const std::string& name) const {
  const auto* key = keyByName(name);
  if (key == nullptr) return fail(fmt::format("unknown key {}", quote(name)));
  TRY(waits_.AfterInput(ctx, [&]() -> Status {
    auto pressed = page_.Under(ctx).GetKeyboard().Type(std::span<const devtools::Key>(key, 1));
    if (pressed) return {};
    auto message = fmt::format("pressing key {}: {}", quote(name), pressed.error().Message());
    return fail(Error::WithCause(std::move(message), std::move(pressed).error()));
  }));
  return std::string("ok");
}

}  // namespace ovrin::browser
