#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/json_writer.h"
#include "browser/browser_fixture.h"
#include "browser/devtools_relay.h"
#include "browser/tabwright/snapshot_ids.h"
#include "devtools/json_fields.h"
#include "support/ports.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tabwright/browser/tab/element_errors.h"
#include "support/error_text.h"
#include "tabwright/mcp/verbs/element_verbs.h"

namespace ovrin::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

class ElementActionsTest : public TabwrightTest {
 protected:
  static std::string jsonOf(const Error& err) {
    return writeJSON(err.JSON().value_or(boost::json::object{}), JSONStyle::Compact).value_or("");
  }
};

// Whether an action asked the page's watcher for new content after its last
// input event (of method), as it does only once the page has navigated.
bool lookedForNewContent(const std::vector<RelayedCommand>& sent, std::string_view input) {
  const auto lastInput = std::ranges::find_if(sent.rbegin(), sent.rend(),
                                               [&](const RelayedCommand& command) { return command.method == input; });
  return std::any_of(sent.rbegin(), lastInput, [](const RelayedCommand& command) {
    return devtools::stringField(command.params, "expression").contains("(watch.mark())");
  });
}

TEST_F(ElementActionsTest, ClickRefusalsSayWhatIsWrongAndSendNoMouseEvent) {
  auto tab = open("/actions/refusals.html");
  ASSERT_TRUE(tab);
  auto page = snapshot(tab);
  struct Case {
    std::string element;
    std::string message;
    std::string json;
  };
  const auto nameless = idOf(page, "button disabled");
  const Case cases[] = {
      {R"(button "Under banner")",
       R"(element obscured: button "Under banner" is covered by dialog "Cookie consent"; dismiss the blocker first)",
       R"({"blocker":"dialog \"Cookie consent\"","kind":"obscured","message":"element obscured: button \"Under banner\" is covered by dialog \"Cookie consent\"; dismiss the blocker first","selector":"button \"Under banner\""})"},
      // The paragraph on top is part of the dialog, which is what the agent must dismiss.
      {R"(button "Under text")",
       R"(element obscured: button "Under text" is covered by dialog "Privacy choices"; dismiss the blocker first)",
       ""},
      {R"(button "Under div")",
       R"(element obscured: button "Under div" is covered by another element; dismiss the blocker first)", ""},
      {R"(button "Ghost")", R"(element not clickable: button "Ghost"; pointer-events is none)",
       R"({"kind":"no_pointer_events","message":"element not clickable: button \"Ghost\"; pointer-events is none","selector":"button \"Ghost\""})"},
      {R"(button "Disabled")", R"(element disabled: button "Disabled")",
       R"({"kind":"not_enabled","message":"element disabled: button \"Disabled\"","selector":"button \"Disabled\""})"},
      {R"(button "Tiny")", R"(element not visible: button "Tiny"; no visible shape or outside the viewport)", ""},
      {"button disabled", "element disabled: button [" + nameless + "]", ""},
      // Failing more than one check, the first of them names what is wrong:
      // enabled, then pointer-events, then what covers it.
      {R"(button "Covered and disabled")", R"(element disabled: button "Covered and disabled")", ""},
      {R"(button "Disabled ghost")", R"(element disabled: button "Disabled ghost")", ""},
      {R"(button "Covered ghost")", R"(element not clickable: button "Covered ghost"; pointer-events is none)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    auto clicked = mcp::click(ctx(), *tab, idOf(page, c.element));
    ASSERT_FALSE(clicked);
    EXPECT_EQ(clicked.error().Message(), c.message);
    if (!c.json.empty()) {
      EXPECT_EQ(jsonOf(clicked.error()), c.json);
    }
  }
  EXPECT_EQ(eval(tab, "window.pointerEvents"), "0");

  auto saved = mcp::click(ctx(), *tab, idOf(page, R"(button "Save")"));
  ASSERT_TRUE(saved) << saved.error().Message();
  EXPECT_EQ(saved->desc, R"(button "Save")");
  EXPECT_EQ(eval(tab, "window.saves"), "1");
}

