#include "setup/json_document_write.h"

#include <utility>

#include "base/json_writer.h"

namespace ovrin::setup {
namespace {

class DocumentWriter {
 public:
  explicit DocumentWriter(std::string& out) : out_(out) {}

  void write(const JsonValue& value) {
    std::visit([this](const auto& v) { write(v); }, value.data());
  }

 private:
  void write(std::nullptr_t) { out_ += "null"; }
  void write(bool b) { out_ += b ? "true" : "false"; }
  void write(const JsonNumber& number) { out_ += number.text; }
  void write(const std::string& s) { append_json_string(out_, s); }
  void write(const JsonArray& items) {
    container(items, '[', ']', [this](const JsonValue& item) { write(item); });
  }
  void write(const JsonObject& members) {
    container(members, '{', '}', [this](const auto& member) {
      append_json_string(out_, member.first);
      out_ += ": ";
      write(member.second);
    });
  }

  // Items one a line between open and close; an empty container stays on one
  // line.
  template <class Container, class WriteItem>
  void container(const Container& items, char open, char close, WriteItem write_item) {
    out_ += open;
    if (!items.empty()) {
      ++depth_;
      const char* separator = "";
      for (const auto& item : items) {
        out_ += std::exchange(separator, ",");
        new_line();
        write_item(item);
      }
      --depth_;
      new_line();
    }
    out_ += close;
  }

  void new_line() {
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }

  std::string& out_;
  std::size_t depth_ = 0;
};

}  // namespace

std::string writeJsonDocument(const JsonValue& value) {
  std::string out;
  DocumentWriter(out).write(value);
  return out;
}

}  // namespace ovrin::setup
