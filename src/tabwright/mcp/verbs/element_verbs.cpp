#include "tabwright/mcp/verbs/element_verbs.h"

#include <optional>

#include "base/text.h"
#include "tabwright/browser/tab/tab.h"
#include "tabwright/mcp/examples.h"
#include "tabwright/mcp/verbs/checks.h"
#include "tabwright/mcp/verbs/recording.h"

namespace ovrin::mcp {

using browser::Tab;
using browser::TabParts;

Result<browser::ActionResult> click(const Context& ctx, Tab& tab, std::string_view id) {
  return tab.act(ctx, "click", Tab::DialogUse::refused,
                 [id = std::string(id)](const Context& op_ctx, const TabParts& parts) {
                   return parts.elements.doClick(op_ctx, id);
                 });
}

Result<browser::ActionResult> hover(const Context& ctx, Tab& tab, std::string_view id) {
  return tab.act(ctx, "hover", Tab::DialogUse::refused,
                 [id = std::string(id)](const Context& op_ctx, const TabParts& parts) {
                   return parts.elements.doHover(op_ctx, id);
                 });
}

Result<browser::ActionResult> type(const Context& ctx, Tab& tab, std::string_view id, std::string_view text) {
  return tab.act(ctx, "type", Tab::DialogUse::refused,
                 [id = std::string(id), text = std::string(text)](const Context& op_ctx, const TabParts& parts) {
                   return parts.elements.doType(op_ctx, id, text);
                 });
}

Result<browser::ActionResult> select(const Context& ctx, Tab& tab, std::string_view id, std::string_view option) {
  return tab.act(ctx, "select", Tab::DialogUse::refused,
                 [id = std::string(id), option = std::string(option)](const Context& op_ctx, const TabParts& parts) {
                   return parts.elements.doSelect(op_ctx, id, option);
                 });
}

Result<browser::ActionResult> upload(const Context& ctx, Tab& tab, std::string_view id,
                                     const std::vector<std::string>& paths) {
  TRY(browser::refuseOwnFiles(*tab.ownSurface(), paths));
  return tab.act(ctx, "upload", Tab::DialogUse::refused,
                 [id = std::string(id), paths](const Context& op_ctx, const TabParts& parts) {
                   return parts.elements.doUpload(op_ctx, id, paths);
                 });
}

namespace {

// Accept for Enter, dismiss for Escape; other keys do not answer a dialog.
std::optional<bool> dialogAnswerOf(std::string_view key) {
  if (ascii_lower(key) == "enter") return true;
  if (ascii_lower(key) == "escape") return false;
  return std::nullopt;
}

}  // namespace

Result<browser::ActionResult> key(const Context& ctx, Tab& tab, std::string_view name) {
  const auto answer = dialogAnswerOf(name);
  const auto use = answer ? Tab::DialogUse::answers : Tab::DialogUse::refused;
  return tab.act(ctx, "key", use,
                 [name = std::string(name), answer](const Context& op_ctx, const TabParts& parts) -> Result<std::string> {
                   if (!answer || !parts.dialogs.open()) return parts.elements.doKey(op_ctx, name);
                   TRY(parts.waits.afterInput(op_ctx, [&] { return parts.dialogs.answer(op_ctx, *answer); }, false));
                   return std::string("ok");
                 });
}

namespace {

struct ClickRequest : TabAction {
  std::string ID;
  std::vector<JsonField> fields() override { return withHead(head, {textField("id", ID)}); }
  Status Validate() const override { return requireElement(head, ID, examples::kClick); }
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    return runElementAction(step, services, tab, head, ID, click(step, tab, ID));
  }
};

constexpr SchemaField kClickSchema[] = {
    {"id", FieldType::string,
     "Required for click, hover, type, select, upload. Optional for screenshot (one element). An element id copied "
     "exactly from a snapshot (not a CSS selector or visible text), e.g. \"a3f81c2\"; an element inside an iframe has "
     "a longer dotted id like \"a3f81c2.def5678\""},
};

constexpr std::string_view kHoverExample =
    R"({"reason": "reveal the row actions menu", "action": "hover", "id": "5b29c44"})";

struct HoverRequest : TabAction {
  std::string ID;
  std::vector<JsonField> fields() override { return withHead(head, {textField("id", ID)}); }
  Status Validate() const override { return requireElement(head, ID, kHoverExample); }
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    return runElementAction(step, services, tab, head, ID, hover(step, tab, ID));
  }
};

