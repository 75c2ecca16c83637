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

std::vector<JsonField> request_fields(ToolRequest& call) {
  return {rawListField("browser", call.Browser), {"tabs", [&call](const json::value& v) -> Status {
                                                    if (!v.is_array()) {
                                                      return fail(fmt::format("\"tabs\" must be an array, got {}", jsonTypeName(v)));
                                                    }
                                                    call.Tabs.resize(v.get_array().size());
                                                    for (std::size_t i = 0; i < call.Tabs.size(); ++i) {
                                                      TRY_WRAP(strictUnmarshal(v.get_array()[i], call.Tabs[i].fields()), fmt::format("tabs[{}]", i));
                                                    }
                                                    return {};
                                                  }}};
}

// The slot of an action that is not examined further: only its verb.
ActionResponse verb_only(const json::value& action) {
  ActionResponse slot;
  if (auto head = actionHead(action)) slot.Action = head->Action;
  return slot;
}

// Reads an action's head and binds it with bind; the bound action goes to
// keep, a fault into the slot. Returns the slot.
template <class Binder, class Keep>
ActionResponse bind_action(const json::value& action, Binder bind, Keep keep, bool& faulty) {
  ActionResponse slot;
  auto head = actionHead(action);
  if (!head) {
    slot.Error = head.error().message();
  } else {
    slot.Action = head->Action;
    auto bound_action = bind(*head, action);
    if (bound_action) keep(std::move(*bound_action));
    else slot.Error = bound_action.error().message();
  }
  faulty = faulty || !slot.Error.empty();
  return slot;
}

template <class Bound>
auto keep_in(std::vector<std::unique_ptr<Bound>>& into) {
  return [&into](std::unique_ptr<Bound> bound) { into.push_back(std::move(bound)); };
}

void bind_browser(const ToolRequest& sent, BoundCall& bound, ToolResponse& answer, bool& faulty) {
  for (const auto& action : sent.Browser) {
    answer.Browser.push_back(bind_action(action, bindBrowserAction, keep_in(bound.Browser), faulty));
  }
}

// A "new" group begins with the open that creates its tab; a first action
// whose head cannot be read reports that in its own slot.
Status require_open_first(const TabRequest& group) {
  if (!group.Actions.empty()) {
    auto first = actionHead(group.Actions.front());
    if (!first || first->Action == "open") return {};
  }
  return fail("a \"new\" group's first action must be \"open\"; it creates the tab the rest of the group acts on");
}

// The group's own faults, or its output kind.
Result<OutputKind> check_group(const TabRequest& group, const std::string& tab, std::set<std::string>& seen) {
  auto output = TRY(group.Validate());
  if (tab == "new") TRY(require_open_first(group));
  else if (!seen.insert(tab).second) {
    return fail(fmt::format("tab {} appears twice in this call; merge its actions into one group", quote(tab)));
  }
  return output;
}

void bind_group(const TabRequest& group, std::set<std::string>& seen, BoundCall& bound, ToolResponse& answer,
                bool& faulty) {
  TabResponse result;
  result.Tab = ascii_lower(group.Tab);
  auto output = check_group(group, result.Tab, seen);
  if (!output) {
    result.Error = output.error().message();
    faulty = true;
    for (const auto& action : group.Actions) result.Results.push_back(verb_only(action));
    answer.Tabs.push_back(std::move(result));
    return;
  }

  BoundGroup actions{.tab = ExistingTab{result.Tab},
                     .output = *output,
                     .IncludeElementIDs = group.IncludeElementIDs,
                     .IncludeAXScope = group.IncludeAXScope,
                     .ExcludeAXScope = group.ExcludeAXScope,
                     .Match = group.Match,
                     .Section = group.Section,
                     .Actions = {}};
  std::size_t rest = 0;
  bool opens = false;  // a "new" group's open is bound
  if (result.Tab == "new") {
    auto open = [](const ActionRequest&, const json::value& action) { return bindOpen(action); };
    auto keep = [&](std::unique_ptr<OpenRequest> request) {
      actions.tab = NewTab{std::move(request)};
      opens = true;
    };
    result.Results.push_back(bind_action(group.Actions.front(), open, keep, faulty));
    rest = 1;
  }
  for (std::size_t i = rest; i < group.Actions.size(); ++i) {
    result.Results.push_back(bind_action(group.Actions[i], bindTabAction, keep_in(actions.Actions), faulty));
  }
  if (result.Tab != "new" || opens) bound.Tabs.push_back(std::move(actions));
  answer.Tabs.push_back(std::move(result));
}

