#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tabwright/mcp/verbs/browser_action.h"
#include "tabwright/mcp/verbs/tab_action.h"

namespace ovrin::mcp {

enum class FieldType { String, Integer, Boolean, StringList };

// One property a verb adds to the action object of the tool's input schema.
struct SchemaField {
  std::string_view key;
  FieldType type;
  std::string_view description;
  std::span<const std::string_view> values = {};  // a string's allowed values, when fixed
};

template <class Action, class Record>
std::unique_ptr<Action> makeAction() {
  return std::make_unique<Record>();
}

// One verb: its name, the example its corrective messages quote, the schema
// properties it is the first to use, and its record, which decodes, checks,
// runs and audits it.
template <class Action>
struct VerbSpec {
  std::string_view name;
  std::string_view example;
  std::span<const SchemaField> schema;
  std::unique_ptr<Action> (*make)();
};

// The verbs' names joined by ", ".
template <class Action>
std::string verbNames(std::span<const VerbSpec<Action>> verbs) {
  std::string names;
  for (const auto& verb : verbs) {
    if (!names.empty()) names += ", ";
    names += verb.name;
  }
  return names;
}

using TabVerbSpec = VerbSpec<TabAction>;
using BrowserVerbSpec = VerbSpec<BrowserAction>;

}  // namespace ovrin::mcp
