/*
 * Turns a ToolResponse into a JSON object, working from the whole answer down through tab groups
 * to single actions and roster rows. Boost.JSON objects keep insertion order, so the order of the
 * calls below is the order of the keys, and moving a line changes the output. The page_text
 * callback is handed down by reference and applied to results, outputs and flagged errors.
 */
#include "tabwright/mcp/response.h"

#include <boost/json/array.hpp>

namespace ovrin::mcp {

namespace json = boost::json;

namespace {

void put_text(json::object& out, std::string_view key, const std::string& value) {
  if (!value.empty()) out.emplace(key, value);
}

// Converts the items in their order. An empty list adds no key, so a reader tests for the key
// rather than for an empty array.
template <class T, class Convert>
void put_list(json::object& out, std::string_view key, const std::vector<T>& items, Convert convert) {
  if (items.empty()) return;
  json::array list;
  list.reserve(items.size());
  for (const auto& item : items) list.push_back(convert(item));
  out.emplace(key, std::move(list));
}

// A row keeps its three keys even when the title or url is empty, unlike the records built below.
json::object entry_json(const TabEntry& entry) {
  return json::object{{"tab", entry.Tab}, {"title", entry.Title}, {"url", entry.URL}};
}

// An empty value returns before page_text is called, so text the callback adds around a value
// cannot bring an empty field into the output.
void put_page_text(json::object& out, std::string_view key, const std::string& value, const PageTextFn& page_text) {
  if (value.empty()) return;
  if (page_text) out.emplace(key, page_text(value));
  else out.emplace(key, value);
}

json::object action_json(const ActionResponse& slot, const PageTextFn& page_text) {
  json::object out;
  out.emplace("action", slot.Action);
  put_text(out, "target", slot.Target);
  put_page_text(out, "result", slot.Result, page_text);
  put_list(out, "tabs", slot.Tabs, entry_json);
  if (slot.ErrorHasPageText) put_page_text(out, "error", slot.Error, page_text);
  else put_text(out, "error", slot.Error);
  return out;
}

json::object tab_json(const TabResponse& group, const PageTextFn& page_text) {
  json::object out;
  out.emplace("tab", group.Tab);
  put_text(out, "title", group.Title);
  put_text(out, "url", group.URL);
  put_list(out, "results", group.Results, [&](const ActionResponse& slot) { return action_json(slot, page_text); });
  put_page_text(out, "output", group.Output, page_text);
  put_text(out, "error", group.Error);
  return out;
}

}  // namespace

json::object toJSON(const ToolResponse& answer, const PageTextFn& page_text) {
  json::object out;
  put_text(out, "error", answer.Error);
  put_list(out, "browser", answer.Browser, [&](const ActionResponse& slot) { return action_json(slot, page_text); });
  put_list(out, "tabs", answer.Tabs, [&](const TabResponse& group) { return tab_json(group, page_text); });
  return out;
}

}  // namespace ovrin::mcp
