#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "base/context.h"
#include "base/error.h"
#include "tabwright/mcp/response.h"
#include "tabwright/mcp/strict_json.h"

namespace ovrin::browser {
class Tab;
}

namespace ovrin::mcp {

class Server;

// What running one action gives: its slot, and its error if it failed.
struct actionOutcome {
  actionResponse response;
  std::optional<Error> error;
};

// The head every action shares.
struct actionRequest {
  std::string Reason;
  std::string Action;
};

// An action run on a group's tab, decoded and validated.
struct tabAction {
  actionRequest head;

  virtual ~tabAction() = default;
  // The verb exactly as decoded.
  const std::string& name() const { return head.Action; }
  // The first fault, or none.
  virtual Status Validate() const = 0;
  // The keys this verb defines beyond the head, for strict decoding.
  virtual std::vector<JsonField> fields() = 0;
  // Runs the action on the group's tab under its step context and records
  // its audit entry.
  virtual actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const = 0;
};

struct openRequest : tabAction {
  std::string URL;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const override;
};
struct closeRequest : tabAction {
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const override;
};
struct backRequest : closeRequest {
  actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const override;
};
struct forwardRequest : closeRequest {
  actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const override;
};
struct reloadRequest : closeRequest {
  actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const override;
};
struct clickRequest : tabAction {
  std::string ID;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const override;
};
struct hoverRequest : clickRequest {
  Status Validate() const override;
  actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const override;
};
struct typeRequest : tabAction {
  std::string ID;
  std::string Text;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const override;
};
struct selectRequest : tabAction {
  std::string ID;
  std::string Option;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const override;
};
struct keyRequest : tabAction {
  std::string Key;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const override;
};
struct scrollRequest : tabAction {
  std::int64_t Pixels = 0;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const override;
};
struct waitRequest : tabAction {
  std::string Duration;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const override;
};
struct uploadRequest : tabAction {
  std::string ID;
  std::vector<std::string> Files;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const override;
};
struct evalRequest : tabAction {
  std::string JS;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const override;
};
struct screenshotRequest : tabAction {
  std::string Path;
  bool Full = false;
  std::int64_t MaxHeight = 0;
  std::string ID;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  actionOutcome run(const Context& step, Server& server, browser::Tab& tab) const override;
};

// An action of the top-level "browser" array; "list" is the only one.
struct browserAction {
  actionRequest head;

  virtual ~browserAction() = default;
  const std::string& name() const { return head.Action; }
  virtual Status Validate() const = 0;
  virtual actionOutcome run(const Context& step, Server& server) const = 0;
};

struct listRequest : browserAction {
  Status Validate() const override;
  actionOutcome run(const Context& step, Server& server) const override;
};

// One group as sent.
struct tabRequest {
  std::string Tab;
  std::string Output;
  std::vector<std::string> IncludeElementIDs;
  std::vector<std::string> IncludeAXScope;
  std::vector<std::string> ExcludeAXScope;
  std::string Match;
  std::string Section;
  std::vector<boost::json::value> Actions;

  Status Validate() const;
  std::vector<JsonField> fields();
};

// The call as sent.
struct request {
  std::vector<boost::json::value> Browser;
  std::vector<tabRequest> Tabs;
};

// One valid group, ready to run.
struct tabActions {
  std::string Tab;  // lower-cased
  std::string Output;
  std::vector<std::string> IncludeElementIDs;
  std::vector<std::string> IncludeAXScope;
  std::vector<std::string> ExcludeAXScope;
  std::string Match;
  std::string Section;
  std::vector<std::unique_ptr<tabAction>> Actions;
};

// A valid call, ready to run.
struct call {
  std::vector<std::unique_ptr<browserAction>> Browser;
  std::vector<tabActions> Tabs;
};

}  // namespace ovrin::mcp
