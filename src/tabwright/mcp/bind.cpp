/*
 * Turns the JSON arguments of a tool call into typed actions ready to run, or into an answer that
 * says what to correct. bindCall parses the text, bindArguments decodes the outer object, and the
 * browser actions and tab groups are then bound one action at a time: actionHead finds the verb,
 * the verb picks a record, and the record's field list decodes the rest. Faults do not stop the
 * pass; they land in the slot of the action or group concerned. A single fault anywhere makes the
 * outcome the answer instead of the bound call, so a call is never bound in part.
 */
#include "tabwright/mcp/bind.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "base/quote.h"
#include "base/text.h"
#include "tabwright/mcp/examples.h"
#include "tabwright/policy/action_names.h"

namespace ovrin::mcp {

namespace json = boost::json;
namespace ex = examples;

namespace {

// One instance per record type gives plain function pointers, which a constexpr table can hold.
template <class Record>
std::unique_ptr<TabAction> make() {
  return std::make_unique<Record>();
}

// How each tab verb is bound, in the order of policy::kTabActionNames: its
// record and the example its corrective messages quote.
struct VerbBinding {
  std::unique_ptr<TabAction> (*make)();
  std::string_view example;
};

// Rows pair with verbs by position alone, so a new verb needs its row at the same index. A surplus
// row does not compile, and a forgotten one leaves an empty example that the static_assert below
// rejects.
constexpr std::array<VerbBinding, policy::kTabActionNames.size()> kVerbBindings = {{
    {make<OpenRequest>, ex::kOpen},
    {make<CloseRequest>, ex::kClose},
    {make<BackRequest>, ex::kBack},
    {make<ForwardRequest>, ex::kForward},
    {make<ReloadRequest>, ex::kReload},
    {make<ClickRequest>, ex::kClick},
    {make<HoverRequest>, ex::kHover},
    {make<TypeRequest>, ex::kType},
    {make<SelectRequest>, ex::kSelect},
    {make<KeyRequest>, ex::kKey},
    {make<ScrollRequest>, ex::kScroll},
    {make<WaitRequest>, ex::kWait},
    {make<UploadRequest>, ex::kUpload},
    {make<EvalRequest>, ex::kEval},
    {make<ScreenshotRequest>, ex::kScreenshot},
}};

// Every example names the verb it stands beside, so the bindings cannot
// drift out of the verbs' order.
constexpr bool bindings_follow_verbs() {
  for (std::size_t i = 0; i < kVerbBindings.size(); ++i) {
    // The examples must spell the key exactly so, with one space after the colon, or the build
    // fails.
    constexpr std::string_view kActionKey = R"("action": ")";
    auto example = kVerbBindings[i].example;
    auto at = example.find(kActionKey);
    if (at == std::string_view::npos) return false;
    auto verb = example.substr(at + kActionKey.size());
    // The closing quote must follow the verb directly; otherwise a longer word that merely starts
    // with it, such as "backward" for "back", would pass.
    if (!verb.starts_with(policy::kTabActionNames[i]) ||
        !verb.substr(policy::kTabActionNames[i].size()).starts_with('"')) {
      return false;
    }
  }
  return true;
}
static_assert(bindings_follow_verbs());

// The position among the names is the index into the bindings. Names match exactly, case included;
// an unknown one gives null, which callers use to word their message.
const VerbBinding* find_binding(std::string_view name) {
  const auto& names = policy::kTabActionNames;
  auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? nullptr : &kVerbBindings[static_cast<std::size_t>(it - names.begin())];
}

std::string verb_names() {
  std::string names;
  for (auto verb : policy::kTabActionNames) {
    if (!names.empty()) names += ", ";
    names += verb;
  }
  return names;
}

// Adds the two members that actions share, so that the whole object decodes in one pass.
// actionHead fills a separate head, so the record's own reason and action are set only through
// these fields. They write into the record, which must outlive the list.
std::vector<JsonField> with_head(ActionRequest& head, std::vector<JsonField> fields) {
  fields.push_back(textField("reason", head.Reason));
  fields.push_back(textField("action", head.Action));
  return fields;
}

// Actions stay raw JSON at this stage, in the browser list and inside the groups alike. A bad
// action can thus be reported in its own slot, while a malformed group fails the whole call.
std::vector<JsonField> request_fields(ToolRequest& call) {
  return {rawListField("browser", call.Browser), {"tabs", [&call](const json::value& v) -> Status {
                                                    if (!v.is_array()) {
                                                      return fail(fmt::format("\"tabs\" must be an array, got {}", jsonTypeName(v)));
                                                    }
                                                    call.Tabs.resize(v.get_array().size());
                                                    for (std::size_t i = 0; i < call.Tabs.size(); ++i) {
                                                      // The prefix tells the agent which group is meant,
                                                      // counted from zero: the second one reads tabs[1].
                                                      TRY_WRAP(strictUnmarshal(v.get_array()[i], call.Tabs[i].fields()), fmt::format("tabs[{}]", i));
                                                    }
                                                    return {};
                                                  }}};
}

// The slot of an action that is not examined further: only its verb.
ActionResponse verb_only(const json::value& action) {
  ActionResponse slot;
  // An unreadable head is passed over and leaves the verb empty; the group's own error already
  // explains the failure.
  if (auto head = actionHead(action)) slot.Action = head->Action;
  return slot;
}

// Reads an action's head and binds it with bind; the bound action joins
// `into`, a fault goes into the slot. Returns the slot.
template <class Bound, class Binder>
ActionResponse bind_action(const json::value& action, Binder bind, std::vector<std::unique_ptr<Bound>>& into,
                           bool& faulty) {
  ActionResponse slot;
  auto head = actionHead(action);
  if (!head) {
    slot.Error = head.error().message();
  } else {
    // Set before binding, so that a slot with an error still names its verb.
    slot.Action = head->Action;
    auto bound_action = bind(*head, action);
    if (bound_action) into.push_back(std::move(*bound_action));
    else slot.Error = bound_action.error().message();
  }
  // Only ever raised, since the flag is shared by the whole call and a later good action must not
  // clear it.
  faulty = faulty || !slot.Error.empty();
  return slot;
}

void bind_browser(const ToolRequest& sent, BoundCall& bound, ToolResponse& answer, bool& faulty) {
  for (const auto& action : sent.Browser) {
    answer.Browser.push_back(bind_action(action, bindBrowserAction, bound.Browser, faulty));
  }
}

void bind_group(const TabRequest& group, std::set<std::string>& seen, BoundCall& bound, ToolResponse& answer,
                bool& faulty) {
  TabResponse result;
  // Lower-cased before the duplicate check, so "T1" and "t1" count as the same tab. The answer and
  // the bound group carry this form as well.
  result.Tab = ascii_lower(group.Tab);
  // Validation comes first, and a group that fails it is not entered in seen. A later group for
  // the same tab is then judged by itself and not called a duplicate. "new" may appear any number
  // of times.
  if (auto valid = group.Validate(); !valid) {
    result.Error = valid.error().message();
  } else if (result.Tab != "new" && !seen.insert(result.Tab).second) {
    result.Error = fmt::format("tab {} appears twice in this call; merge its actions into one group", quote(result.Tab));
  }

  if (!result.Error.empty()) {
    faulty = true;
    // The actions are not bound, yet each gets a slot, so results still line up with the actions
    // sent.
    for (const auto& action : group.Actions) result.Results.push_back(verb_only(action));
    answer.Tabs.push_back(std::move(result));
    return;
  }

  // Filled by position, so the order must follow BoundGroup's members. Neighbours of the same
  // type, such as the two scope lists, would swap without a compile error.
  BoundGroup actions{result.Tab,          group.Output,        group.IncludeElementIDs, group.IncludeAXScope,
                     group.ExcludeAXScope, group.Match,         group.Section,           {}};
  for (const auto& action : group.Actions) {
    result.Results.push_back(bind_action(action, bindTabAction, actions.Actions, faulty));
  }
  // Added even when some of its actions failed to bind; bindArguments drops the whole bound call
  // in that case.
  bound.Tabs.push_back(std::move(actions));
  answer.Tabs.push_back(std::move(result));
}

ToolResponse call_error(std::string message) {
  ToolResponse answer;
  answer.Error = std::move(message);
  return answer;
}

// The format supplies the full stop after cause, so cause should come without one.
ToolResponse not_a_call(std::string_view cause) {
  return call_error(
      fmt::format("{}. Input is a JSON object with \"browser\" and/or \"tabs\" arrays. Example: {}", cause, ex::kCall));
}

}  // namespace

