#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "base/error.h"

namespace ovrin::mcp {

// One key a record defines, with how its value is decoded.
struct JSONField {
  std::string_view key;
  std::function<Status(const boost::json::value&)> decode;
};

JSONField textField(std::string_view key, std::string& out);
JSONField textListField(std::string_view key, std::vector<std::string>& out);
JSONField integerField(std::string_view key, std::int64_t& out);
JSONField booleanField(std::string_view key, bool& out);
JSONField rawListField(std::string_view key, std::vector<boost::json::value>& out);

// Decodes one JSON value into a record described by its fields: null leaves
// the record empty, and so does null for any field; a key the record does not
// define, or a value of the wrong JSON type, fails naming the key.
Status strictUnmarshal(const boost::json::value& value, const std::vector<JSONField>& fields);

// "object", "array", "string", "number", "boolean" or "null".
std::string_view jsonTypeName(const boost::json::value& value);

}  // namespace ovrin::mcp
