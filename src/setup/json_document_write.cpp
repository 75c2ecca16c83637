/*
 * Serializes a JsonValue tree to indented JSON text by recursion. Write dispatches on the
 * variant's alternative; arrays and objects share one container routine, which calls back into
 * Write for each nested value. The output is appended to one string held by reference, and a depth
 * counter sets the indentation of each line.
 */
#include "setup/json_document_write.h"

#include <utility>

#include "base/json_writer.h"

namespace ovrin::setup {
namespace {

class DocumentWriter {
 public:
  explicit DocumentWriter(std::string& out) : out_(out) {}

  void Write(const JsonValue& value) {
    std::visit([this](const auto& v) { write(v); }, value.GetData());
  }

 private:
  void write(std::nullptr_t) { out_ += "null"; }
  void write(bool b) { out_ += b ? "true" : "false"; }
  void write(const JSONNumber& number) { out_ += number.text; }
  void write(const std::string& s) { appendJSONString(out_, s); }
  void write(const JSONArray& items) {
    container(items, '[', ']', [this](const JsonValue& item) { Write(item); });
  }
  void write(const JSONObject& members) {
    container(members, '{', '}', [this](const auto& member) {
      appendJSONString(out_, member.first);
      out_ += ": ";
      Write(member.second);
    });
  }

  // Items one a line between open and close; an empty container stays on one
  // line.
  template <class Container, class WriteItem>
  void container(const Container& items, char open, char close, WriteItem writeItem) {
    out_ += open;
    if (!items.empty()) {
      ++depth_;
      const char* separator = "";
      for (const auto& item : items) {
        // The first exchange yields an empty string and later ones a comma, so two items get one
        // comma between them and none trails the last.
        out_ += std::exchange(separator, ",");
        newLine();
        writeItem(item);
      }
      // Lowered before the line break, so the closing bracket lines up with the line that opened
      // the container: items at 4 spaces, bracket at 2.
      --depth_;
      newLine();
    }
    out_ += close;
  }

  void newLine() {
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }

  std::string& out_;
  std::size_t depth_ = 0;
};

}  // namespace

std::string writeJSONDocument(const JsonValue& value) {
  std::string out;
  DocumentWriter(out).Write(value);
  return out;
}

}  // namespace ovrin::setup
