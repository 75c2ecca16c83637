/*
 * Feeds JSON argument strings to bindCall and checks both outcomes: a BoundCall with the parsed
 * groups and actions, or a ToolResponse describing what was wrong. Faults surface at one of three
 * levels, and the tests follow them: the whole call, where a single top-level error remains; a tab
 * group, whose slot holds the error; or one action, whose entry in its group's results, or in the
 * browser list, holds it. Small helpers unwrap the variant and turn an unexpected outcome into a
 * test failure or a visible mismatch. The example constants supply the tail of many expected
 * messages, so their text has to match character for character.
 */
#include "tabwright/mcp/bind.h"

#include <gtest/gtest.h>

#include "base/json_writer.h"

namespace ovrin::mcp {
namespace {

// The examples the messages quote, as agreed: kept here rather than taken
// from the program's own constants, so a changed example is caught.
namespace ex {
// Quoted for faults of the call as a whole, and also when a tab action is put in the browser
// array, because there the caller needs to see the complete nesting.
constexpr std::string_view kCall =
    R"({"tabs": [{"tab": "abc1234", "output": "snapshot", "actions": [{"reason": "dismiss the cookie banner", "action": "click", "id": "a3f81c2"}]}]})";
// The one group inside kCall, without the surrounding call; faults of a group quote this shorter
// form.
constexpr std::string_view kGroup =
    R"({"tab": "abc1234", "output": "snapshot", "actions": [{"reason": "dismiss the cookie banner", "action": "click", "id": "a3f81c2"}]})";
// Shows list inside its "browser" array, unlike kList below. It is quoted when list turns up in a
// tab group, where the placement is the mistake and the bare action would not help.
constexpr std::string_view kListPlacement =
    R"({"browser": [{"reason": "find the tab the user mentioned", "action": "list"}]})";
constexpr std::string_view kOpen =
    R"({"reason": "open the pricing page", "action": "open", "url": "https://example.com/pricing"})";
constexpr std::string_view kClose = R"({"reason": "done with the search results", "action": "close"})";
constexpr std::string_view kBack = R"({"reason": "return to the results list", "action": "back"})";
constexpr std::string_view kForward = R"({"reason": "go forward to the article again", "action": "forward"})";
constexpr std::string_view kReload = R"({"reason": "refresh the stale listings", "action": "reload"})";
// Doubles as the fallback example: an action that is no object, or that names no verb, gives
// nothing to pick an example by, so those messages quote this one.
constexpr std::string_view kClick = R"({"reason": "dismiss the cookie banner", "action": "click", "id": "a3f81c2"})";
constexpr std::string_view kHover = R"({"reason": "reveal the row actions menu", "action": "hover", "id": "5b29c44"})";
constexpr std::string_view kType =
    R"({"reason": "fill the email field", "action": "type", "id": "9c04e1d", "text": "jane@example.com"})";
constexpr std::string_view kSelect =
    R"({"reason": "choose the shipping country", "action": "select", "id": "d7e02f3", "option": "United States"})";
constexpr std::string_view kKey = R"({"reason": "submit the search", "action": "key", "key": "Enter"})";
constexpr std::string_view kScroll = R"({"reason": "load more results", "action": "scroll", "pixels": 1200})";
constexpr std::string_view kWait = R"({"reason": "let the results load", "action": "wait", "duration": "2s"})";
constexpr std::string_view kUpload =
    R"({"reason": "attach the resume", "action": "upload", "id": "20fa7b8", "files": ["/Users/me/resume.pdf"]})";
constexpr std::string_view kEval =
    R"({"reason": "count the result links", "action": "eval", "js": "document.querySelectorAll('a').length"})";
constexpr std::string_view kScreenshot =
    R"({"reason": "save the chart for the user", "action": "screenshot", "path": "/Users/me/shots/chart.jpg"})";
constexpr std::string_view kList = R"({"reason": "find the tab the user mentioned", "action": "list"})";
}  // namespace ex

// The answer to an invalid call, as compact JSON; fails the test on a valid one.
std::string invalid(std::string_view arguments) {
  // The arguments are the raw JSON text of the whole call. get_if yields null when the variant
  // holds a BoundCall, so a call that binds by mistake is reported with its text and an empty
  // string goes back, instead of a null pointer being read.
  auto bound = bindCall(arguments);
  auto* answer = std::get_if<ToolResponse>(&bound);
  if (answer == nullptr) {
    ADD_FAILURE() << "call was valid: " << arguments;
    return {};
  }
  // Comparing the whole response as one string means that an extra field or slot fails a test as
  // surely as a wrong message. It also means expected messages must be JSON-escaped.
  return writeJSON(toJSON(*answer), JSONStyle::Compact).value();
}

// The returned reference points into the outcome passed in, so a test that reads the call must
// first keep that outcome in a named variable. Passing a temporary is fine only where the result
// is ignored. On a refused call the failure is recorded first, then std::get throws
// std::bad_variant_access, so the test does not go on without a call.
const BoundCall& valid(const BindOutcome& bound) {
  if (auto* answer = std::get_if<ToolResponse>(&bound)) {
    ADD_FAILURE() << "call was invalid: " << writeJSON(toJSON(*answer), JSONStyle::Compact).value();
  }
  return std::get<BoundCall>(bound);
}

// Gives the message as plain text. Tests that compare against serialized JSON still have to pass
// it through quotedExample.
std::string callError(std::string_view cause) {
  return std::string(cause) + ". Input is a JSON object with \"browser\" and/or \"tabs\" arrays. Example: " +
         std::string(ex::kCall);
}

// Escapes text the way it appears inside a JSON string: it is serialized as a JSON string, then
// the outer quotes are cut off, so {"tab" becomes {\"tab\". It serves for whole messages as well
// as for examples.
std::string quotedExample(std::string_view example) {
  auto json = writeJSON(boost::json::string(example), JSONStyle::Compact).value();
  return json.substr(1, json.size() - 2);
}

// An unknown key or a wrong type in the call's outer structure refuses everything, even when it
// sits inside one group. The response then has no slot to point at, so the message itself carries
// the position, as in tabs[0].
TEST(BindCall, WholeCallFaultsLeaveOnlyTheError) {
  struct Case {
    const char* arguments;
    std::string error;
  };
  // An empty call gets a shorter message without the sentence on the input's shape, so callError
  // is not used. Only the example needs escaping, as the words before it contain no quotes.
  auto empty = "empty call. Example: " + quotedExample(ex::kCall);
  // An empty object, null and two empty arrays all count as empty. The call with an empty "tabs"
  // and an "extra" key has both faults, and the unknown field is the one reported.
  const Case cases[] = {
      {"{}", empty},
      {"null", empty},
      {R"({"tabs": [], "browser": []})", empty},
      {R"({"tabs": [], "extra": 1})", quotedExample(callError("unknown field \"extra\""))},
      {R"({"tabs": {"tab": "abc1234"}})", quotedExample(callError("\"tabs\" must be an array, got object"))},
      {R"({"tabs": [{"tab": "abc1234", "output": "none", "Actions": []}]})",
       quotedExample(callError("tabs[0]: unknown field \"Actions\""))},
      {R"({"tabs": [{"tab": 7, "output": "none"}]})", quotedExample(callError("tabs[0]: \"tab\" must be a string, got number"))},
      {R"("just text")", quotedExample(callError("expected a JSON object, got string"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(invalid(c.arguments), R"({"error":")" + c.error + R"("})");
  }
}

// Covers an existing tab and two new ones in a single call. Slots keep the input order, which the
// index-based checks below rely on.
TEST(BindCall, ValidCallsBindInInputOrderWithLowerCasedTabs) {
  auto bound = bindCall(R"({"browser": [{"reason": "find it", "action": "list"}],
      "tabs": [{"tab": "ABC1234", "output": "snapshot", "actions": [
                 {"reason": "r", "action": "click", "id": "A3F81C2"},
                 {"reason": "r", "action": "type", "id": "a3f81c2.def5678", "text": "hi"}]},
               {"tab": "new", "output": "none", "actions": [{"reason": "r", "action": "open", "url": "x"}]},
               {"tab": "new", "output": "markdown", "actions": [{"reason": "r", "action": "open", "url": "y"}],
                "match": "a", "section": "History", "includeAXScope": ["main"], "excludeAXScope": ["navigation"],
                "includeElementIds": ["a3f81c2"]}]})");
  const auto& c = valid(bound);
  ASSERT_EQ(c.browser.size(), 1u);
  EXPECT_EQ(c.browser[0]->Name(), "list");
  ASSERT_EQ(c.tabs.size(), 3u);
  // The input wrote ABC1234. Lower-casing gives each tab one spelling, which the duplicate check
  // further down also depends on.
  EXPECT_EQ(std::get<ExistingTab>(c.tabs[0].tab).id, "abc1234");
  ASSERT_EQ(c.tabs[0].actions.size(), 2u);
  EXPECT_EQ(c.tabs[0].actions[1]->Name(), "type");
  // A new tab has no id yet; it gives access to the "open" action that will create it, here the
  // one with url "x".
  EXPECT_EQ(std::get<NewTab>(c.tabs[1].tab).open->url, "x");
  EXPECT_EQ(c.tabs[2].section, "History");
  EXPECT_EQ(c.tabs[2].includeElementIDs, std::vector<std::string>{"a3f81c2"});
}

// An explicit null reads like a field left out. The group stays valid without actions because it
// names an existing tab; a "new" group would need an "open" first.
TEST(BindCall, NullFieldsReadAsEmpty) {
  auto bound = bindCall(R"({"browser": null, "tabs": [{"tab": "abc1234", "output": "none", "match": null, "actions": null}]})");
  const auto& c = valid(bound);
  EXPECT_EQ(c.tabs.size(), 1u);
  EXPECT_TRUE(c.tabs[0].actions.empty());
}

// The fault of the call's only group, as a plain message.
std::string groupError(const std::string& group) {
  // The group is pasted in as raw JSON and must be one complete value. If the call binds, or is
  // refused as a whole and so has no group slot, the text <valid> comes back and shows up in the
  // failed comparison. Otherwise the message is returned unescaped, so expected texts need no
  // quotedExample.
  auto bound = bindCall(R"({"tabs": [)" + group + "]}");
  auto* answer = std::get_if<ToolResponse>(&bound);
  if (answer == nullptr || answer->tabs.size() != 1) return "<valid>";
  return answer->tabs[0].error;
}

std::string repeated(const char* item, int count) {
  std::string list = "[";
  // The item is inserted as it is and must bring its own quotes. The comma goes before each item
  // but the first, so two ids give ["a3f81c2","a3f81c2"].
  for (int i = 0; i < count; ++i) list += std::string(i ? "," : "") + item;
  return list + "]";
}

TEST(BindCall, GroupFaultsInTheirSlot) {
  struct Case {
    std::string group;
    std::string error;
  };
  // One character past the limit of 64. The other size cases are also one over: 21 entries for 20,
  // 201 characters for 200 and 121 for 120.
  const std::string longSelector(65, 'x');
  // The last case shows that "new" is matched exactly: "NEW" is treated as a malformed id,
  // although the case of hex ids does not matter.
  const Case cases[] = {
      {R"({"output": "none"})",
       R"(missing "tab": a 7-char tab id, or "new" for a tab this group's first "open" creates)"},
      {R"({"tab": "abc1234"})",
       R"(missing "output": "snapshot" to act next, "markdown" or "html" to read the page, "none" for nothing. Example: )" +
           std::string(ex::kGroup)},
      {R"({"tab": "abc1234", "output": "Snapshot"})",
       R"("output" must be "snapshot", "markdown", "html", or "none", got "Snapshot")"},
      {R"({"tab": "abc1234", "output": "none", "includeElementIds": )" + repeated("\"a3f81c2\"", 21) + "}",
       R"("includeElementIds" has too many ids (21, max 20))"},
      {R"({"tab": "abc1234", "output": "none", "includeElementIds": ["button.submit"]})",
       R"("includeElementIds" must be a 7-char hex element id from a snapshot, got "button.submit"; CSS selectors and element text are not ids. Example: )" +
           std::string(ex::kGroup)},
      {R"({"tab": "abc1234", "output": "none", "includeAXScope": )" + repeated("\"main\"", 21) + "}",
       R"("includeAXScope" has too many selectors (21, max 20))"},
      {R"({"tab": "abc1234", "output": "none", "excludeAXScope": ["main", ""]})",
       R"("excludeAXScope" has an empty selector; each is an ARIA role or role:name, e.g. "main" or "region:About")"},
      {R"({"tab": "abc1234", "output": "none", "includeAXScope": [")" + longSelector + R"("]})",
       R"("includeAXScope" selector ")" + longSelector + R"(" is too long (max 64 chars))"},
      {R"({"tab": "abc1234", "output": "none", "match": ")" + std::string(201, 'a') + R"("})",
       R"("match" is too long (201 chars, max 200))"},
      {R"({"tab": "abc1234", "output": "none", "match": "(a"})",
       R"("match" is not a valid regular expression: missing ): (a)"},
      {R"({"tab": "abc1234", "output": "none", "section": ")" + std::string(121, 's') + R"("})",
       R"("section" is too long (121 chars, max 120))"},
      {R"({"tab": "abc1234", "output": "html", "section": "History"})",
       R"("section" needs "output" of "snapshot" or "markdown", got "html")"},
      {R"({"tab": "abc1234", "output": "none", "section": "History"})",
       R"("section" needs "output" of "snapshot" or "markdown", got "none")"},
      {R"({"tab": "new", "output": "none"})",
       R"(a "new" group's first action must be "open"; it creates the tab the rest of the group acts on)"},
      {R"({"tab": "abc123", "output": "none"})", R"("tab" must be "new" or a 7-char hex id from list, got "abc123")"},
      {R"({"tab": "NEW", "output": "none"})", R"("tab" must be "new" or a 7-char hex id from list, got "NEW")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    EXPECT_EQ(groupError(c.group), c.error);
  }
}

TEST(BindCall, LimitsAreInclusive) {
  // Exactly at the limits: 200 characters, 120 characters and 20 ids. The ids are all the same, so
  // repeats are accepted. The output is "snapshot" because "section" is refused with "none" or
  // "html". No assertion is needed, as valid reports a refusal itself.
  valid(bindCall(R"({"tabs": [{"tab": "abc1234", "output": "snapshot", "match": ")" + std::string(200, 'a') +
                 R"(", "section": ")" + std::string(120, 's') + R"(", "includeElementIds": )" +
                 repeated("\"a3f81c2\"", 20) + "}]}"));
}

TEST(BindCall, DuplicateTabsAndNewGroups) {
  // The two spellings are the same tab once lower-cased. The error goes to the later group; the
  // earlier one is listed without a fault, yet the call as a whole is still refused.
  EXPECT_EQ(invalid(R"({"tabs": [{"tab": "ABC1234", "output": "none"}, {"tab": "abc1234", "output": "none"}]})"),
            R"({"tabs":[{"tab":"abc1234"},{"tab":"abc1234","error":"tab \"abc1234\" appears twice in this call; merge its actions into one group"}]})");
  // Groups for "new" are exempt from the duplicate rule, since each one opens a tab of its own.
  valid(bindCall(R"({"tabs": [
      {"tab": "new", "output": "none", "actions": [{"reason": "r", "action": "open", "url": "a"}]},
      {"tab": "new", "output": "none", "actions": [{"reason": "r", "action": "open", "url": "b"}]}]})"));
  // A group that failed validation is not recorded as seen.
  EXPECT_EQ(invalid(R"({"tabs": [{"tab": "abc1234"}, {"tab": "abc1234", "output": "none"}]})"),
            R"({"tabs":[{"tab":"abc1234","error":"missing \"output\": \"snapshot\" to act next, \"markdown\" or \"html\" to read the page, \"none\" for nothing. Example: )" +
                quotedExample(ex::kGroup) + R"("},{"tab":"abc1234"}]})");
}

