#include <fmt/format.h>

#include "devtools/element.h"
#include "devtools/errors.h"
#include "devtools/json_fields.h"
#include "devtools/page_functions.h"
#include "devtools/protocol_error.h"

namespace ovrin::devtools {

namespace json = boost::json;

Status Element::ScrollIntoViewNoWait() const {
  TRY(page_.Call("DOM.scrollIntoViewIfNeeded", {{"objectId", object_id_}}));
  return {};
}

Status Element::Focus() const {
  TRY(ScrollIntoViewNoWait());
  TRY(Evaluate({.script = std::string(page_functions::kFocus), .user_gesture = true}));
  return {};
}

Result<Point> Element::Interactable() const {
  if (TRY(check(page_functions::kNoPointerEvents))) return fail(no_pointer_events(*this));
  auto point = TRY(Shape()).OnePointInside();
  if (!point) return fail(invisible_shape(*this));
  TRY(ShownAt(*point));
  return *point;
}

// The element itself found there needs no look at what holds it.
Status Element::ShownAt(Point point) const {
  auto offset = TRY(page_.Eval(page_functions::kScrollOffset));
  auto node = page_.NodeAt(static_cast<int>(point.x + number_field(offset, "x")),
                           static_cast<int>(point.y + number_field(offset, "y")));
  if (!node) {
    if (has_protocol_message(node.error(), "No node found at given location")) return fail(invisible_shape(*this));
    return fail(std::move(node).error());
  }
  if (backend_node_id_ != 0 && *node == backend_node_id_) return {};
  auto found = TRY(page_.ElementFromNode(*node));
  if (!TRY(check(page_functions::kContainsElement, {object_arg(found.object_id())}))) return fail(covered_by(found));
  return {};
}

Result<Point> Element::ContentOrigin() const {
  auto box = TRY(page_.Call("DOM.getBoxModel", {{"objectId", object_id()}}));
  const auto* content = field(field(box, "model"), "content").if_array();
  if (content == nullptr || content->size() < 2) return fail(invisible_shape(*this));
  return Point{.x = (*content)[0].to_number<double>(), .y = (*content)[1].to_number<double>()};
}

Status Element::SelectAllText() const {
  TRY(Focus());
  TRY(Evaluate({.script = std::string(page_functions::kSelectAllText), .user_gesture = true}));
  return {};
}

Status Element::Input(std::string_view text) const {
  TRY(Focus());
  TRY(WaitEnabled());
  TRY(WaitWritable());
  TRY(page_.Call("Input.insertText", {{"text", text}}));
  TRY(Evaluate({.script = std::string(page_functions::kInputEvent), .user_gesture = true}));
  return {};
}

Status Element::Select(const std::vector<std::string>& texts, bool selected) const {
  TRY(Focus());
  json::array wanted(texts.begin(), texts.end());
  auto remote = TRY(Evaluate({.script = std::string(page_functions::kSelectByText),
                              .args = {value_arg(std::move(wanted)), value_arg(selected)},
                              .by_value = true,
                              .user_gesture = true}));
  const auto& matched = field(remote, "value");
  if (!matched.is_bool() || !matched.get_bool()) return fail(element_not_found());
  return {};
}

Status Element::SetFiles(const std::vector<std::filesystem::path>& paths) const {
  json::array files;
  for (const auto& path : paths) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (ec) return fail(fmt::format("making {} absolute: {}", path.string(), ec.message()));
    files.emplace_back(absolute.string());
  }
  TRY(page_.Call("DOM.setFileInputFiles", {{"files", std::move(files)}, {"objectId", object_id_}}));
  return {};
}

}  // namespace ovrin::devtools