// In a shadow root, and in a frame of the page's own origin, an element is
// aimed at where the page shows it: pressed, found under what covers it
// there, or first scrolled into view within the box that clips it.
TEST_F(ElementActionsTest, ClicksReachElementsInShadowRootsAndFrames) {
  auto tab = open("/actions/shadowed.html");
  ASSERT_TRUE(tab);
  auto page = snapshot(tab);
  for (const std::string where : {"here", "in the frame"}) {
    const std::pair<std::string, std::string> cases[] = {
        {fmt::format(R"(button "Press {}")", where), ""},
        {fmt::format(R"(button "Scrolled {}")", where), ""},
        {fmt::format(R"(button "Covered {}")", where),
         fmt::format(R"(element obscured: button "Covered {}" is covered by another element; dismiss the blocker first)",
                     where)},
    };
    for (const auto& [element, error] : cases) {
      SCOPED_TRACE(element);
      EXPECT_EQ(errorText(mcp::click(ctx(), *tab, idOf(page, element))), error.empty() ? "<ok>" : error);
    }
  }
  EXPECT_EQ(eval(tab, "window.presses"), "2");
  EXPECT_EQ(eval(tab, "document.querySelector('iframe').contentWindow.presses"), "2");
}

TEST_F(ElementActionsTest, ClickWaitsForAMovingElementToStopAndGivesUpAtTheDeadline) {
  auto tab = open("/actions/refusals.html");
  ASSERT_TRUE(tab);
  auto page = snapshot(tab);
  eval(tab, "startRunner(1200)");
  auto runner = mcp::click(ctx(), *tab, idOf(page, R"(button "Runner")"));
  ASSERT_TRUE(runner) << runner.error().Message();
  EXPECT_EQ(eval(tab, "document.getElementById('log').textContent"), "runner clicked");

  // Long enough that resolving the id never eats the whole stillness budget.
  for (const char* name : {"Forever", "Jumper"}) {
    SCOPED_TRACE(name);
    auto [short_ctx, cancel] = withTimeout(ctx(), 6s);
    const auto element = fmt::format(R"(button "{}")", name);
    auto clicked = mcp::click(short_ctx, *tab, idOf(page, element));
    ASSERT_FALSE(clicked);
    EXPECT_TRUE(is<browser::NotStable>(clicked.error())) << clicked.error().Message();
    EXPECT_EQ(clicked.error().Message(), fmt::format("element not stable: {}; position or size still changing", element));
  }
}

