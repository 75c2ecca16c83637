/*
 * Joins the element and page verbs into one table, sorted by place in kTabActionNames. The table
 * is built on the first tabVerbs call and then shared by listing and lookup.
 */
#include "tabwright/mcp/verbs/verb_table.h"

#include <algorithm>
#include <vector>

#include "tabwright/mcp/verbs/element_verbs.h"
#include "tabwright/mcp/verbs/page_verbs.h"
#include "tabwright/policy/action_names.h"

namespace ovrin::mcp {

namespace {

// "open" gives 0 and "click" 5; a name not in the list gives the list's size, 15, and so sorts
// last.
std::size_t listedAt(std::string_view name) {
  const auto& names = policy::kTabActionNames;
  return static_cast<std::size_t>(std::ranges::find(names, name) - names.begin());
}

std::vector<TabVerbSpec> buildTable() {
  std::vector<TabVerbSpec> table;
  for (auto kind : {elementVerbs(), pageVerbs()}) table.insert(table.end(), kind.begin(), kind.end());
  std::ranges::sort(table, {}, [](const TabVerbSpec& verb) { return listedAt(verb.name); });
  return table;
}

}  // namespace

std::span<const TabVerbSpec> tabVerbs() {
  // Being static, the table outlives its callers, so spans and findTabVerb pointers into it stay
  // valid.
  static const std::vector<TabVerbSpec> kTable = buildTable();
  return kTable;
}

const TabVerbSpec* findTabVerb(std::string_view name) {
  auto verbs = tabVerbs();
  auto it = std::ranges::find(verbs, name, &TabVerbSpec::name);
  return it == verbs.end() ? nullptr : &*it;
}

}  // namespace ovrin::mcp
