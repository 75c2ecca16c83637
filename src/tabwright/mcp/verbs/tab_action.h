#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "base/context.h"
#include "base/error.h"
#include "tabwright/mcp/action_services.h"
#include "tabwright/mcp/strict_json.h"
#include "tabwright/mcp/verbs/action_request.h"

namespace ovrin::browser {
class Tab;
}

namespace ovrin::mcp {

// An action run on a group's tab, decoded and validated.
struct TabAction {
  ActionRequest head;

  virtual ~TabAction() = default;
  // The verb exactly as decoded.
  const std::string& Name() const { return head.action; }
  // The first fault, or none.
  virtual Status Validate() const = 0;
  // The keys this verb defines beyond the head, for strict decoding.
  virtual std::vector<JSONField> Fields() = 0;
  // Runs the action on the group's tab under its step context and records
  // its audit entry.
  virtual ActionOutcome Run(const Context& step, const ActionServices& services, browser::Tab& tab) const = 0;
};

// A record's own keys and the head's, for strict decoding.
std::vector<JSONField> withHead(ActionRequest& head, std::vector<JSONField> fields);

// Decodes an action into a record's fields strictly; a fault quotes the
// verb's example.
Status decodeAction(const boost::json::value& action, std::vector<JSONField> fields, std::string_view example);

}  // namespace ovrin::mcp