TEST(BindCall, AFaultyGroupListsItsActionsByVerbOnly) {
  // While the group itself is at fault, its actions are only echoed, one entry each, so positions
  // still match the input. Their own faults stay unreported: the click lacks an id and 5 is no
  // object. An entry without a readable verb shows an empty string, and an unknown verb such as
  // "bogus" is repeated as written.
  EXPECT_EQ(invalid(R"({"tabs": [{"tab": "zzz", "output": "none", "actions": [
                {"reason": "r", "action": "click"}, 5, {"action": "bogus", "x": 1}]}]})"),
            R"({"tabs":[{"tab":"zzz","results":[{"action":"click"},{"action":""},{"action":"bogus"}],"error":"\"tab\" must be \"new\" or a 7-char hex id from list, got \"zzz\""}]})");
}

TEST(BindCall, NewGroupWhoseFirstActionIsNoObjectReportsInTheActionSlot) {
  // The number 7 is not an "open" either, but the more precise fault wins: it is reported on the
  // action, and the group carries no error of its own.
  EXPECT_EQ(invalid(R"({"tabs": [{"tab": "new", "output": "none", "actions": [7]}]})"),
            R"({"tabs":[{"tab":"new","results":[{"action":"","error":"each action is a JSON object. Example: )" +
                quotedExample(ex::kClick) + R"("}]}]})");
  // A well-formed action with the wrong verb does break the group's rule. The search text keeps
  // its backslashes because it is looked up in serialized JSON.
  EXPECT_NE(invalid(R"({"tabs": [{"tab": "new", "output": "none", "actions": [{"reason": "r", "action": "click", "id": "a3f81c2"}]}]})")
                .find(R"(a \"new\" group's first action must be \"open\")"),
            std::string::npos);
}

