/*
 * Turns the JSON arguments of a tool call into bound actions, or into an answer that names the
 * faults. bindCall parses the text, bindArguments decodes the outer shape, and each action then
 * goes through actionHead for its verb and a binder that fills and validates the verb's record.
 * The bound call and the answer are built side by side, with one result slot per action in the
 * order sent, and share one faulty flag. A single fault makes the answer the outcome, so a call is
 * bound whole or not at all.
 */
#include "tabwright/mcp/bind.h"

#include <algorithm>
#include <set>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "base/quote.h"
#include "base/text.h"
#include "tabwright/mcp/examples.h"
#include "tabwright/mcp/verbs/browser_verbs.h"
#include "tabwright/mcp/verbs/verb_table.h"

namespace ovrin::mcp {

namespace json = boost::json;
namespace ex = examples;

namespace {

// The "tabs" reader holds a reference to call, so call must outlive the returned fields.
std::vector<JSONField> requestFields(ToolRequest& call) {
  return {rawListField("browser", call.browser), {"tabs", [&call](const json::value& v) -> Status {
                                                    if (!v.is_array()) {
                                                      return fail(fmt::format("\"tabs\" must be an array, got {}", jsonTypeName(v)));
                                                    }
                                                    // Sized up front so that each element decodes in
                                                    // place into the group of the same index. An empty
                                                    // array leaves no groups, which bindArguments treats
                                                    // like an absent one.
                                                    call.tabs.resize(v.get_array().size());
                                                    for (std::size_t i = 0; i < call.tabs.size(); ++i) {
                                                      TRY_WRAP(strictUnmarshal(v.get_array()[i], call.tabs[i].Fields()), fmt::format("tabs[{}]", i));
                                                    }
                                                    return {};
                                                  }}};
}

// The slot of an action that is not examined further: only its verb.
ActionResponse verbOnly(const json::value& action) {
  ActionResponse slot;
  if (auto head = actionHead(action)) slot.action = head->action;
  return slot;
}

// Reads an action's head and binds it with bind; the bound action goes to
// keep, a fault into the slot. Returns the slot.
template <class Binder, class Keep>
ActionResponse bindAction(const json::value& action, Binder bind, Keep keep, bool& faulty) {
  ActionResponse slot;
  auto head = actionHead(action);
  if (!head) {
    slot.error = head.error().Message();
  } else {
    slot.action = head->action;
    auto boundAction = bind(*head, action);
    if (boundAction) keep(std::move(*boundAction));
    else slot.error = boundAction.error().Message();
  }
  // Accumulates over the whole call: a later good action must not clear an earlier fault.
  faulty = faulty || !slot.error.empty();
  return slot;
}

// The returned function refers to the vector, which must outlive it.
template <class Bound>
auto keepIn(std::vector<std::unique_ptr<Bound>>& into) {
  return [&into](std::unique_ptr<Bound> bound) { into.push_back(std::move(bound)); };
}

// A faulty action does not stop the loop, so one answer reports the faults of all browser actions.
void bindBrowser(const ToolRequest& sent, BoundCall& bound, ToolResponse& answer, bool& faulty) {
  for (const auto& action : sent.browser) {
    answer.browser.push_back(bindAction(action, bindBrowserAction, keepIn(bound.browser), faulty));
  }
}

// A "new" group begins with the open that creates its tab; a first action
// whose head cannot be read reports that in its own slot.
Status requireOpenFirst(const TabRequest& group) {
  // An empty group falls through to the failure, which lets bindGroup take the front of a "new"
  // group unchecked.
  if (!group.actions.empty()) {
    auto first = actionHead(group.actions.front());
    if (!first || first->action == "open") return {};
  }
  return fail("a \"new\" group's first action must be \"open\"; it creates the tab the rest of the group acts on");
}

// The group's own faults, or its output kind.
Result<OutputKind> checkGroup(const TabRequest& group, const std::string& tab, std::set<std::string>& seen) {
  auto output = TRY(group.Validate());
  // "new" is never entered in seen, so one call may open several tabs, while an existing tab may
  // have only one group.
  if (tab == "new") TRY(requireOpenFirst(group));
  else if (!seen.insert(tab).second) {
    return fail(fmt::format("tab {} appears twice in this call; merge its actions into one group", quote(tab)));
  }
  return output;
}

void bindGroup(const TabRequest& group, std::set<std::string>& seen, BoundCall& bound, ToolResponse& answer,
                bool& faulty) {
  TabResponse result;
  // Lower-cased before any comparison: "NEW" opens a tab, and "T1" and "t1" count as the same one.
  result.tab = asciiLower(group.tab);
  auto output = checkGroup(group, result.tab, seen);
  if (!output) {
    result.error = output.error().Message();
    faulty = true;
    // Nothing is bound here, yet each action gets a slot so that results still line up with the
    // actions sent.
    for (const auto& action : group.actions) result.results.push_back(verbOnly(action));
    answer.tabs.push_back(std::move(result));
    return;
  }

  // For a "new" group the tab set here is a placeholder until keep puts the open request in its
  // place.
  BoundGroup actions{.tab = ExistingTab{result.tab},
                     .output = *output,
                     .includeElementIDs = group.includeElementIDs,
                     .includeAXScope = group.includeAXScope,
                     .excludeAXScope = group.excludeAXScope,
                     .match = group.match,
                     .section = group.section,
                     .actions = {}};
  std::size_t rest = 0;
  bool opens = false;  // a "new" group's open is bound
  if (result.tab == "new") {
    auto open = [](const ActionRequest&, const json::value& action) { return bindOpen(action); };
    auto keep = [&](std::unique_ptr<OpenRequest> request) {
      actions.tab = NewTab{std::move(request)};
      opens = true;
    };
    // After checkGroup the first action is either an open or has an unreadable head, and
    // bindAction reports the latter without calling bindOpen.
    result.results.push_back(bindAction(group.actions.front(), open, keep, faulty));
    rest = 1;
  }
  // Runs even when the open failed to bind, so the faults of the later actions are reported too.
  for (std::size_t i = rest; i < group.actions.size(); ++i) {
    result.results.push_back(bindAction(group.actions[i], bindTabAction, keepIn(actions.actions), faulty));
  }
  // A "new" group without a bound open still holds the placeholder tab and must not enter the
  // bound call.
  if (result.tab != "new" || opens) bound.tabs.push_back(std::move(actions));
  answer.tabs.push_back(std::move(result));
}

ToolResponse callError(std::string message) {
  ToolResponse answer;
  answer.error = std::move(message);
  return answer;
}

ToolResponse notACall(std::string_view cause) {
  return callError(
      fmt::format("{}. Input is a JSON object with \"browser\" and/or \"tabs\" arrays. Example: {}", cause, ex::kCall));
}

}  // namespace

Result<ActionRequest> actionHead(const json::value& action) {
  ActionRequest head;
  auto notAnObject = [] { return fail(fmt::format("each action is a JSON object. Example: {}", ex::kClick)); };
  // null passes as an object without fields and so fails below for its missing action.
  if (!action.is_null() && !action.is_object()) return notAnObject();
  if (const auto* object = action.if_object()) {
    for (auto [key, out] : {std::pair{"reason", &head.reason}, std::pair{"action", &head.action}}) {
      const auto* value = object->if_contains(key);
      // A null value counts as absent: {"action": null} gets the missing-action message,
      // {"action": 5} the one about JSON objects.
      if (value == nullptr || value->is_null()) continue;
      if (!value->is_string()) return notAnObject();
      *out = std::string(value->get_string());
    }
  }
  if (head.action.empty()) return fail(fmt::format("missing \"action\". Example: {}", ex::kClick));
  return head;
}

Result<std::unique_ptr<TabAction>> bindTabAction(const ActionRequest& head, const json::value& action) {
  const TabVerbSpec* verb = findTabVerb(head.action);
  if (verb == nullptr) {
    // A verb from the other table gets a hint on where it belongs instead of the list of tab
    // verbs.
    if (findBrowserVerb(head.action) != nullptr) {
      return fail(fmt::format(
          "{} is a browser action; it goes in the top-level \"browser\" array, not a tab group. Example: {}",
          quote(head.action), ex::kListPlacement));
    }
    return fail(fmt::format("unknown action {}. Tab actions: {}", quote(head.action), verbNames(tabVerbs())));
  }
  auto record = verb->make();
  // Decoding comes first because Validate checks the values it filled in.
  TRY(decodeAction(action, record->Fields(), verb->example));
  TRY(record->Validate());
  return record;
}

// Mirrors bindTabAction with the two verb tables swapped.
Result<std::unique_ptr<BrowserAction>> bindBrowserAction(const ActionRequest& head, const json::value& action) {
  const BrowserVerbSpec* verb = findBrowserVerb(head.action);
  if (verb == nullptr) {
    if (findTabVerb(head.action) != nullptr) {
      return fail(fmt::format("{} is a tab action; it goes inside a tab group, not \"browser\". Example: {}",
                              quote(head.action), ex::kCall));
    }
    return fail(fmt::format("unknown browser action {}. Browser actions: {}", quote(head.action), verbNames(browserVerbs())));
  }
  auto record = verb->make();
  TRY(decodeAction(action, record->Fields(), verb->example));
  TRY(record->Validate());
  return record;
}

BindOutcome bindArguments(const json::value& arguments) {
  ToolRequest sent;
  // A wrong outer shape ends here, before any action is examined, so the answer carries one error
  // and no slots.
  if (auto decoded = strictUnmarshal(arguments, requestFields(sent)); !decoded) return notACall(decoded.error().Message());
  if (sent.browser.empty() && sent.tabs.empty()) {
    return callError(fmt::format("empty call. Example: {}", ex::kCall));
  }
  BoundCall bound;
  ToolResponse answer;
  bool faulty = false;
  bindBrowser(sent, bound, answer, faulty);
  // Shared by all groups, since a repeated tab shows only across them.
  std::set<std::string> seen;
  for (const auto& group : sent.tabs) bindGroup(group, seen, bound, answer, faulty);
  if (faulty) return answer;
  return bound;
}

BindOutcome bindCall(std::string_view argumentsJSON) {
  json::parse_options options;
  // Raises Boost.JSON's default nesting limit of 32; deeper input fails as a parse error.
  options.max_depth = 64;
  std::error_code ec;
  auto arguments = json::parse(argumentsJSON, ec, {}, options);
  // Checked before arguments is used, because a failed parse yields a null value.
  if (ec) return notACall(ec.message());
  return bindArguments(arguments);
}

}  // namespace ovrin::mcp
