/*
 * Turns the structs of a finished tool call into nested Boost.JSON objects. toJSON starts at the
 * answer and hands browser slots to actionJSON and tab groups to tabJSON, which uses actionJSON
 * again for its own slots. The small put helpers leave out empty strings and lists, and keys come
 * out in the order they are inserted, so the order of the calls is the order in the output.
 */
#include "tabwright/mcp/response.h"

#include <boost/json/array.hpp>

namespace ovrin::mcp {

namespace json = boost::json;

namespace {

void putText(json::object& out, std::string_view key, const std::string& value) {
  if (!value.empty()) out.emplace(key, value);
}

template <class T, class Convert>
void putList(json::object& out, std::string_view key, const std::vector<T>& items, Convert convert) {
  if (items.empty()) return;
  json::array list;
  list.reserve(items.size());
  for (const auto& item : items) list.push_back(convert(item));
  out.emplace(key, std::move(list));
}

json::object entryJSON(const TabEntry& entry) {
  // A roster row keeps its three keys even when a title or url is empty, unlike the fields that go
  // through putText.
  return json::object{{"tab", entry.tab}, {"title", entry.title}, {"url", entry.url}};
}

void putPageText(json::object& out, std::string_view key, const std::string& value, const PageTextFn& pageText) {
  if (value.empty()) return;
  // An empty std::function throws when called, so without a callback the text is written
  // unchanged.
  if (pageText) out.emplace(key, pageText(value));
  else out.emplace(key, value);
}

json::object actionJSON(const ActionResponse& slot, const PageTextFn& pageText) {
  json::object out;
  // Written without an emptiness test, so a slot can be recognised even when it has nothing else
  // to report.
  out.emplace("action", slot.action);
  putText(out, "target", slot.target);
  putPageText(out, "result", slot.result, pageText);
  putList(out, "tabs", slot.tabs, entryJSON);
  if (slot.errorHasPageText) putPageText(out, "error", slot.error, pageText);
  else putText(out, "error", slot.error);
  return out;
}

json::object tabJSON(const TabResponse& group, const PageTextFn& pageText) {
  json::object out;
  out.emplace("tab", group.tab);
  putText(out, "title", group.title);
  putText(out, "url", group.url);
  putList(out, "results", group.results, [&](const ActionResponse& slot) { return actionJSON(slot, pageText); });
  putPageText(out, "output", group.output, pageText);
  putText(out, "error", group.error);
  return out;
}

}  // namespace

json::object toJSON(const ToolResponse& answer, const PageTextFn& pageText) {
  json::object out;
  putText(out, "error", answer.error);
  putList(out, "browser", answer.browser, [&](const ActionResponse& slot) { return actionJSON(slot, pageText); });
  putList(out, "tabs", answer.tabs, [&](const TabResponse& group) { return tabJSON(group, pageText); });
  return out;
}

}  // namespace ovrin::mcp
