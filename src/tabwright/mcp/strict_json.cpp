/*
 * Decodes JSON objects into plain variables with strict rules on keys and types. The field
 * functions each pair a key with a closure that checks the value's type and stores it, and
 * strictUnmarshal looks up each incoming key among them and runs the match. Decoding stops at the
 * first fault, so variables filled before it keep their new values. The closures hold references,
 * so the variables must outlive the fields.
 */
#include "tabwright/mcp/strict_json.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/quote.h"

namespace ovrin::mcp {

namespace json = boost::json;

std::string_view jsonTypeName(const json::value& value) {
  switch (value.kind()) {
    case json::kind::object: return "object";
    case json::kind::array: return "array";
    case json::kind::string: return "string";
    case json::kind::bool_: return "boolean";
    case json::kind::null: return "null";
    // Covers the three number kinds of Boost.JSON: signed, unsigned and double.
    default: return "number";
  }
}

namespace {

Error wrongType(std::string_view key, std::string_view wanted, const json::value& got) {
  return Error(fmt::format("{} must be {}, got {}", quote(key), wanted, jsonTypeName(got)));
}

}  // namespace

// The key is kept as a string_view, so its characters must outlive the field too; a string literal
// does.
JSONField textField(std::string_view key, std::string& out) {
  return {key, [key, &out](const json::value& v) -> Status {
            if (!v.is_string()) return fail(wrongType(key, "a string", v));
            out = std::string(v.get_string());
            return {};
          }};
}

JSONField textListField(std::string_view key, std::vector<std::string>& out) {
  return {key, [key, &out](const json::value& v) -> Status {
            if (!v.is_array()) return fail(wrongType(key, "an array of strings", v));
            out.clear();
            for (const auto& item : v.get_array()) {
              if (item.is_null()) {
                // A null element becomes an empty string instead of being dropped, so the list
                // keeps its length and positions: ["a", null] gives "a" and "".
                out.emplace_back();
                continue;
              }
              if (!item.is_string()) {
                return fail(fmt::format("{} must be an array of strings, got an element of type {}", quote(key),
                                        jsonTypeName(item)));
              }
              out.emplace_back(item.get_string());
            }
            return {};
          }};
}

JSONField integerField(std::string_view key, std::int64_t& out) {
  return {key, [key, &out](const json::value& v) -> Status {
            if (v.is_int64()) {
              out = v.get_int64();
              return {};
            }
            // Boost.JSON parses an integer as unsigned only when it does not fit the signed type,
            // such as 9223372036854775808, so this kind means too large.
            if (v.is_uint64()) return fail(Error(fmt::format("{} is out of range", quote(key))));
            // A number written with a fraction or exponent is parsed as a double, so 3.0 is
            // refused as well as 3.5.
            if (v.is_double()) return fail(Error(fmt::format("{} must be a whole number", quote(key))));
            return fail(wrongType(key, "an integer", v));
          }};
}

JSONField booleanField(std::string_view key, bool& out) {
  return {key, [key, &out](const json::value& v) -> Status {
            if (!v.is_bool()) return fail(wrongType(key, "a boolean", v));
            out = v.get_bool();
            return {};
          }};
}

JSONField rawListField(std::string_view key, std::vector<json::value>& out) {
  return {key, [key, &out](const json::value& v) -> Status {
            if (!v.is_array()) return fail(wrongType(key, "an array", v));
            // Copies the elements undecoded, leaving their types to be checked by whoever reads
            // the list.
            out.assign(v.get_array().begin(), v.get_array().end());
            return {};
          }};
}

Status strictUnmarshal(const json::value& value, const std::vector<JSONField>& fields) {
  if (value.is_null()) return {};
  if (!value.is_object()) return fail(fmt::format("expected a JSON object, got {}", jsonTypeName(value)));
  // Driven by the keys that were sent, so a defined key that is absent leaves its variable
  // untouched and raises no error; required fields have to be checked afterwards.
  for (const auto& [key, item] : value.get_object()) {
    auto field = std::find_if(fields.begin(), fields.end(), [&](const JSONField& f) { return f.key == key; });
    if (field == fields.end()) return fail(fmt::format("unknown field {}", quote(key)));
    // Comes after the lookup, so an unknown key fails even when its value is null.
    if (item.is_null()) continue;
    TRY(field->decode(item));
  }
  return {};
}

}  // namespace ovrin::mcp
