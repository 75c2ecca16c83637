#include "devtools/element.h"

#include "devtools/element_actions.h"
#include "devtools/element_waits.h"
#include "devtools/errors.h"
#include "devtools/json_fields.h"
#include "devtools/page_functions.h"
#include "devtools/page_screenshots.h"

namespace ovrin::devtools {

namespace json = boost::json;

Element::Element(Page page, std::string objectID, std::string description, WaitPolicy policy, int backendNodeID)
    : page_(std::move(page)),
      objectID_(std::move(objectID)),
      description_(std::move(description)),
      policy_(policy),
      backendNodeID_(backendNodeID) {}

std::string Element::String() const { return "<" + description_ + ">"; }

Element Element::WithContext(Context ctx) const {
  return Element(page_.WithContext(std::move(ctx)), objectID_, description_, policy_, backendNodeID_);
}

ElementWaits Element::Waits() const { return ElementWaits(*this); }

ElementActions Element::Actions() const { return ElementActions(*this); }

Element Element::WithWaitPolicy(WaitPolicy policy) const {
  return Element(page_, objectID_, description_, policy, backendNodeID_);
}

Result<json::object> Element::Evaluate(EvalOptions options) const {
  options.thisObjectID = objectID_;
  return page_.Evaluate(options);
}

Result<bool> Element::Check(std::string_view script, json::array args) const {
  auto remote = TRY(Evaluate({.script = std::string(script), .args = std::move(args), .byValue = true}));
  const auto& value = field(remote, "value");
  return value.is_bool() && value.get_bool();
}

Result<json::object> Element::Describe(int depth, bool pierce) const {
  auto reply = TRY(page_.Call("DOM.describeNode", {{"objectId", objectID_}, {"depth", depth}, {"pierce", pierce}}));
  return objectField(reply, "node");
}

Result<ElementShape> Element::Shape() const {
  auto reply = TRY(page_.Call("DOM.getContentQuads", {{"objectId", objectID_}}));
  return ElementShape::FromQuads(field(reply, "quads"));
}

Result<json::value> Element::Property(std::string_view name) const {
  auto remote = TRY(Evaluate({.script = std::string(page_functions::kProperty),
                              .args = {valueArg(json::string(name))},
                              .byValue = true}));
  return field(remote, "value");
}

Result<bool> Element::Disabled() const {
  auto disabled = TRY(Property("disabled"));
  // An element without such a property, for instance a div, counts as not disabled.
  return disabled.is_bool() && disabled.get_bool();
}

Result<ElementLook> Element::Look() const {
  auto remote = TRY(Evaluate({.script = std::string(page_functions::kLook), .byValue = true}));
  return ElementLook::FromValue(field(remote, "value"));
}

Result<std::string> Element::HTML() const {
  auto reply = TRY(page_.Call("DOM.getOuterHTML", {{"objectId", objectID_}}));
  return stringField(reply, "outerHTML");
}

Result<std::string> Element::Screenshot(int quality) const {
  TRY(Actions().ScrollIntoViewNoWait());
  return page_.Screenshots().RegionScreenshot(TRY(ShownBox()), quality);
}

Result<ElementShape::Box> Element::ShownBox() const {
  auto box = TRY(Shape()).BoundingBox();
  if (!box) return fail(invisibleShape(*this));
  return *box;
}

}  // namespace ovrin::devtools
