#pragma once

#include <string>

#include "base/context.h"
#include "devtools/page.h"

namespace ovrin::browser {

// What every part of a tab works on: its target and the page session on it.
class TabPage {
 public:
  TabPage(std::string target_id, devtools::Page page) : target_id_(std::move(target_id)), page_(std::move(page)) {}

  const std::string& targetID() const { return target_id_; }
  // The page session, its calls bound to ctx.
  devtools::Page under(const Context& ctx) const { return page_.WithContext(ctx); }
  // The page session under its attachment, which ends when it is detached.
  const devtools::Page& session() const { return page_; }
  // The tab's URL, or empty when it cannot be read.
  std::string URL(const Context& ctx) const;
  // The browser's record of the tab's target (its "targetInfo").
  Result<boost::json::object> TargetInfo(const Context& ctx) const;

 private:
  const std::string target_id_;
  const devtools::Page page_;
};

}  // namespace ovrin::browser
