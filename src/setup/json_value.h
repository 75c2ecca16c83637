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
struct JSONNumber {
  std::string text;
  bool operator==(const JSONNumber&) const = default;
};

class JsonValue;
// Members in ascending order of name, which is the order they are written in.
using JSONObject = std::map<std::string, JsonValue, std::less<>>;
using JSONArray = std::vector<JsonValue>;

// A JSON document of an agent client's configuration file, read to be
// changed and written back whole.
class JsonValue {
 public:
  using Data = std::variant<std::nullptr_t, bool, JSONNumber, std::string, JSONArray, JSONObject>;

  JsonValue() = default;
  // Any of the alternatives: a string, a JSONObject, true, ...
  template <class T>
    requires std::is_constructible_v<Data, T>
  JsonValue(T&& value) : data_(std::forward<T>(value)) {}

  const Data& GetData() const { return data_; }
  JSONObject* Object() { return std::get_if<JSONObject>(&data_); }
  const JSONObject* Object() const { return std::get_if<JSONObject>(&data_); }
  JSONArray* Array() { return std::get_if<JSONArray>(&data_); }

  bool operator==(const JsonValue&) const = default;

 private:
  Data data_ = nullptr;
};

}  // namespace ovrin::setup
