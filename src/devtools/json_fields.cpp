/*
 * Reads JSON members with a default in place of an error. The readers by key go through field,
 * whose null for a missing member then becomes each type's default. Returned references point into
 * the caller's JSON or at a static default, so they must not outlive the value passed in.
 */
#include "devtools/json_fields.h"

namespace ovrin::devtools {

namespace json = boost::json;

const json::value& field(const json::object& object, std::string_view key) {
  static const json::value kNull;
  const auto* found = object.if_contains(key);
  return found != nullptr ? *found : kNull;
}

const json::value& field(const json::value& object, std::string_view key) {
  static const json::object kEmpty;
  const auto* members = object.if_object();
  return field(members != nullptr ? *members : kEmpty, key);
}

std::string stringOf(const json::value& value) {
  const auto* text = value.if_string();
  return text != nullptr ? std::string(*text) : std::string();
}

std::string stringField(const json::object& object, std::string_view key) { return stringOf(field(object, key)); }
std::string stringField(const json::value& object, std::string_view key) { return stringOf(field(object, key)); }

double numberOf(const json::value& value) {
  json::error_code ec;
  // The error code form does not throw. An integer 3 reads as 3.0, while the string "3" is an
  // error and reads as 0.
  double number = value.to_number<double>(ec);
  return ec ? 0 : number;
}

double numberField(const json::value& object, std::string_view key) { return numberOf(field(object, key)); }

bool boolField(const json::value& object, std::string_view key) {
  const auto& value = field(object, key);
  // get_bool requires a boolean, so the type check must come first.
  return value.is_bool() && value.get_bool();
}

const json::object& objectField(const json::value& object, std::string_view key) {
  static const json::object kEmpty;
  const auto* members = field(object, key).if_object();
  return members != nullptr ? *members : kEmpty;
}

}  // namespace ovrin::devtools
