/*
 * Pins the messages and JSON forms of the errors about page elements, and the lookup from key
 * names to key constants. Each error is built by its factory function and read back through
 * Message(), JSON() and selectorOf(), so a change of wording, field order or escaping shows up
 * here.
 */
#include <gtest/gtest.h>

#include "base/json_writer.h"
#include "devtools/keys.h"
#include "tabwright/browser/tab/element_errors.h"
#include "tabwright/browser/tab/key_names.h"

namespace ovrin::browser {
namespace {

TEST(ElementErrors, TextsAndJSONWithKeysInOrderAndHTMLEscaped) {
  struct Case {
    Error err;
    std::string json;
  };
  const Case cases[] = {
      {ErrNotVisible(R"(button "<b>")"),
       R"J({"kind":"not_visible","message":"element not visible: button \"\u003cb\u003e\"; no visible shape or outside the viewport","selector":"button \"\u003cb\u003e\""})J"},
      {ErrObscured(R"(button "Buy")", R"(dialog "Cookies & more")"),
       R"J({"blocker":"dialog \"Cookies \u0026 more\"","kind":"obscured","message":"element obscured: button \"Buy\" is covered by dialog \"Cookies \u0026 more\"; dismiss the blocker first","selector":"button \"Buy\""})J"},
      {ErrObscured(R"(button "Buy")", ""),
       R"J({"blocker":"","kind":"obscured","message":"element obscured: button \"Buy\" is covered by another element; dismiss the blocker first","selector":"button \"Buy\""})J"},
      {ErrNoPointerEvents("ok"),
       R"J({"kind":"no_pointer_events","message":"element not clickable: ok; pointer-events is none","selector":"ok"})J"},
      {ErrNotStable("link [a3f81c2]"),
       R"J({"kind":"not_stable","message":"element not stable: link [a3f81c2]; position or size still changing","selector":"link [a3f81c2]"})J"},
      {ErrOptionNotFound(R"(combobox "Size")", "X\"L"),
       R"J({"kind":"option_not_found","message":"option not found: \"X\\\"L\" in select element combobox \"Size\"","selector":"combobox \"Size\"","value":"X\"L"})J"},
      {ErrNotEnabled(R"(button "Pay")"),
       R"J({"kind":"not_enabled","message":"element disabled: button \"Pay\"","selector":"button \"Pay\""})J"},
      {ErrBlocked("POST", "https://x.example/a?b=1", "POST *.example"),
       R"J({"kind":"blocked","message":"request blocked by policy: POST https://x.example/a?b=1 (rule: POST *.example)","method":"POST","rule":"POST *.example","url":"https://x.example/a?b=1"})J"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err.Message());
    // Stops the test before the next line dereferences an empty optional.
    ASSERT_TRUE(c.err.JSON());
    EXPECT_EQ(writeJSON(*c.err.JSON(), JSONStyle::Compact).value(), c.json);
  }
}

TEST(ElementErrors, TheSelectorIsFoundThroughWrappersAndOnlyOnElementErrors) {
  // The selector must be reachable through the cause, even though the wrapper itself has no JSON
  // form.
  auto wrapped = Error::Wrap("step 2", ErrNotEnabled(R"(button "Pay")"));
  EXPECT_EQ(selectorOf(wrapped), R"(button "Pay")");
  EXPECT_FALSE(wrapped.JSON()) << "a wrapper does not take its cause's JSON form";
  // This error carries an id and the next one a URL, not a selector, so both give the same empty
  // string as a plain error.
  EXPECT_EQ(selectorOf(ErrNoElement("a3f81c2")), "");
  EXPECT_EQ(selectorOf(ErrBlocked("GET", "https://x/", "GET x")), "");
  EXPECT_EQ(selectorOf(Error("plain")), "");
}

TEST(KeyNames, NamesMatchInAnyCaseAndOnlyFromTheTable) {
  namespace keys = devtools::keys;
  // Expected values are addresses, so keyByName must return the shared constant itself and not an
  // equal copy. A nullptr row is a name that must not be found: "enter " shows that blanks are not
  // trimmed, and "a" that a plain character is not a key name.
  const std::pair<std::string_view, const devtools::Key*> cases[] = {
      {"ENTER", &keys::kEnter},         {"Return", &keys::kEnter},       {"escape", &keys::kEscape},
      {"Tab", &keys::kTab},             {"BackSpace", &keys::kBackspace}, {"delete", &keys::kDelete},
      {"space", &keys::kSpace},         {"ArrowUp", &keys::kArrowUp},     {"arrowdown", &keys::kArrowDown},
      {"ARROWLEFT", &keys::kArrowLeft}, {"ArrowRight", &keys::kArrowRight}, {"Home", &keys::kHome},
      {"end", &keys::kEnd},             {"PageUp", &keys::kPageUp},       {"pagedown", &keys::kPageDown},
      {"F5", nullptr},                  {"", nullptr},                    {"enter ", nullptr},
      {"a", nullptr},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(keyByName(name), key) << name;
  EXPECT_EQ(keys::kEnter.key, "\r");
  EXPECT_EQ(keys::kSpace.key, " ");
}

TEST(ErrNoElement, TextAndJSON) {
  // The markup in the id shows the difference between the two forms: the message keeps <b> as it
  // is, the JSON escapes it.
  auto err = ErrNoElement("a3f81c2.<b>");
  EXPECT_EQ(err.Message(),
            "no element with id \"a3f81c2.<b>\" on this page; its content has changed, left the page, or the page "
            "has navigated");
  // Checks the type first, because the result of as<NoElement> is dereferenced next.
  ASSERT_TRUE(is<NoElement>(err));
  EXPECT_EQ(as<NoElement>(err)->id, "a3f81c2.<b>");
  EXPECT_EQ(
      writeJSON(*err.JSON(), JSONStyle::Compact).value(),
      R"({"id":"a3f81c2.\u003cb\u003e","kind":"no_element","message":"no element with id \"a3f81c2.\u003cb\u003e\" on this page; its content has changed, left the page, or the page has navigated"})");
}

}  // namespace
}  // namespace ovrin::browser
