#include "devtools/element_actions.h"

#include <fmt/format.h>

#include "devtools/element_waits.h"
#include "devtools/errors.h"
#include "devtools/json_fields.h"
#include "devtools/page_functions.h"
#include "devtools/protocol_error.h"

namespace ovrin::devtools {

namespace json = boost::json;

Status ElementActions::ScrollIntoViewNoWait() const {
  TRY(element_.GetPage().Call("DOM.scrollIntoViewIfNeeded", {{"objectId", element_.ObjectID()}}));
  return {};
}

Status ElementActions::Focus() const {
  TRY(ScrollIntoViewNoWait());
  TRY(element_.Evaluate({.script = std::string(page_functions::kFocus), .userGesture = true}));
  return {};
}

// An element of a frame is placed by the browser.
Result<Point> ElementActions::Interactable(std::optional<ElementLook> look) const {
  if (!look) look = TRY(element_.Look());
  if (look->noPointerEvents) return fail(noPointerEvents(element_));
  auto point = (look->shape ? *look->shape : TRY(element_.Shape())).OnePointInside();
  if (!point) return fail(invisibleShape(element_));
  TRY(ShownAt(*point, look->shape ? std::optional(look->scroll) : std::nullopt));
  return *point;
}

// The element itself found there needs no look at what holds it.
Status ElementActions::ShownAt(Point point, std::optional<Point> scroll) const {
  const auto& page = element_.GetPage();
  if (!scroll) {
    auto offset = TRY(page.Eval(page_functions::kScrollOffset));
    scroll = Point{.x = numberField(offset, "x"), .y = numberField(offset, "y")};
  }
  auto node = page.NodeAt(static_cast<int>(point.x + scroll->x), static_cast<int>(point.y + scroll->y));
  if (!node) {
    if (hasProtocolMessage(node.error(), "No node found at given location")) return fail(invisibleShape(element_));
    return fail(std::move(node).error());
  }
  if (element_.BackendNodeID() != 0 && *node == element_.BackendNodeID()) return {};
  auto found = TRY(page.ElementFromNode(*node));
  if (!TRY(element_.Check(page_functions::kContainsElement, {objectArg(found.ObjectID())}))) {
    return fail(coveredBy(found));
  }
  return {};
}

Result<Point> ElementActions::ContentOrigin() const {
  auto box = TRY(element_.GetPage().Call("DOM.getBoxModel", {{"objectId", element_.ObjectID()}}));
  const auto* content = field(field(box, "model"), "content").if_array();
  if (content == nullptr || content->size() < 2) return fail(invisibleShape(element_));
  return Point{.x = (*content)[0].to_number<double>(), .y = (*content)[1].to_number<double>()};
}

// The focus, the selection and what the field then allows are one call; a
// field that does not allow typing yet is waited on as the wait policy says.
Status ElementActions::ReplaceText(std::string_view text) const {
  TRY(ScrollIntoViewNoWait());
  auto focused = TRY(element_.Evaluate(
      {.script = std::string(page_functions::kFocusForTyping), .byValue = true, .userGesture = true}));
  const bool enabled = boolField(field(focused, "value"), "enabled");
  if (!enabled) TRY(element_.Waits().WaitEnabled());
  if (!enabled || !boolField(field(focused, "value"), "writable")) TRY(element_.Waits().WaitWritable());
  TRY(element_.GetPage().Call("Input.insertText", {{"text", text}}));
  TRY(element_.Evaluate({.script = std::string(page_functions::kInputEvent), .userGesture = true}));
  return {};
}

Status ElementActions::Select(const std::vector<std::string>& texts, bool selected) const {
  TRY(Focus());
  json::array wanted(texts.begin(), texts.end());
  auto remote = TRY(element_.Evaluate({.script = std::string(page_functions::kSelectByText),
                              .args = {valueArg(std::move(wanted)), valueArg(selected)},
                              .byValue = true,
                              .userGesture = true}));
  const auto& matched = field(remote, "value");
  if (!matched.is_bool() || !matched.get_bool()) return fail(elementNotFound());
  return {};
}

Status ElementActions::SetFiles(const std::vector<std::filesystem::path>& paths) const {
  json::array files;
  for (const auto& path : paths) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (ec) return fail(fmt::format("making {} absolute: {}", path.string(), ec.message()));
    files.emplace_back(absolute.string());
  }
  TRY(element_.GetPage().Call("DOM.setFileInputFiles", {{"files", std::move(files)}, {"objectId", element_.ObjectID()}}));
  return {};
}

}  // namespace ovrin::devtools
