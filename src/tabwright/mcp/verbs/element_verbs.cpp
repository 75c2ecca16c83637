/*
 * Carries out the actions that give input to a page, in two layers. Free functions such as click
 * and key hand a lambda to Tab::Act, which calls it with the tab's parts. The request structs hold
 * an action's decoded fields, check them in Validate, and from Run call the matching function and
 * pass its result on to be recorded. Run does not repeat the field checks, so Validate has to come
 * first. The table at the end ties each verb's name to its example, schema and factory.
 */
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

// The lambda owns a copy of the id, so it does not depend on the caller's string_view once it is
// handed to Act. The other verbs here copy their arguments for the same reason.
Result<browser::ActionResult> click(const Context& ctx, Tab& tab, std::string_view id) {
  return tab.Act(ctx, "click", Tab::DialogUse::Refused,
                 [id = std::string(id)](const Context& opCtx, const TabParts& parts) {
                   return parts.elements.DoClick(opCtx, id);
                 });
}

Result<browser::ActionResult> hover(const Context& ctx, Tab& tab, std::string_view id) {
  return tab.Act(ctx, "hover", Tab::DialogUse::Refused,
                 [id = std::string(id)](const Context& opCtx, const TabParts& parts) {
                   return parts.elements.DoHover(opCtx, id);
                 });
}

Result<browser::ActionResult> type(const Context& ctx, Tab& tab, std::string_view id, std::string_view text) {
  return tab.Act(ctx, "type", Tab::DialogUse::Refused,
                 [id = std::string(id), text = std::string(text)](const Context& opCtx, const TabParts& parts) {
                   return parts.elements.DoType(opCtx, id, text);
                 });
}

Result<browser::ActionResult> select(const Context& ctx, Tab& tab, std::string_view id, std::string_view option) {
  return tab.Act(ctx, "select", Tab::DialogUse::Refused,
                 [id = std::string(id), option = std::string(option)](const Context& opCtx, const TabParts& parts) {
                   return parts.elements.DoSelect(opCtx, id, option);
                 });
}

Result<browser::ActionResult> upload(const Context& ctx, Tab& tab, std::string_view id,
                                     const std::vector<std::string>& paths) {
  // The whole list is checked before Act is called, so a refusal means that none of the files has
  // been set on the page.
  TRY(browser::refuseOwnFiles(*tab.OwnSurface(), paths));
  return tab.Act(ctx, "upload", Tab::DialogUse::Refused,
                 [id = std::string(id), paths](const Context& opCtx, const TabParts& parts) {
                   return parts.elements.DoUpload(opCtx, id, paths);
                 });
}

namespace {

// Accept for Enter, dismiss for Escape; other keys do not answer a dialog.
std::optional<bool> dialogAnswerOf(std::string_view key) {
  // Compared in lower case, so "Enter" and "ENTER" agree. The empty optional below is distinct
  // from false: false is a real answer, the dismissal that Escape gives.
  if (asciiLower(key) == "enter") return true;
  if (asciiLower(key) == "escape") return false;
  return std::nullopt;
}

}  // namespace

// Enter and Escape have two uses, settled in two steps: the name tells whether the key could
// answer a dialog, and the lambda then looks whether one is open. With a dialog open, "Escape"
// becomes Answer with false; with none open it goes to DoKey, just as "Tab" does in either case.
Result<browser::ActionResult> key(const Context& ctx, Tab& tab, std::string_view name) {
  const auto answer = dialogAnswerOf(name);
  const auto use = answer ? Tab::DialogUse::Answers : Tab::DialogUse::Refused;
  return tab.Act(ctx, "key", use,
                 [name = std::string(name), answer](const Context& opCtx, const TabParts& parts) -> Result<std::string> {
                   // The dialog is looked up here, inside the operation, and not when key is
                   // entered, because the page may open or close one in between. The test of
                   // answer comes first, so the dereference below is reached only when it holds a
                   // value.
                   if (!answer || !parts.dialogs.Open()) return parts.elements.DoKey(opCtx, name);
                   // A failed answer returns from here, so "ok" is given only when the dialog took
                   // the answer.
                   TRY(parts.waits.AfterInput(opCtx, [&] { return parts.dialogs.Answer(opCtx, *answer); }, false));
                   return std::string("ok");
                 });
}

namespace {

struct ClickRequest : TabAction {
  std::string id;
  std::vector<JSONField> Fields() override { return withHead(head, {textField("id", id)}); }
  Status Validate() const override { return requireElement(head, id, examples::kClick); }
  ActionOutcome Run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    // The click happens while the arguments are evaluated, so runElementAction receives a finished
    // result, success or error, and not something still to be run. The other requests in this file
    // work the same way.
    return runElementAction(step, services, tab, head, id, click(step, tab, id));
  }
};

// This one entry describes "id" for the other verbs that take it too, which is why their own
// schemas leave it out. A change of wording here changes the advice for all of them.
constexpr SchemaField kClickSchema[] = {
    {"id", FieldType::String,
     "Required for click, hover, type, select, upload. Optional for screenshot (one element). An element id copied "
     "exactly from a snapshot (not a CSS selector or visible text), e.g. \"a3f81c2\"; an element inside an iframe has "
     "a longer dotted id like \"a3f81c2.def5678\""},
};