TEST_F(ElementActionsTest, FormFieldsAreFilledSelectedUploadedAndSubmitted) {
  auto tab = open("/actions/form.html");
  ASSERT_TRUE(tab);
  auto page = snapshot(tab);

  auto typed = mcp::type(ctx(), *tab, idOf(page, R"(textbox "Name")"), "new text");
  ASSERT_TRUE(typed) << typed.error().Message();
  EXPECT_EQ(typed->desc, R"(textbox "Name")");
  EXPECT_EQ(eval(tab, "document.getElementById('name').value"), "new text");
  // The browser's own input event for the insertion, then ours and change.
  EXPECT_EQ(eval(tab, "window.log.join('|')"), "input:new text|input:new text|change:new text");
  EXPECT_EQ(test::errorText(mcp::type(ctx(), *tab, idOf(page, R"(textbox "Locked")"), "x")),
            "typing text: cannot find element");
  // An editable region's whole content is replaced, not typed into at the caret.
  ASSERT_TRUE(mcp::type(ctx(), *tab, idOf(page, R"(textbox "Notes")"), "new notes"));
  EXPECT_EQ(eval(tab, "document.getElementById('notes').textContent"), "new notes");

  const auto country = idOf(page, R"(combobox "Country")");
  ASSERT_TRUE(mcp::select(ctx(), *tab, country, "Uni"));
  EXPECT_EQ(eval(tab, "document.getElementById('country').value"), "United States");
  auto missing = mcp::select(ctx(), *tab, country, "Narnia");
  ASSERT_FALSE(missing);
  EXPECT_EQ(jsonOf(missing.error()),
            R"({"kind":"option_not_found","message":"option not found: \"Narnia\" in select element combobox \"Country\"","selector":"combobox \"Country\"","value":"Narnia"})");

  auto dir = TempDir::Create("ovrin-upload");
  ASSERT_TRUE(dir);
  const auto file = dir->Path() / "notes.txt";
  std::ofstream(file) << "twelve bytes";
  auto uploaded = mcp::upload(ctx(), *tab, idOf(page, R"(button "Attachment")"), {file.string()});
  ASSERT_TRUE(uploaded) << uploaded.error().Message();
  EXPECT_THAT(eval(tab, "window.log.join('|')"), HasSubstr("files:notes.txt=12"));

  for (const auto* enter : {"ENTER", "Return"}) {
    ASSERT_TRUE(mcp::type(ctx(), *tab, idOf(page, R"(textbox "Name")"), "query"));
    auto pressed = mcp::key(ctx(), *tab, enter);
    ASSERT_TRUE(pressed) << pressed.error().Message();
    EXPECT_EQ(pressed->desc, "ok");
  }
  EXPECT_EQ(eval(tab, "window.submits"), "2");
  EXPECT_EQ(test::errorText(mcp::key(ctx(), *tab, "F5")), R"(unknown key "F5")");

  // Inside a frame, by the dotted id its line carries.
  const auto user = idOf(page, R"(textbox "User")");
  EXPECT_NE(user.find('.'), std::string::npos) << user;
  ASSERT_TRUE(mcp::type(ctx(), *tab, user, "ada"));
  auto signedIn = mcp::click(ctx(), *tab, idOf(page, R"(button "Sign in")"));
  ASSERT_TRUE(signedIn) << signedIn.error().Message();
  EXPECT_EQ(eval(tab, "document.querySelector('iframe').contentWindow.signedIn"), "ada");
}

TEST_F(ElementActionsTest, ClicksFollowNavigationsReRendersAndStaleIDs) {
  auto tab = open("/actions/links.html");
  ASSERT_TRUE(tab);
  auto page = snapshot(tab);

  // The button is replaced while the click checks it: the first attempt's
  // checks fail on the old node, the second finds the new one by the same id.
  eval(tab, "rerenderOnCheck()");
  auto again = mcp::click(ctx(), *tab, idOf(page, R"(button "Again")"));
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_EQ(eval(tab, "window.rerenders"), "1");
  EXPECT_EQ(eval(tab, "window.clicks"), "1");
  EXPECT_EQ(eval(tab, "document.getElementById('again').dataset.clicked"), "yes");

  const auto gone = idOf(page, R"(button "Going away")");
  eval(tab, "document.getElementById('gone').remove()");
  auto stale = mcp::click(ctx(), *tab, gone);
  ASSERT_FALSE(stale);
  EXPECT_TRUE(is<browser::NoElement>(stale.error()));
  EXPECT_THAT(stale.error().Message(), HasSubstr("its content has changed, left the page, or the page has navigated"));
}

