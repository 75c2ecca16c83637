#include "setup/json_document_parse.h"

#include <optional>
#include <utility>

#include <boost/json/basic_parser_impl.hpp>
#include <fmt/format.h>

namespace ovrin::setup {
namespace {

using boost::json::error_code;
using boost::json::string_view;

// Builds the document from the parser's events. Containers being filled wait
// on a stack; strings, keys and numbers may arrive in parts and gather in
// text_ until their last part.
class DocumentBuilder {
 public:
  // basic_parser calls its handler by these names.
  // NOLINTBEGIN(readability-identifier-naming)
  static constexpr std::size_t max_object_size = -1;
  static constexpr std::size_t max_array_size = -1;
  static constexpr std::size_t max_key_size = -1;
  static constexpr std::size_t max_string_size = -1;

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }

  bool on_object_begin(error_code&) {
    open_.emplace_back(JSONObject{});
    keys_.emplace_back();
    return true;
  }
  bool on_object_end(std::size_t, error_code&) {
    keys_.pop_back();
    return close();
  }
  bool on_array_begin(error_code&) {
    open_.emplace_back(JSONArray{});
    return true;
  }
  bool on_array_end(std::size_t, error_code&) { return close(); }

  bool on_key_part(string_view s, std::size_t, error_code&) { return gather(s); }
  bool on_key(string_view s, std::size_t, error_code&) {
    keys_.back() = finish(s);
    return true;
  }
  bool on_string_part(string_view s, std::size_t, error_code&) { return gather(s); }
  bool on_string(string_view s, std::size_t, error_code&) { return add(finish(s)); }
  bool on_number_part(string_view s, error_code&) { return gather(s); }
  bool on_int64(std::int64_t, string_view s, error_code&) { return add(JSONNumber{finish(s)}); }
  bool on_uint64(std::uint64_t, string_view s, error_code&) { return add(JSONNumber{finish(s)}); }
  bool on_double(double, string_view s, error_code&) { return add(JSONNumber{finish(s)}); }
  bool on_bool(bool b, error_code&) { return add(b); }
  bool on_null(error_code&) { return add(nullptr); }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }
  // NOLINTEND(readability-identifier-naming)

  std::optional<JsonValue>& Root() { return root_; }

 private:
  bool gather(string_view s) {
    text_.append(s.data(), s.size());
    return true;
  }
  std::string finish(string_view last) {
    gather(last);
    // Leaves text_ empty for the next string, key or number.
    return std::exchange(text_, {});
  }

  // A complete value goes into the innermost open container, or is the root.
  bool add(JsonValue value) {
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (JSONObject* object = open_.back().Object()) {
      object->insert_or_assign(std::move(keys_.back()), std::move(value));
    } else {
      open_.back().Array()->push_back(std::move(value));
    }
    return true;
  }
  bool close() {
    JsonValue done = std::move(open_.back());
    open_.pop_back();
    return add(std::move(done));
  }

  std::vector<JsonValue> open_;
  std::vector<std::string> keys_;  // for each open object, the member being read
  std::string text_;
  std::optional<JsonValue> root_;
};

}  // namespace

Result<JsonValue> parseJSONDocument(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = kMaxJSONDepth;
  boost::json::basic_parser<DocumentBuilder> parser(options);
  error_code ec;
  const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (ec) return fail(fmt::format("invalid JSON at byte {}: {}", used, ec.message()));
  // The parser stops after one value; whatever follows would be lost.
  if (used != text.size()) return fail(fmt::format("invalid JSON at byte {}: data after the document", used));
  return std::move(*parser.handler().Root());
}

}  // namespace ovrin::setup
