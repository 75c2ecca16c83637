#pragma once

#include <string>

#include "base/context.h"
#include "devtools/page.h"

namespace ovrin::browser {

// What every part of a tab works on: its target and the page session on it.
class TabPage {
 public:
  TabPage(std::string targetID, devtools::Page page) : targetID_(std::move(targetID)), page_(std::move(page)) {}

  const std::string& TargetID() const { return targetID_; }
  // The page session, its calls bound to ctx.
  devtools::Page Under(const Context& ctx) const { return page_.WithContext(ctx); }
  // The page session under its attachment, which ends when it is detached.
  const devtools::Page& Session() const { return page_; }
  // The tab's URL, or empty when it cannot be read.
  std::string URL(const Context& ctx) const;
  // The browser's record of the tab's target (its "targetInfo").
  Result<boost::json::object> TargetInfo(const Context& ctx) const;

 private:
  const std::string targetID_;
  const devtools::Page page_;
};

}  // namespace ovrin::browser
