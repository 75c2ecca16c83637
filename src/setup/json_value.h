#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ovrin::setup {

// A number exactly as the file wrote it (1.50, 12345678901234567890), so a
// rewrite never rounds or reformats it.
struct JsonNumber {
  std::string text;
  bool operator==(const JsonNumber&) const = default;
};

class JsonValue;
// Members in ascending order of name, which is the order they are written in.
using JsonObject = std::map<std::string, JsonValue, std::less<>>;
using JsonArray = std::vector<JsonValue>;

// A JSON document of an agent client's configuration file, read to be
// changed and written back whole.
class JsonValue {
 public:
  using Data = std::variant<std::nullptr_t, bool, JsonNumber, std::string, JsonArray, JsonObject>;

  JsonValue() = default;
  // Any of the alternatives: a string, a JsonObject, true, ...
  template <class T>
    requires std::is_constructible_v<Data, T>
  JsonValue(T&& value) : data_(std::forward<T>(value)) {}

  const Data& data() const { return data_; }
  JsonObject* object() { return std::get_if<JsonObject>(&data_); }
  const JsonObject* object() const { return std::get_if<JsonObject>(&data_); }
  JsonArray* array() { return std::get_if<JsonArray>(&data_); }

  bool operator==(const JsonValue&) const = default;

 private:
  Data data_ = nullptr;
};

}  // namespace ovrin::setup
