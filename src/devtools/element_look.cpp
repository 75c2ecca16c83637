#include "devtools/element_look.h"

#include "devtools/json_fields.h"

namespace ovrin::devtools {

namespace {

// Each box as x, y, width and height, as its four corners.
ElementShape shapeOfBoxes(const boost::json::value& boxes) {
  ElementShape shape;
  const auto* list = boxes.if_array();
  if (list == nullptr) return shape;
  for (const auto& item : *list) {
    const auto* box = item.if_array();
    if (box == nullptr || box->size() != 4) continue;
    const double x = numberOf((*box)[0]), y = numberOf((*box)[1]);
    const double right = x + numberOf((*box)[2]), bottom = y + numberOf((*box)[3]);
    shape.quads.push_back({{x, y}, {right, y}, {right, bottom}, {x, bottom}});
  }
  return shape;
}

}  // namespace

ElementLook ElementLook::FromValue(const boost::json::value& value) {
  ElementLook look{.visible = boolField(value, "visible"),
                   .disabled = boolField(value, "disabled"),
                   .noPointerEvents = boolField(value, "noPointerEvents"),
                   .inView = boolField(value, "inView"),
                   .shape = std::nullopt,
                   .scroll = {}};
  if (boolField(value, "ownDocument")) {
    look.shape = shapeOfBoxes(field(value, "boxes"));
    look.scroll = {.x = numberField(value, "scrollX"), .y = numberField(value, "scrollY")};
  }
  return look;
}

}  // namespace ovrin::devtools