// The next page fetches its content once loaded, and the server holds the
// answer back until the click shows it is still waiting on that page: it
// asks the page's watcher how much changed since, or whether it is quiet (a
// click that did not wait would have returned instead). It returns with the
// content there.
TEST_F(ElementActionsTest, AClickThatLeavesReturnsOnceTheNextPageHasItsContent) {
  auto started = startRelay();
  ASSERT_TRUE(started);
  const auto& relay = *started;
  // How many commands the program had sent when the page asked.
  auto asked = std::make_shared<std::promise<std::size_t>>();
  auto first = std::make_shared<std::once_flag>();
  auto answer = std::make_shared<std::promise<void>>();
  server().AddRoute("/actions/results.json",
                     [&relay, asked, first, held = answer->get_future().share()](const HTTPRequest&) {
                       std::call_once(*first, [&] { asked->set_value(relay.Commands().size()); });
                       (void)held.wait_for(30s);
                       return HTTPResponse{.contentType = "application/json",
                                           .body = fixtureText("actions/results.json")};
                     });
  auto relayed = relayedBrowser(relay);
  auto opened = relayed->OpenTab(ctx(), url("/actions/links.html"));
  ASSERT_TRUE(opened) << opened.error().Message();
  const auto& tab = opened->first;
  const auto next = idOf(snapshot(tab), R"(link "Next page")");

  auto followed = std::async(std::launch::async, [&] { return mcp::click(ctx(), *tab, next); });
  auto askedAt = asked->get_future();
  const bool askedInTime = askedAt.wait_for(30s) == std::future_status::ready;
  const auto atRequest = askedInTime ? askedAt.get() : relay.Commands().size();
  const auto asksWatcher = [&] {
    return std::ranges::any_of(relay.Commands(atRequest), [](const RelayedCommand& command) {
      const auto expression = devtools::stringField(command.params, "expression");
      return expression.contains("(watch.mark())") || expression.contains("(watch.quietWait(");
    });
  };
  bool waiting = false;
  (void)waitUntil([&] { return (waiting = asksWatcher()) || followed.wait_for(0s) == std::future_status::ready; }, 30s);
  answer->set_value();
  ASSERT_TRUE(askedInTime);
  EXPECT_TRUE(waiting) << "the click returned while the next page still fetched its content";
  auto clicked = followed.get();
  ASSERT_TRUE(clicked) << clicked.error().Message();
  EXPECT_EQ(eval(tab, "document.querySelectorAll('#late li').length"), "50");
}

// The next document is held back by the server until the click shows it is
// still waiting for it: it reads the page's watcher for a new document after
// the request (a click that did not wait would have returned with the page
// being left, quiet all along). Its answer then shows the new page.
TEST_F(ElementActionsTest, AClickThatLeavesWaitsForTheNextDocument) {
  auto relayed = relayedTab("/actions/links.html");
  ASSERT_TRUE(relayed.tab);
  const auto& relay = *relayed.relay;
  const auto& tab = relayed.tab;
  // How many commands the program had sent when the browser asked.
  auto asked = std::make_shared<std::promise<std::size_t>>();
  auto first = std::make_shared<std::once_flag>();
  auto answer = std::make_shared<std::promise<void>>();
  server().AddRoute("/actions/late.html",
                     [&relay, asked, first, held = answer->get_future().share()](const HTTPRequest&) {
                       std::call_once(*first, [&] { asked->set_value(relay.Commands().size()); });
                       (void)held.wait_for(30s);
                       return HTTPResponse{.contentType = "text/html", .body = fixtureText("actions/late.html")};
                     });
  const auto next = idOf(snapshot(tab), R"(link "Next page")");
  const auto atAction = relay.Commands().size();

  auto followed = std::async(std::launch::async, [&] { return mcp::click(ctx(), *tab, next); });
  auto askedAt = asked->get_future();
  const bool askedInTime = askedAt.wait_for(30s) == std::future_status::ready;
  const auto atRequest = askedInTime ? askedAt.get() : relay.Commands().size();
  // A question to the page's watcher about the next document starts by
  // finding its world, which the browser answers once the next document is there.
  const auto looksForDocument = [&] {
    const auto sinceAction = relay.Commands(atAction);
    return std::ranges::any_of(sinceAction, [&](const RelayedCommand& command) {
      return command.method == "Page.createIsolatedWorld" &&
             (!command.answered || static_cast<std::size_t>(&command - sinceAction.data()) + atAction >= atRequest);
    });
  };
  bool waiting = false;
  (void)waitUntil(
      [&] { return (waiting = looksForDocument()) || followed.wait_for(0s) == std::future_status::ready; }, 30s);
  answer->set_value();
  ASSERT_TRUE(askedInTime);
  EXPECT_TRUE(waiting) << "the click returned while the next document was on its way";
  auto left = followed.get();
  ASSERT_TRUE(left) << left.error().Message();
  EXPECT_THAT(snapshot(tab), HasSubstr(R"(heading[1] "Loading")"));
}

