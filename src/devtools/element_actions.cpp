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
  TRY(element_.page().Call("DOM.scrollIntoViewIfNeeded", {{"objectId", element_.object_id()}}));
  return {};
}

Status ElementActions::Focus() const {
  TRY(ScrollIntoViewNoWait());
  TRY(element_.Evaluate({.script = std::string(page_functions::kFocus), .user_gesture = true}));
  return {};
}

Result<Point> ElementActions::Interactable() const {
  if (TRY(element_.Check(page_functions::kNoPointerEvents))) return fail(no_pointer_events(element_));
  auto point = TRY(element_.Shape()).OnePointInside();
  if (!point) return fail(invisible_shape(element_));
  TRY(ShownAt(*point));
  return *point;
}

// The element itself found there needs no look at what holds it.
Status ElementActions::ShownAt(Point point) const {
  const auto& page = element_.page();
  auto offset = TRY(page.Eval(page_functions::kScrollOffset));
  auto node = page.NodeAt(static_cast<int>(point.x + number_field(offset, "x")),
                          static_cast<int>(point.y + number_field(offset, "y")));
  if (!node) {
    if (has_protocol_message(node.error(), "No node found at given location")) return fail(invisible_shape(element_));
    return fail(std::move(node).error());
  }
  if (element_.BackendNodeID() != 0 && *node == element_.BackendNodeID()) return {};
  auto found = TRY(page.ElementFromNode(*node));
  if (!TRY(element_.Check(page_functions::kContainsElement, {object_arg(found.object_id())}))) {
    return fail(covered_by(found));
  }
  return {};
}

Result<Point> ElementActions::ContentOrigin() const {
  auto box = TRY(element_.page().Call("DOM.getBoxModel", {{"objectId", element_.object_id()}}));
  const auto* content = field(field(box, "model"), "content").if_array();
  if (content == nullptr || content->size() < 2) return fail(invisible_shape(element_));
  return Point{.x = (*content)[0].to_number<double>(), .y = (*content)[1].to_number<double>()};
}

// A select-all that fails leaves the text to the caret, as in an element
// without text of its own.
Status ElementActions::ReplaceText(std::string_view text) const {
  TRY(Focus());
  (void)element_.Evaluate({.script = std::string(page_functions::kSelectAllText), .user_gesture = true});
  TRY(element_.waits().WaitEnabled());
  TRY(element_.waits().WaitWritable());
  TRY(element_.page().Call("Input.insertText", {{"text", text}}));
  TRY(element_.Evaluate({.script = std::string(page_functions::kInputEvent), .user_gesture = true}));
  return {};
}

Status ElementActions::Select(const std::vector<std::string>& texts, bool selected) const {
  TRY(Focus());
  json::array wanted(texts.begin(), texts.end());
  auto remote = TRY(element_.Evaluate({.script = std::string(page_functions::kSelectByText),
                              .args = {value_arg(std::move(wanted)), value_arg(selected)},
                              .by_value = true,
                              .user_gesture = true}));
  const auto& matched = field(remote, "value");
  if (!matched.is_bool() || !matched.get_bool()) return fail(element_not_found());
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
  TRY(element_.page().Call("DOM.setFileInputFiles", {{"files", std::move(files)}, {"objectId", element_.object_id()}}));
  return {};
}

}  // namespace ovrin::devtools
