/*
 * The interface of an action that runs without a tab: Fields describes what can be decoded into
 * it, Validate checks it and Run carries it out.
 */
#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "tabwright/mcp/action_services.h"
#include "tabwright/mcp/strict_json.h"
#include "tabwright/mcp/verbs/action_request.h"

namespace ovrin::mcp {

// An action of the top-level "browser" array.
struct BrowserAction {
  ActionRequest head;

  virtual ~BrowserAction() = default;
  const std::string& Name() const { return head.action; }
  virtual Status Validate() const = 0;
  // Not const, because decoding writes through these fields into the object's own members.
  virtual std::vector<JSONField> Fields() = 0;
  virtual ActionOutcome Run(const Context& step, const ActionServices& services) const = 0;
};

}  // namespace ovrin::mcp
