#include "devtools/element.h"

#include "devtools/element_actions.h"
#include "devtools/element_waits.h"
#include "devtools/errors.h"
#include "devtools/json_fields.h"
#include "devtools/page_functions.h"
#include "devtools/page_screenshots.h"

namespace ovrin::devtools {

namespace json = boost::json;

Element::Element(Page page, std::string object_id, std::string description, WaitPolicy policy, int backend_node_id)
    : page_(std::move(page)),
      object_id_(std::move(object_id)),
      description_(std::move(description)),
      policy_(policy),
      backend_node_id_(backend_node_id) {}

std::string Element::String() const { return "<" + description_ + ">"; }

Element Element::WithContext(Context ctx) const {
  return Element(page_.WithContext(std::move(ctx)), object_id_, description_, policy_, backend_node_id_);
}

ElementWaits Element::waits() const { return ElementWaits(*this); }

ElementActions Element::actions() const { return ElementActions(*this); }

Element Element::WithWaitPolicy(WaitPolicy policy) const {
  return Element(page_, object_id_, description_, policy, backend_node_id_);
}

Result<json::object> Element::Evaluate(EvalOptions options) const {
  options.this_object_id = object_id_;
  return page_.Evaluate(options);
}

Result<bool> Element::Check(std::string_view script, json::array args) const {
  auto remote = TRY(Evaluate({.script = std::string(script), .args = std::move(args), .by_value = true}));
  const auto& value = field(remote, "value");
  return value.is_bool() && value.get_bool();
}

Result<json::object> Element::Describe(int depth, bool pierce) const {
  auto reply = TRY(page_.Call("DOM.describeNode", {{"objectId", object_id_}, {"depth", depth}, {"pierce", pierce}}));
  return object_field(reply, "node");
}

Result<ElementShape> Element::Shape() const {
  auto reply = TRY(page_.Call("DOM.getContentQuads", {{"objectId", object_id_}}));
  return ElementShape::from_quads(field(reply, "quads"));
}

Result<json::value> Element::Property(std::string_view name) const {
  auto remote = TRY(Evaluate({.script = std::string(page_functions::kProperty),
                              .args = {value_arg(json::string(name))},
                              .by_value = true}));
  return field(remote, "value");
}

Result<bool> Element::Disabled() const {
  auto disabled = TRY(Property("disabled"));
  return disabled.is_bool() && disabled.get_bool();
}

Result<std::string> Element::HTML() const {
  auto reply = TRY(page_.Call("DOM.getOuterHTML", {{"objectId", object_id_}}));
  return string_field(reply, "outerHTML");
}

Result<std::string> Element::Screenshot(int quality) const {
  TRY(actions().ScrollIntoViewNoWait());
  return page_.screenshots().RegionScreenshot(TRY(ShownBox()), quality);
}

Result<ElementShape::Box> Element::ShownBox() const {
  auto box = TRY(Shape()).BoundingBox();
  if (!box) return fail(invisible_shape(*this));
  return *box;
}

}  // namespace ovrin::devtools
