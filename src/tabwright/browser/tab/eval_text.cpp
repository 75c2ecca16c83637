/*
 * Turns a JSON value into one flat string by recursion: appendText picks the form by the value's
 * kind, and arrays and objects call back into it for their parts. Every level appends to the same
 * string, so no partial texts are built and joined.
 */
#include "tabwright/browser/tab/eval_text.h"

#include <algorithm>
#include <vector>

#include "base/float_text.h"

namespace ovrin::browser {

namespace json = boost::json;

namespace {

void appendText(std::string& out, const json::value& value);

void appendArray(std::string& out, const json::array& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    appendText(out, items[i]);
  }
  out += ']';
}

void appendObject(std::string& out, const json::object& members) {
  // Pointers are sorted because the object is const and keeps its own member order; no member is
  // copied. {"b":1,"a":[true,null]} gives map[a:[true <nil>] b:1].
  std::vector<const json::key_value_pair*> sorted;
  sorted.reserve(members.size());
  for (const auto& member : members) sorted.push_back(&member);
  std::ranges::sort(sorted, [](auto* a, auto* b) { return a->key() < b->key(); });
  out += "map[";
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0) out += ' ';
    out += sorted[i]->key();
    out += ':';
    appendText(out, sorted[i]->value());
  }
  out += ']';
}

void appendText(std::string& out, const json::value& value) {
  switch (value.kind()) {
    case json::kind::null: out += "<nil>"; return;
    case json::kind::bool_: out += value.get_bool() ? "true" : "false"; return;
    // Integers go through double like the other numbers, as Go decodes JSON numbers to float64 by
    // default.
    case json::kind::int64: out += formatFloat(static_cast<double>(value.get_int64())); return;
    case json::kind::uint64: out += formatFloat(static_cast<double>(value.get_uint64())); return;
    case json::kind::double_: out += formatFloat(value.get_double()); return;
    case json::kind::string: out += value.get_string(); return;
    case json::kind::array: appendArray(out, value.get_array()); return;
    case json::kind::object: appendObject(out, value.get_object()); return;
  }
}

}  // namespace

std::string evalValueText(const json::value& value) {
  std::string out;
  appendText(out, value);
  return out;
}

}  // namespace ovrin::browser
