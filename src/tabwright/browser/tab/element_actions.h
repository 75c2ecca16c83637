#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "devtools/element_look.h"
#include "devtools/geometry.h"
#include "tabwright/browser/tab/frames.h"
#include "tabwright/browser/tab/page_reading.h"
#include "tabwright/browser/tab/page_waits.h"
#include "tabwright/browser/tab/element.h"
#include "tabwright/browser/tab/tab_page.h"

namespace ovrin::browser {

// A tab's element actions, on its worker, the careful way: resolve the id,
// check stillness, enabled state and what covers the element, then send
// real input events.
class ElementActions {
 public:
  ElementActions(const TabPage& page, const TabFrames& frames, const PageWaits& waits, const PageReading& reading)
      : page_(page), frames_(frames), waits_(waits), reading_(reading) {}

  Result<std::string> DoClick(const Context& ctx, const std::string& id) const;
  Result<std::string> DoHover(const Context& ctx, const std::string& id) const;
  Result<std::string> DoType(const Context& ctx, const std::string& id, const std::string& text) const;
  Result<std::string> DoSelect(const Context& ctx, const std::string& id, const std::string& option) const;
  Result<std::string> DoUpload(const Context& ctx, const std::string& id, const std::vector<std::string>& paths) const;
  // A named key, to whatever has focus.
  Result<std::string> DoKey(const Context& ctx, const std::string& name) const;

 private:
  Result<std::string> clickEl(const Context& ctx, const Element& element, devtools::Point point) const;
  // Still, enabled, in view and not covered, in its frame and on the page:
  // the point to aim at, as the page sees it.
  Result<devtools::Point> readyForInput(const Context& ctx, const Element& candidate) const;
  // In view and not covered: the point to aim at, as the page sees it, from
  // a look at the element when one was just taken.
  Result<devtools::Point> aimAt(const Context& ctx, const Element& candidate,
                                std::optional<devtools::ElementLook> look = std::nullopt) const;

  const TabPage& page_;
  const TabFrames& frames_;
  const PageWaits& waits_;
  const PageReading& reading_;
};

}  // namespace ovrin::browser