constexpr std::string_view kTypeExample =
    R"({"reason": "fill the email field", "action": "type", "id": "9c04e1d", "text": "jane@example.com"})";
static_assert(kTypeExample.find(examples::kEmail) != std::string_view::npos);

struct TypeRequest : TabAction {
  std::string ID;
  std::string Text;
  std::vector<JsonField> fields() override { return withHead(head, {textField("id", ID), textField("text", Text)}); }
  Status Validate() const override {
    TRY(requireElement(head, ID, kTypeExample));
    return require(!Text.empty(), "\"type\" requires \"text\"", kTypeExample);
  }
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    return runElementAction(step, services, tab, head, ID, type(step, tab, ID, Text));
  }
};

constexpr SchemaField kTypeSchema[] = {
    {"text", FieldType::string, "type only. Required for type. The text to enter; replaces the input's existing content"},
};

constexpr std::string_view kSelectExample =
    R"({"reason": "choose the shipping country", "action": "select", "id": "d7e02f3", "option": "United States"})";

struct SelectRequest : TabAction {
  std::string ID;
  std::string Option;
  std::vector<JsonField> fields() override {
    return withHead(head, {textField("id", ID), textField("option", Option)});
  }
  Status Validate() const override {
    TRY(requireElement(head, ID, kSelectExample));
    return require(!Option.empty(), "\"select\" requires \"option\": the visible text of the option to pick",
                   kSelectExample);
  }
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    return runElementAction(step, services, tab, head, ID, select(step, tab, ID, Option));
  }
};

constexpr SchemaField kSelectSchema[] = {
    {"option", FieldType::string, "select only. Required for select. The visible text of the option to pick"},
};

constexpr std::string_view kKeyExample = R"({"reason": "submit the search", "action": "key", "key": "Enter"})";

struct KeyRequest : TabAction {
  std::string Key;
  std::vector<JsonField> fields() override { return withHead(head, {textField("key", Key)}); }
  Status Validate() const override {
    TRY(requireReason(head));
    return require(!Key.empty(), "\"key\" requires \"key\": the key name, like \"Enter\" or \"Escape\"", kKeyExample);
  }
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    return runRecorded(step, services, tab, head, Key, key(step, tab, Key));
  }
};

// Advice only: any key name the page knows is sent.
constexpr std::string_view kKeyNames[] = {"Enter",     "Escape",  "Tab",        "Backspace", "Delete",
                                          "Space",     "ArrowUp", "ArrowDown",  "ArrowLeft", "ArrowRight",
                                          "Home",      "End",     "PageUp",     "PageDown"};

constexpr SchemaField kKeySchema[] = {
    {"key", FieldType::string, "key only. Required for key. The key to press", kKeyNames},
};

constexpr std::string_view kUploadExample =
    R"({"reason": "attach the resume", "action": "upload", "id": "20fa7b8", "files": ["/Users/me/resume.pdf"]})";

struct UploadRequest : TabAction {
  std::string ID;
  std::vector<std::string> Files;
  std::vector<JsonField> fields() override {
    return withHead(head, {textField("id", ID), textListField("files", Files)});
  }
  Status Validate() const override {
    TRY(requireElement(head, ID, kUploadExample));
    return require(!Files.empty(), "\"upload\" requires \"files\": at least one file path", kUploadExample);
  }
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    return runElementAction(step, services, tab, head, ID, upload(step, tab, ID, Files));
  }
};

constexpr SchemaField kUploadSchema[] = {
    {"files", FieldType::stringList, "upload only. Required for upload. File paths to set on the <input type=\"file\">"},
};

constexpr TabVerbSpec kElementVerbs[] = {
    {"click", examples::kClick, kClickSchema, makeAction<TabAction, ClickRequest>},
    {"hover", kHoverExample, {}, makeAction<TabAction, HoverRequest>},
    {"type", kTypeExample, kTypeSchema, makeAction<TabAction, TypeRequest>},
    {"select", kSelectExample, kSelectSchema, makeAction<TabAction, SelectRequest>},
    {"key", kKeyExample, kKeySchema, makeAction<TabAction, KeyRequest>},
    {"upload", kUploadExample, kUploadSchema, makeAction<TabAction, UploadRequest>},
};

}  // namespace

std::span<const TabVerbSpec> elementVerbs() { return kElementVerbs; }

}  // namespace ovrin::mcp