constexpr std::string_view kHoverExample =
    R"({"reason": "reveal the row actions menu", "action": "hover", "id": "5b29c44"})";

struct HoverRequest : TabAction {
  std::string id;
  std::vector<JSONField> Fields() override { return withHead(head, {textField("id", id)}); }
  Status Validate() const override { return requireElement(head, id, kHoverExample); }
  ActionOutcome Run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    return runElementAction(step, services, tab, head, id, hover(step, tab, id));
  }
};

constexpr std::string_view kTypeExample =
    R"({"reason": "fill the email field", "action": "type", "id": "9c04e1d", "text": "jane@example.com"})";
// Breaks the build if the example stops containing examples::kEmail, so the two cannot drift
// apart.
static_assert(kTypeExample.find(examples::kEmail) != std::string_view::npos);

struct TypeRequest : TabAction {
  std::string id;
  std::string text;
  std::vector<JSONField> Fields() override { return withHead(head, {textField("id", id), textField("text", text)}); }
  Status Validate() const override {
    TRY(requireElement(head, id, kTypeExample));
    // The member starts out empty, so a missing "text" and an explicit "" look the same here and
    // both are refused. The verb therefore cannot be asked to empty an input.
    return require(!text.empty(), "\"type\" requires \"text\"", kTypeExample);
  }
  ActionOutcome Run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    return runElementAction(step, services, tab, head, id, type(step, tab, id, text));
  }
};

constexpr SchemaField kTypeSchema[] = {
    {"text", FieldType::String, "type only. Required for type. The text to enter; replaces the input's existing content"},
};

constexpr std::string_view kSelectExample =
    R"({"reason": "choose the shipping country", "action": "select", "id": "d7e02f3", "option": "United States"})";

struct SelectRequest : TabAction {
  std::string id;
  std::string option;
  std::vector<JSONField> Fields() override {
    return withHead(head, {textField("id", id), textField("option", option)});
  }
  Status Validate() const override {
    TRY(requireElement(head, id, kSelectExample));
    // Only presence is checked; whether the element has an option with this text is not known
    // until the action runs on the page.
    return require(!option.empty(), "\"select\" requires \"option\": the visible text of the option to pick",
                   kSelectExample);
  }
  ActionOutcome Run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    return runElementAction(step, services, tab, head, id, select(step, tab, id, option));
  }
};

constexpr SchemaField kSelectSchema[] = {
    {"option", FieldType::String, "select only. Required for select. The visible text of the option to pick"},
};

constexpr std::string_view kKeyExample = R"({"reason": "submit the search", "action": "key", "key": "Enter"})";

// Takes no id, because the key goes to whatever has focus. Run therefore uses runRecorded with the
// key's name, where the verbs that act on an element use runElementAction with the id.
struct KeyRequest : TabAction {
  std::string key;
  std::vector<JSONField> Fields() override { return withHead(head, {textField("key", key)}); }
  Status Validate() const override {
    TRY(requireReason(head));
    return require(!key.empty(), "\"key\" requires \"key\": the key name, like \"Enter\" or \"Escape\"", kKeyExample);
  }
  ActionOutcome Run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    // The mcp:: is needed: inside this struct a plain key means the string member, which hides the
    // function of the same name.
    return runRecorded(step, services, tab, head, key, mcp::key(step, tab, key));
  }
};

// Advice only: any key name the page knows is sent.
constexpr std::string_view kKeyNames[] = {"Enter",     "Escape",  "Tab",        "Backspace", "Delete",
                                          "Space",     "ArrowUp", "ArrowDown",  "ArrowLeft", "ArrowRight",
                                          "Home",      "End",     "PageUp",     "PageDown"};

constexpr SchemaField kKeySchema[] = {
    {"key", FieldType::String, "key only. Required for key. The key to press", kKeyNames},
};

constexpr std::string_view kUploadExample =
    R"({"reason": "attach the resume", "action": "upload", "id": "20fa7b8", "files": ["/Users/me/resume.pdf"]})";

struct UploadRequest : TabAction {
  std::string id;
  std::vector<std::string> files;
  std::vector<JSONField> Fields() override {
    return withHead(head, {textField("id", id), textListField("files", files)});
  }
  Status Validate() const override {
    TRY(requireElement(head, id, kUploadExample));
    // Only the number of files is checked here; the paths themselves are first looked at in
    // upload, by refuseOwnFiles.
    return require(!files.empty(), "\"upload\" requires \"files\": at least one file path", kUploadExample);
  }
  ActionOutcome Run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    return runElementAction(step, services, tab, head, id, upload(step, tab, id, files));
  }
};

constexpr SchemaField kUploadSchema[] = {
    {"files", FieldType::StringList, "upload only. Required for upload. File paths to set on the <input type=\"file\">"},
};

// Most examples are the same constants that Validate quotes in its errors, so the advice and the
// corrections agree. A new verb needs a row here to be found through elementVerbs, and its factory
// must name the struct that belongs to it.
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