// The actions are taken as raw JSON because their fields depend on a verb that is not known yet.
std::vector<JsonField> TabRequest::fields() {
  return {textField("tab", Tab),
          textField("output", Output),
          textListField("includeElementIds", IncludeElementIDs),
          textListField("includeAXScope", IncludeAXScope),
          textListField("excludeAXScope", ExcludeAXScope),
          textField("match", Match),
          textField("section", Section),
          rawListField("actions", Actions)};
}

std::vector<JsonField> OpenRequest::fields() { return with_head(head, {textField("url", URL)}); }
std::vector<JsonField> CloseRequest::fields() { return with_head(head, {}); }
std::vector<JsonField> ClickRequest::fields() { return with_head(head, {textField("id", ID)}); }
std::vector<JsonField> TypeRequest::fields() { return with_head(head, {textField("id", ID), textField("text", Text)}); }
std::vector<JsonField> SelectRequest::fields() {
  return with_head(head, {textField("id", ID), textField("option", Option)});
}
std::vector<JsonField> KeyRequest::fields() { return with_head(head, {textField("key", Key)}); }
std::vector<JsonField> ScrollRequest::fields() { return with_head(head, {integerField("pixels", Pixels)}); }
std::vector<JsonField> WaitRequest::fields() { return with_head(head, {textField("duration", Duration)}); }
std::vector<JsonField> UploadRequest::fields() {
  return with_head(head, {textField("id", ID), textListField("files", Files)});
}
std::vector<JsonField> EvalRequest::fields() { return with_head(head, {textField("js", JS)}); }
std::vector<JsonField> ScreenshotRequest::fields() {
  return with_head(head, {textField("path", Path), booleanField("full", Full), integerField("maxHeight", MaxHeight),
                          textField("id", ID)});
}