ToolResponse call_error(std::string message) {
  ToolResponse answer;
  answer.Error = std::move(message);
  return answer;
}

ToolResponse not_a_call(std::string_view cause) {
  return call_error(
      fmt::format("{}. Input is a JSON object with \"browser\" and/or \"tabs\" arrays. Example: {}", cause, ex::kCall));
}

}  // namespace

Result<ActionRequest> actionHead(const json::value& action) {
  ActionRequest head;
  auto not_an_object = [] { return fail(fmt::format("each action is a JSON object. Example: {}", ex::kClick)); };
  if (!action.is_null() && !action.is_object()) return not_an_object();
  if (const auto* object = action.if_object()) {
    for (auto [key, out] : {std::pair{"reason", &head.Reason}, std::pair{"action", &head.Action}}) {
      const auto* value = object->if_contains(key);
      if (value == nullptr || value->is_null()) continue;
      if (!value->is_string()) return not_an_object();
      *out = std::string(value->get_string());
    }
  }
  if (head.Action.empty()) return fail(fmt::format("missing \"action\". Example: {}", ex::kClick));
  return head;
}

Result<std::unique_ptr<TabAction>> bindTabAction(const ActionRequest& head, const json::value& action) {
  const TabVerbSpec* verb = findTabVerb(head.Action);
  if (verb == nullptr) {
    if (findBrowserVerb(head.Action) != nullptr) {
      return fail(fmt::format(
          "{} is a browser action; it goes in the top-level \"browser\" array, not a tab group. Example: {}",
          quote(head.Action), ex::kListPlacement));
    }
    return fail(fmt::format("unknown action {}. Tab actions: {}", quote(head.Action), verbNames(tabVerbs())));
  }
  auto record = verb->make();
  TRY(decodeAction(action, record->fields(), verb->example));
  TRY(record->Validate());
  return record;
}

Result<std::unique_ptr<BrowserAction>> bindBrowserAction(const ActionRequest& head, const json::value& action) {
  const BrowserVerbSpec* verb = findBrowserVerb(head.Action);
  if (verb == nullptr) {
    if (findTabVerb(head.Action) != nullptr) {
      return fail(fmt::format("{} is a tab action; it goes inside a tab group, not \"browser\". Example: {}",
                              quote(head.Action), ex::kCall));
    }
    return fail(fmt::format("unknown browser action {}. Browser actions: {}", quote(head.Action), verbNames(browserVerbs())));
  }
  auto record = verb->make();
  TRY(decodeAction(action, record->fields(), verb->example));
  TRY(record->Validate());
  return record;
}

BindOutcome bindArguments(const json::value& arguments) {
  ToolRequest sent;
  if (auto decoded = strictUnmarshal(arguments, request_fields(sent)); !decoded) return not_a_call(decoded.error().message());
  if (sent.Browser.empty() && sent.Tabs.empty()) {
    return call_error(fmt::format("empty call. Example: {}", ex::kCall));
  }
  BoundCall bound;
  ToolResponse answer;
  bool faulty = false;
  bind_browser(sent, bound, answer, faulty);
  std::set<std::string> seen;
  for (const auto& group : sent.Tabs) bind_group(group, seen, bound, answer, faulty);
  if (faulty) return answer;
  return bound;
}

BindOutcome bindCall(std::string_view arguments_json) {
  json::parse_options options;
  options.max_depth = 64;
  std::error_code ec;
  auto arguments = json::parse(arguments_json, ec, {}, options);
  if (ec) return not_a_call(ec.message());
  return bindArguments(arguments);
}

}  // namespace ovrin::mcp