// Each action fault: the action JSON and its message.
TEST(BindCall, ActionFaultsInTheirSlot) {
  struct Case {
    std::string action;
    std::string error;  // unescaped
  };
  // Turns the view into a std::string, because operator+ does not join a string literal with a
  // std::string_view.
  auto example = [](std::string_view e) { return std::string(e); };
  // A "reason" of the wrong type gets the same message as an action that is no object, while null
  // reads as an empty action that lacks its verb. In the last case the JSON escape decodes to the
  // path shots.jpg\chart: the backslash separates folders, so the .jpg belongs to the folder and
  // the file has no extension.
  const Case cases[] = {
      {"7", "each action is a JSON object. Example: " + example(ex::kClick)},
      {R"({"reason": 1, "action": "click"})", "each action is a JSON object. Example: " + example(ex::kClick)},
      {"null", "missing \"action\". Example: " + example(ex::kClick)},
      {R"({"reason": "r"})", "missing \"action\". Example: " + example(ex::kClick)},
      {R"({"reason": "r", "action": "click", "id": "a3f81c2", "url": "x"})",
       "unknown field \"url\". Example: " + example(ex::kClick)},
      {R"({"reason": "r", "action": "scroll", "pixels": 1.5})", "\"pixels\" must be a whole number. Example: " + example(ex::kScroll)},
      {R"({"reason": "r", "action": "list"})",
       "\"list\" is a browser action; it goes in the top-level \"browser\" array, not a tab group. Example: " +
           example(ex::kListPlacement)},
      {R"({"reason": "r", "action": "Click"})",
       "unknown action \"Click\". Tab actions: open, close, back, forward, reload, click, hover, type, select, key, "
       "scroll, wait, upload, eval, screenshot"},
      {R"({"action": "back"})", "missing \"reason\": one short sentence on why you are running this action"},
      {R"({"reason": "r", "action": "open"})", "\"open\" requires \"url\". Example: " + example(ex::kOpen)},
      {R"({"reason": "r", "action": "click"})", "\"click\" requires \"id\". Example: " + example(ex::kClick)},
      {R"({"reason": "r", "action": "hover"})", "\"hover\" requires \"id\". Example: " + example(ex::kHover)},
      {R"({"reason": "r", "action": "type", "text": "x"})", "\"type\" requires \"id\". Example: " + example(ex::kType)},
      {R"({"reason": "r", "action": "select", "option": "x"})",
       "\"select\" requires \"id\". Example: " + example(ex::kSelect)},
      {R"({"reason": "r", "action": "upload", "files": ["/tmp/a"]})",
       "\"upload\" requires \"id\". Example: " + example(ex::kUpload)},
      {R"({"reason": "r", "action": "click", "id": "a3f81c"})",
       "\"id\" must be a 7-char hex element id from a snapshot, got \"a3f81c\"; CSS selectors and element text are "
       "not ids. Example: " + example(ex::kClick)},
      {R"({"reason": "r", "action": "hover", "id": "#menu"})",
       "\"id\" must be a 7-char hex element id from a snapshot, got \"#menu\"; CSS selectors and element text are not "
       "ids. Example: " + example(ex::kHover)},
      {R"({"reason": "r", "action": "type", "id": "a3f81c2"})", "\"type\" requires \"text\". Example: " + example(ex::kType)},
      {R"({"reason": "r", "action": "select", "id": "a3f81c2"})",
       "\"select\" requires \"option\": the visible text of the option to pick. Example: " + example(ex::kSelect)},
      {R"({"reason": "r", "action": "key"})",
       "\"key\" requires \"key\": the key name, like \"Enter\" or \"Escape\". Example: " + example(ex::kKey)},
      {R"({"reason": "r", "action": "wait"})", "\"wait\" requires \"duration\". Example: " + example(ex::kWait)},
      {R"({"reason": "r", "action": "wait", "duration": "2 s"})",
       "\"duration\" must be like \"2s\" or \"500ms\". Example: " + example(ex::kWait)},
      {R"({"reason": "r", "action": "wait", "duration": "2"})",
       "\"duration\" must be like \"2s\" or \"500ms\". Example: " + example(ex::kWait)},
      {R"({"reason": "r", "action": "upload", "id": "a3f81c2", "files": []})",
       "\"upload\" requires \"files\": at least one file path. Example: " + example(ex::kUpload)},
      {R"({"reason": "r", "action": "eval"})", "\"eval\" requires \"js\". Example: " + example(ex::kEval)},
      {R"({"reason": "r", "action": "screenshot", "full": true, "id": "a3f81c2"})",
       "\"full\" and \"id\" are mutually exclusive: \"full\" captures the whole page, \"id\" captures one element"},
      {R"({"reason": "r", "action": "screenshot", "maxHeight": -1, "full": true})", "\"maxHeight\" must be positive, got -1"},
      {R"({"reason": "r", "action": "screenshot", "maxHeight": 5000})", "\"maxHeight\" only applies when \"full\" is true"},
      {R"({"reason": "r", "action": "screenshot", "path": "chart.png"})",
       "\"path\" must end in .jpg or .jpeg. Example: " + example(ex::kScreenshot)},
      {R"({"reason": "r", "action": "screenshot", "path": "chart"})",
       "\"path\" must end in .jpg or .jpeg. Example: " + example(ex::kScreenshot)},
      {R"({"reason": "r", "action": "screenshot", "path": "shots.jpg\\chart"})",
       "\"path\" must end in .jpg or .jpeg. Example: " + example(ex::kScreenshot)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    // The surrounding group is valid by itself, so the action is the only thing that can be
    // refused.
    auto bound = bindCall(R"({"tabs": [{"tab": "abc1234", "output": "none", "actions": [)" + c.action + "]}]}");
    // Ends the test before std::get could throw on a call that was accepted. The at() calls in the
    // next step likewise throw, rather than read past the end, if the fault was reported at
    // another level and the slot is absent.
    ASSERT_TRUE(std::holds_alternative<ToolResponse>(bound));
    const auto& slot = std::get<ToolResponse>(bound).tabs.at(0).results.at(0);
    EXPECT_EQ(slot.error, c.error);
  }
}

// A key of no verb's record is refused with that verb's own example.
TEST(BindCall, EveryVerbRefusesAStrangeKeyWithItsOwnExample) {
  // The same fifteen verbs, in the same order, as the "unknown action" message lists above. A verb
  // added to the program is only covered here once it gets a row of its own.
  const std::pair<std::string_view, std::string_view> verbs[] = {
      {"open", ex::kOpen},     {"close", ex::kClose},   {"back", ex::kBack},       {"forward", ex::kForward},
      {"reload", ex::kReload}, {"click", ex::kClick},   {"hover", ex::kHover},     {"type", ex::kType},
      {"select", ex::kSelect}, {"key", ex::kKey},       {"scroll", ex::kScroll},   {"wait", ex::kWait},
      {"upload", ex::kUpload}, {"eval", ex::kEval},     {"screenshot", ex::kScreenshot},
  };
  for (const auto& [verb, example] : verbs) {
    SCOPED_TRACE(verb);
    // The action leaves out whatever else its verb requires, so this also fixes the order of
    // checks: a click without an id is told about "bogus", not about the missing id.
    auto bound = bindCall(R"({"tabs": [{"tab": "abc1234", "output": "none", "actions": [{"reason": "r", "action": ")" +
                          std::string(verb) + R"(", "bogus": 1}]}]})");
    ASSERT_TRUE(std::holds_alternative<ToolResponse>(bound));
    EXPECT_EQ(std::get<ToolResponse>(bound).tabs.at(0).results.at(0).error,
              "unknown field \"bogus\". Example: " + std::string(example));
  }
}