// A navigation to a server that takes the connection and never answers
// never commits: the waits after the input are spent and the action still
// succeeds, saying the navigation is still loading.
TEST_F(ElementActionsTest, AnInputWhoseNavigationNeverCommitsSucceedsAndSaysItIsStillLoading) {
  auto silent = HeldPort::Silent();
  ASSERT_TRUE(silent) << silent.error().Message();
  server().AddRoute("/actions/never.html", [target = silent->URL("/never")](const HTTPRequest&) {
    return HTTPResponse{.contentType = "text/html",
                        .body = fmt::format("<!doctype html><title>Never</title><a href=\"{0}\">Hanging link</a>"
                                            "<form action=\"{0}\"><input aria-label=\"Query\" name=\"q\"></form>",
                                            target)};
  });
  struct Case {
    std::string name;
    std::function<Result<browser::ActionResult>(const browser::TabPtr&, const Context&)> act;
  };
  const Case cases[] = {
      {"click", [&](const browser::TabPtr& tab, const Context& step) {
         return mcp::click(step, *tab, idOf(snapshot(tab), R"(link "Hanging link")"));
       }},
      {"key Enter", [&](const browser::TabPtr& tab, const Context& step) -> Result<browser::ActionResult> {
         TRY(mcp::type(step, *tab, idOf(snapshot(tab), R"(textbox "Query")"), "anything"));
         return mcp::key(step, *tab, "Enter");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tab = open("/actions/never.html");
    ASSERT_TRUE(tab);
    // Far longer than the waits' own budgets: they end first.
    auto [step, cancel] = withTimeout(ctx(), 20s);
    auto acted = c.act(tab, step);
    ASSERT_TRUE(acted) << acted.error().Message();
    EXPECT_EQ(acted->report, "navigation still loading");
    // The browser holds the page's scripts meanwhile; it still shows the page it left.
    EXPECT_EQ(tab->PageURL(ctx()), url("/actions/never.html"));
  }
}

// The next page completes itself once loaded: a sign-in's (the form posts,
// the answer redirects to a page whose load handler fills part of it in),
// and one that fetches its content from a server that takes its time. The
// action returns on that page with what came after its load.
TEST_F(ElementActionsTest, AnActionReturnsOnTheNextPageWithWhatCameAfterItsLoad) {
  server().AddRoute("/actions/session", [](const HTTPRequest& request) {
    if (request.method != "POST" || !request.body.starts_with("username=ada&")) return HTTPResponse::Text(403, "no");
    return HTTPResponse{.status = 302, .headers = {{"Location", "/actions/dashboard.html"}}};
  });
  server().AddRoute("/actions/results.json", [](const HTTPRequest&) {
    std::this_thread::sleep_for(400ms);
    return HTTPResponse{.contentType = "application/json", .body = fixtureText("actions/results.json")};
  });
  struct Case {
    std::string start;
    std::function<Result<browser::ActionResult>(const browser::TabPtr&, const std::string& page)> act;
    std::string next;
    std::string late;  // counts what came after the load
    std::string count;
  };
  const Case cases[] = {
      {"/actions/sign_in.html",
       [&](const browser::TabPtr& tab, const std::string& page) -> Result<browser::ActionResult> {
         TRY(mcp::type(ctx(), *tab, idOf(page, R"(textbox "Username")"), "ada"));
         TRY(mcp::type(ctx(), *tab, idOf(page, R"(textbox "Password")"), "secret"));
         return mcp::click(ctx(), *tab, idOf(page, R"(button "Log in")"));
       },
       "/actions/dashboard.html", "document.querySelectorAll('#recent li').length", "3"},
      {"/actions/links.html",
       [&](const browser::TabPtr& tab, const std::string& page) {
         return mcp::click(ctx(), *tab, idOf(page, R"(link "Next page")"));
       },
       "/actions/late.html", "document.querySelectorAll('#late li').length", "50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    auto tab = open(c.start);
    ASSERT_TRUE(tab);
    auto acted = c.act(tab, snapshot(tab));
    ASSERT_TRUE(acted) << acted.error().Message();
    EXPECT_EQ(acted->report, "");
    EXPECT_EQ(eval(tab, c.late), c.count);
    EXPECT_EQ(tab->PageURL(ctx()), url(c.next));
  }
}

// A link to a fragment of the page moves within the document, which brings
// no new content: after the mouse's release the click asks the watcher only
// whether the page is quiet, never looks for new content.
TEST_F(ElementActionsTest, AClickToAFragmentDoesNotWaitForNewContent) {
  auto relayed = relayedTab("/actions/links.html");
  ASSERT_TRUE(relayed.tab);
  const auto& relay = *relayed.relay;
  const auto& tab = relayed.tab;
  const auto page = snapshot(tab);
  for (const auto* link : {R"(link "To the bottom")", R"(link "To the top")"}) {
    SCOPED_TRACE(link);
    const auto before = relay.Commands().size();
    auto clicked = mcp::click(ctx(), *tab, idOf(page, link));
    ASSERT_TRUE(clicked) << clicked.error().Message();
    EXPECT_FALSE(lookedForNewContent(relay.Commands(before), "Input.dispatchMouseEvent"))
        << "the click looked for new content";
  }
  EXPECT_EQ(eval(tab, "location.hash"), "");
  EXPECT_THAT(eval(tab, "location.href"), ::testing::EndsWith("#"));
}

// Hover aims as a click does (the element's own point, refusing what covers
// it) but neither waits for stillness nor minds a disabled element, and it
// never presses a button.
TEST_F(ElementActionsTest, HoverPutsThePointerOnTheElementWithoutAClicksWaitOrEnabledCheck) {
  auto tab = open("/actions/refusals.html");
  ASSERT_TRUE(tab);
  auto page = snapshot(tab);
  struct Case {
    std::string element;
    std::string error;
    std::string pointed;  // the text of the innermost element under the pointer after it
  };
  const Case cases[] = {
      {R"(button "Disabled")", "", "Disabled"},
      {R"(button "Save")", "", "Save"},
      // For ever moving: a click gives up on it, a hover does not wait.
      {R"(button "Forever")", "", ""},
      {R"(button "Under banner")",
       R"(element obscured: button "Under banner" is covered by dialog "Cookie consent"; dismiss the blocker first)", ""},
      {R"(button "Ghost")", R"(element not clickable: button "Ghost"; pointer-events is none)", ""},
      {R"(button "Tiny")", R"(element not visible: button "Tiny"; no visible shape or outside the viewport)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    // A wait for stillness would run out on the moving button.
    auto [bounded, cancel] = withTimeout(ctx(), 20s);
    auto hovered = mcp::hover(bounded, *tab, idOf(page, c.element));
    if (!c.error.empty()) {
      EXPECT_EQ(test::errorText(hovered), c.error);
      continue;
    }
    ASSERT_TRUE(hovered) << hovered.error().Message();
    EXPECT_EQ(hovered->action, "hover");
    EXPECT_EQ(hovered->desc, c.element);
    if (!c.pointed.empty()) {
      EXPECT_EQ(eval(tab, "[...document.querySelectorAll(':hover')].pop().textContent"), c.pointed);
    }
  }
  EXPECT_EQ(eval(tab, "window.pointerEvents"), "0");
}

TEST_F(ElementActionsTest, HoverBringsAFarElementIntoViewAndShowsWhatItsHoverReveals) {
  auto tab = open("/actions/hover.html");
  ASSERT_TRUE(tab);
  auto page = snapshot(tab);
  EXPECT_THAT(page, Not(HasSubstr(R"(button "Delete")")));
  auto hovered = mcp::hover(ctx(), *tab, idOf(page, R"(button "Invoice 4031")"));
  ASSERT_TRUE(hovered) << hovered.error().Message();
  EXPECT_NE(eval(tab, "window.scrollY"), "0");
  EXPECT_EQ(eval(tab, "document.getElementById('invoice').matches(':hover')"), "true");
  EXPECT_THAT(snapshot(tab), HasSubstr(R"(button "Delete")"));
}

// Each key of the table is sent with its key, code, key code and location
// 0, the typing ones as keyDown with their text, the others as rawKeyDown,
// and the page gets it so. In a field none leaves the page, so none looks
// for new content after it.
TEST_F(ElementActionsTest, EveryKeyOfTheTableIsSentWithItsCodes) {
  auto relayed = relayedTab("/actions/keys.html");
  ASSERT_TRUE(relayed.tab);
  const auto& relay = *relayed.relay;
  const auto& tab = relayed.tab;
  struct Case {
    std::string name;
    std::string key;
    std::string code;
    int keyCode;
    std::string text;
  };
  const Case cases[] = {
      {"Enter", "\r", "Enter", 13, "\r"},        {"return", "\r", "Enter", 13, "\r"},
      {"ESCAPE", "Escape", "Escape", 27, ""},     {"Tab", "\t", "Tab", 9, "\t"},
      {"backspace", "Backspace", "Backspace", 8, ""}, {"Delete", "Delete", "Delete", 46, ""},
      {"Space", " ", "Space", 32, " "},           {"ArrowUp", "ArrowUp", "ArrowUp", 38, ""},
      {"ArrowDown", "ArrowDown", "ArrowDown", 40, ""}, {"ArrowLeft", "ArrowLeft", "ArrowLeft", 37, ""},
      {"ArrowRight", "ArrowRight", "ArrowRight", 39, ""}, {"Home", "Home", "Home", 36, ""},
      {"End", "End", "End", 35, ""},              {"PageUp", "PageUp", "PageUp", 33, ""},
      {"pagedown", "PageDown", "PageDown", 34, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    eval(tab, "log.length = 0");
    const auto before = relay.Commands().size();
    auto pressed = mcp::key(ctx(), *tab, c.name);
    ASSERT_TRUE(pressed) << pressed.error().Message();
    EXPECT_EQ(pressed->desc, "ok");

    const auto commands = relay.Commands(before);
    EXPECT_FALSE(lookedForNewContent(commands, "Input.dispatchKeyEvent")) << "the key looked for new content";
    std::vector<boost::json::object> sent;
    for (const auto& command : commands) {
      if (command.method == "Input.dispatchKeyEvent") sent.push_back(command.params);
    }
    ASSERT_EQ(sent.size(), 2u);
    boost::json::object down{{"type", c.text.empty() ? "rawKeyDown" : "keyDown"}, {"key", c.key}, {"code", c.code},
                             {"windowsVirtualKeyCode", c.keyCode}, {"location", 0}, {"modifiers", 0}};
    if (!c.text.empty()) {
      down["text"] = c.text;
      down["unmodifiedText"] = c.text;
    }
    EXPECT_EQ(sent[0], down);
    EXPECT_EQ(sent[1], (boost::json::object{{"type", "keyUp"}, {"key", c.key}, {"code", c.code},
                                            {"windowsVirtualKeyCode", c.keyCode}, {"location", 0}, {"modifiers", 0}}));

    const auto seen = fmt::format("log.filter(e => e.code === '{}' && e.keyCode === {} && e.location === 0)"
                                  ".map(e => e.type).join(' ')",
                                  c.code, c.keyCode);
    // The browser moves the focus on Tab rather than type its character.
    const bool types = !c.text.empty() && c.code != "Tab";
    EXPECT_EQ(eval(tab, seen), types ? "keydown keypress keyup" : "keydown keyup");
  }
}

}  // namespace
}  // namespace ovrin::test