// Reads just the verb and the reason and ignores other members, which are left to the strict
// decoding once the verb has chosen a record. This way a misspelt member is reported with the
// example of the right verb.
Result<ActionRequest> actionHead(const json::value& action) {
  ActionRequest head;
  auto not_an_object = [] { return fail(fmt::format("each action is a JSON object. Example: {}", ex::kClick)); };
  // A null action passes here and is then reported as missing its "action".
  if (!action.is_null() && !action.is_object()) return not_an_object();
  if (const auto* object = action.if_object()) {
    for (auto [key, out] : {std::pair{"reason", &head.Reason}, std::pair{"action", &head.Action}}) {
      const auto* value = object->if_contains(key);
      // An explicit null counts as absent, so {"action": null} is told that the action is missing,
      // while {"action": 5} gets the message about the expected shape.
      if (value == nullptr || value->is_null()) continue;
      if (!value->is_string()) return not_an_object();
      *out = std::string(value->get_string());
    }
  }
  if (head.Action.empty()) return fail(fmt::format("missing \"action\". Example: {}", ex::kClick));
  return head;
}

// Finds the verb's record, decodes the action into it and only then validates, since Validate
// needs the values in place. Decoding errors get the verb's example appended; validation errors
// are passed on as they are.
Result<std::unique_ptr<TabAction>> bindTabAction(const ActionRequest& head, const json::value& action) {
  const VerbBinding* binding = find_binding(head.Action);
  if (binding == nullptr) {
    // A known verb in the wrong place gets its own message, which shows where it belongs instead
    // of calling it unknown.
    if (head.Action == policy::kListActionName) {
      return fail(fmt::format(
          "\"list\" is a browser action; it goes in the top-level \"browser\" array, not a tab group. Example: {}",
          ex::kListPlacement));
    }
    return fail(fmt::format("unknown action {}. Tab actions: {}", quote(head.Action), verb_names()));
  }
  auto record = binding->make();
  if (auto decoded = strictUnmarshal(action, record->fields()); !decoded) {
    return fail(fmt::format("{}. Example: {}", decoded.error().message(), binding->example));
  }
  TRY(record->Validate());
  return record;
}

// The counterpart of bindTabAction. As list is the only verb here, no table is needed, and a tab
// verb sent to this array is pointed to a tab group.
Result<std::unique_ptr<BrowserAction>> bindBrowserAction(const ActionRequest& head, const json::value& action) {
  if (head.Action != policy::kListActionName) {
    if (find_binding(head.Action) != nullptr) {
      return fail(fmt::format("{} is a tab action; it goes inside a tab group, not \"browser\". Example: {}",
                              quote(head.Action), ex::kCall));
    }
    return fail(fmt::format("unknown browser action {}. Browser actions: list", quote(head.Action)));
  }
  auto record = std::make_unique<ListRequest>();
  // The list action has no members beyond the shared head.
  if (auto decoded = strictUnmarshal(action, with_head(record->head, {})); !decoded) {
    return fail(fmt::format("{}. Example: {}", decoded.error().message(), ex::kList));
  }
  TRY(record->Validate());
  return record;
}

// Binds arguments that are already parsed. Faults in the outer shape end the call at once with a
// single message; after that the whole call is gone through, so the agent learns of all faulty
// actions together.
BindOutcome bindArguments(const json::value& arguments) {
  ToolRequest sent;
  if (auto decoded = strictUnmarshal(arguments, request_fields(sent)); !decoded) return not_a_call(decoded.error().message());
  // Arrays that are present but empty count as an empty call too.
  if (sent.Browser.empty() && sent.Tabs.empty()) {
    return call_error(fmt::format("empty call. Example: {}", ex::kCall));
  }
  BoundCall bound;
  ToolResponse answer;
  bool faulty = false;
  bind_browser(sent, bound, answer, faulty);
  // Shared by all groups of this call, which is how a tab named twice is noticed.
  std::set<std::string> seen;
  for (const auto& group : sent.Tabs) bind_group(group, seen, bound, answer, faulty);
  // The answer holds slots for the good actions as well, with verb but no error, so the agent can
  // see which ones to correct.
  if (faulty) return answer;
  return bound;
}

BindOutcome bindCall(std::string_view arguments_json) {
  json::parse_options options;
  // Bounds how deep the input may nest; anything deeper fails as a parse error and is answered
  // like malformed JSON.
  options.max_depth = 64;
  std::error_code ec;
  auto arguments = json::parse(arguments_json, ec, {}, options);
  if (ec) return not_a_call(ec.message());
  return bindArguments(arguments);
}

}  // namespace ovrin::mcp
