#pragma once

#include <memory>
#include <span>
#include <string>

#include <boost/json/value.hpp>

#include "base/error.h"
#include "tabwright/mcp/verbs/verb_spec.h"

namespace ovrin::mcp {

// The verbs on the page as a whole: open, close, back, forward, reload,
// scroll, wait, eval and screenshot.
std::span<const TabVerbSpec> pageVerbs();

// Open is also how a "new" group begins: its group holds it typed.
struct OpenRequest : TabAction {
  std::string URL;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};

// Decodes and checks an action as the open it must be.
Result<std::unique_ptr<OpenRequest>> bindOpen(const boost::json::value& action);

}  // namespace ovrin::mcp