TEST(BindCall, ActionsThatPassValidation) {
  // Values close to refused ones. A duration of "0" needs no unit though "2" does, and a negative
  // one passes. A maxHeight of 0 is accepted without "full", while 5000 is not. The extension
  // check ignores case, negative pixels are allowed, and an id may be two hex parts joined by a
  // dot. The loop variable is a std::string so that the text around it can be joined with +.
  for (std::string action : {
           R"({"reason": "r", "action": "key", "key": "F5"})",
           R"({"reason": "r", "action": "wait", "duration": "0"})",
           R"({"reason": "r", "action": "wait", "duration": "-1s"})",
           R"({"reason": "r", "action": "screenshot", "maxHeight": 0})",
           R"({"reason": "r", "action": "screenshot", "path": "C:\\shots\\chart.JPEG"})",
           R"({"reason": "r", "action": "screenshot", "full": true, "maxHeight": 20000})",
           R"({"reason": "r", "action": "scroll", "pixels": -300})",
           R"({"reason": "r", "action": "click", "id": "a3f81c2.def5678"})",
       }) {
    SCOPED_TRACE(action);
    valid(bindCall(R"({"tabs": [{"tab": "abc1234", "output": "none", "actions": [)" + action + "]}]}"));
  }
}

TEST(BindCall, BrowserActionFaults) {
  struct Case {
    std::string action;
    std::string error;
  };
  // Each tab verb and browser verb belongs to one place: a known verb in the wrong array is told
  // where it goes, while a word that is no verb at all gets the list of browser actions.
  const Case cases[] = {
      {R"({"reason": "r", "action": "click"})",
       "\"click\" is a tab action; it goes inside a tab group, not \"browser\". Example: " + std::string(ex::kCall)},
      {R"({"reason": "r", "action": "tabs"})", "unknown browser action \"tabs\". Browser actions: list"},
      {R"({"action": "list"})", "missing \"reason\": one short sentence on why you are running this action"},
      {R"({"reason": "r", "action": "list", "all": true})", "unknown field \"all\". Example: " + std::string(ex::kList)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    auto bound = bindCall(R"({"browser": [)" + c.action + "]}");
    ASSERT_TRUE(std::holds_alternative<ToolResponse>(bound));
    // Browser actions have no group around them, so the error sits directly in the browser slot
    // instead of under tabs and results.
    EXPECT_EQ(std::get<ToolResponse>(bound).browser.at(0).error, c.error);
  }
  // The counterpart to the faults above: with a reason and no extra key, list binds, and a call
  // may consist of browser actions alone.
  valid(bindCall(R"({"browser": [{"reason": "find the tab", "action": "list"}]})"));
}

}  // namespace
}  // namespace ovrin::mcp
