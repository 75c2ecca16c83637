/*
 * Models a tool call in two stages. As sent, its actions are still raw JSON; once bound, each is
 * an object that checks and runs itself. For a tab action, fields() names the keys to decode,
 * Validate() checks the decoded values, and run() then works on a const object. Bound calls own
 * their actions through base-class pointers, so they can be moved but not copied.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "base/context.h"
#include "base/error.h"
#include "tabwright/mcp/action_services.h"
#include "tabwright/mcp/response.h"
#include "tabwright/mcp/strict_json.h"

namespace ovrin::browser {
// Only references to Tab appear here, so a declaration is enough and the browser headers stay out.
class Tab;
}

namespace ovrin::mcp {

// What running one action gives: its slot, and its error if it failed.
struct ActionOutcome {
  // Used even when error is set: the executor adds the verb and error text and leaves the other
  // members as run() filled them.
  ActionResponse response;
  std::optional<Error> error;
};

// The head every action shares.
struct ActionRequest {
  // Passed to the audit log along with the action's entry.
  std::string Reason;
  std::string Action;
};

// An action run on a group's tab, decoded and validated.
struct TabAction {
  ActionRequest head;

  // Bound groups delete actions through this base, so the destructor has to be virtual.
  virtual ~TabAction() = default;
  // The verb exactly as decoded.
  const std::string& name() const { return head.Action; }
  // The first fault, or none.
  virtual Status Validate() const = 0;
  // The keys this verb defines beyond the head, for strict decoding.
  virtual std::vector<JsonField> fields() = 0;
  // Runs the action on the group's tab under its step context and records
  // its audit entry.
  virtual ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const = 0;
};

// When it opens a "new" group, the executor reads URL and head directly and does not call run(),
// so a change to run() alone does not reach that path.
struct OpenRequest : TabAction {
  std::string URL;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};
// Also the base of back, forward and reload, which inherit its checks and keys. A key added here
// would be accepted by all four verbs.
struct CloseRequest : TabAction {
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};
struct BackRequest : CloseRequest {
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};
struct ForwardRequest : CloseRequest {
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};
struct ReloadRequest : CloseRequest {
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};
struct ClickRequest : TabAction {
  std::string ID;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};
// Shares the click's ID and keys but has its own Validate(), so a new check on click does not
// carry over to hover.
struct HoverRequest : ClickRequest {
  Status Validate() const override;
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};
struct TypeRequest : TabAction {
  std::string ID;
  std::string Text;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};
struct SelectRequest : TabAction {
  std::string ID;
  std::string Option;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};
struct KeyRequest : TabAction {
  std::string Key;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};
struct ScrollRequest : TabAction {
  // A plain integer cannot tell a value never set from an explicit 0.
  std::int64_t Pixels = 0;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};
struct WaitRequest : TabAction {
  // Still the text as sent, such as "2s"; decoding does not turn it into a time span.
  std::string Duration;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};
struct UploadRequest : TabAction {
  std::string ID;
  std::vector<std::string> Files;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};
struct EvalRequest : TabAction {
  std::string JS;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};
struct ScreenshotRequest : TabAction {
  std::string Path;
  // Like MaxHeight, has a default that stands when nothing is decoded into it, so an omitted key
  // and an explicit false look alike.
  bool Full = false;
  std::int64_t MaxHeight = 0;
  std::string ID;
  Status Validate() const override;
  std::vector<JsonField> fields() override;
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};

// An action of the top-level "browser" array; "list" is the only one.
struct BrowserAction {
  // There is no fields() in this base: a browser action carries nothing beyond the head.
  ActionRequest head;

  virtual ~BrowserAction() = default;
  const std::string& name() const { return head.Action; }
  virtual Status Validate() const = 0;
  // Takes no tab, since these actions run outside any group, after the tab groups have finished.
  virtual ActionOutcome run(const Context& step, const ActionServices& services) const = 0;
};

struct ListRequest : BrowserAction {
  Status Validate() const override;
  ActionOutcome run(const Context& step, const ActionServices& services) const override;
};

// One group as sent.
struct TabRequest {
  std::string Tab;
  std::string Output;
  std::vector<std::string> IncludeElementIDs;
  std::vector<std::string> IncludeAXScope;
  std::vector<std::string> ExcludeAXScope;
  std::string Match;
  std::string Section;
  // Kept raw so that each action can be decoded by itself and a fault reported in that action's
  // own slot.
  std::vector<boost::json::value> Actions;

  Status Validate() const;
  std::vector<JsonField> fields();
};

// The call as sent.
struct ToolRequest {
  std::vector<boost::json::value> Browser;
  std::vector<TabRequest> Tabs;
};

// One valid group, ready to run.
struct BoundGroup {
  // The executor compares this with "new" exactly, so the lower-casing is what lets "NEW" open a
  // tab.
  std::string Tab;  // lower-cased
  // Matched exactly against "none", "snapshot" and "html"; any other value is extracted as
  // non-HTML, so it has to be checked before it gets here.
  std::string Output;
  std::vector<std::string> IncludeElementIDs;
  std::vector<std::string> IncludeAXScope;
  std::vector<std::string> ExcludeAXScope;
  std::string Match;
  std::string Section;
  // Order matters: they run in sequence, and for "new" the first must be an OpenRequest.
  std::vector<std::unique_ptr<TabAction>> Actions;
};

// A valid call, ready to run.
struct BoundCall {
  std::vector<std::unique_ptr<BrowserAction>> Browser;
  // Group tasks refer to these elements while running, so the call must outlive the run. Each
  // result takes the index of its group.
  std::vector<BoundGroup> Tabs;
};

}  // namespace ovrin::mcp
