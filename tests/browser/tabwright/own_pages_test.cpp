/*
 * Checks that agents can neither list, open, step back to nor act on Ovrin's own pages, nor upload
 * files from its data directory. The fixture starts a second server and a temporary directory, and
 * showOwn declares both to the browser under test as Ovrin's own. Tests bring up such pages as the
 * user would, over a separate DevTools connection to the same browser, and then try to reach them
 * as an agent through browser() and the mcp verbs. The second server counts its requests, which
 * tells a refusal made before loading from one made too late.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "browser/browser_fixture.h"
#include "browser/tabwright/snapshot_ids.h"
#include "devtools/json_fields.h"
#include "devtools/page_navigation.h"
#include "support/error_text.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tabwright/browser/policy_router.h"
#include "tabwright/browser/tab/element_errors.h"
#include "tabwright/browser/tab/own_pages.h"
#include "tabwright/mcp/verbs/element_verbs.h"
#include "tabwright/mcp/verbs/page_verbs.h"

// Ovrin's own pages (a server of the test's playing the front end) are not
// for agents, however the browser came to show them.
namespace ovrin::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class OwnPagesTest : public TabwrightTest {
 protected:
  void SetUp() override {
    TabwrightTest::SetUp();
    own_.emplace(FixtureServer::Start().value());
    // Only "/" is served. The fragment of an address is never sent to a server, so a visit to
    // "/#token=s3cret" counts as a request for "/" too.
    own_->AddRoute("/", [](const HTTPRequest&) {
      return HTTPResponse{.contentType = "text/html",
                          .body = "<title>Ovrin</title><button>Policies off</button><p id=secret>s3cret</p>"};
    });
    data_.emplace(TempDir::Create("own-pages").value());
    // Comes after the server and the directory are made, since the surface is built from the port
    // of one and the path of the other.
    showOwn(own_->Port());
    // A second connection to the same browser: what goes through it bypasses browser() and its
    // refusals, as a user's own clicks would.
    auto user = devtools::Browser::Connect(ctx(), devtools::WebSocketTransport::Dial(ctx(), wsURL()).value());
    ASSERT_TRUE(user) << user.error().Message();
    user_ = std::move(*user);
  }
  void TearDown() override {
    // SetUp may have stopped before the user's connection was made.
    if (user_) (void)user_->Close();
    TabwrightTest::TearDown();
  }

  // Makes the server on port Ovrin's own.
  void showOwn(int port) {
    // Each call replaces the surface set before, so a test can make another server Ovrin's own and
    // later undo it.
    browser().SetOwnSurface(std::make_shared<const browser::OwnSurface>(
        std::vector<std::uint16_t>{static_cast<std::uint16_t>(port)}, data_->Path()));
  }
  std::string ownURL(std::string_view path = "/") const { return own_->URL(path); }

  // A tab the user opens and navigates in the browser, not through Ovrin.
  devtools::Page userOpens(const std::string& url) {
    auto page = user_->CreatePage(ctx());
    EXPECT_TRUE(page) << page.error().Message();
    userGoes(*page, url);
    return *page;
  }
  // Returns once the new document is the page's: a swap of documents on one
  // site reports the navigation before the page answers again.
  void userGoes(const devtools::Page& page, const std::string& url) {
    auto went = page.WithContext(ctx()).Navigation().NavigateWithResult(url);
    EXPECT_TRUE(went) << went.error().Message();
    EXPECT_TRUE(waitUntil([&] { return page.WithContext(ctx()).Call("Page.getNavigationHistory").has_value(); },
                           std::chrono::seconds(10)));
  }
  // Steps back by the browser's history list: with currentIndex 2 it goes to entry 1. The page
  // must have an entry behind it; with currentIndex 0 the subtraction would wrap round and at()
  // would throw.
  void userGoesBack(const devtools::Page& page) {
    auto read = page.WithContext(ctx()).Call("Page.getNavigationHistory");
    ASSERT_TRUE(read) << read.error().Message();
    const auto& history = *read;
    const auto index = static_cast<std::size_t>(devtools::numberField(history, "currentIndex"));
    const auto& entry = devtools::field(history, "entries").as_array().at(index - 1);
    auto went = page.WithContext(ctx()).Call("Page.navigateToHistoryEntry",
                                             {{"entryId", devtools::field(entry, "id")}});
    EXPECT_TRUE(went) << went.error().Message();
    // The command's answer does not mean that the page has arrived, so wait until the browser
    // reports the entry's address.
    ASSERT_TRUE(waitUntil([&] { return browserURL(page) == devtools::stringField(entry, "url"); }, std::chrono::seconds(10)));
  }
  // Asks the browser's record of the target, not Ovrin and not a script in the page. A failed call
  // gives an empty string, which a polling caller takes as "not yet".
  std::string browserURL(const devtools::Page& page) {
    auto info = page.WithContext(ctx()).Call("Target.getTargetInfo", {{"targetId", page.TargetID()}});
    return info ? devtools::stringField(devtools::objectField(*info, "targetInfo"), "url") : "";
  }

  // Checks type and exact text: callers tell this refusal from other errors by its type, agents by
  // its wording.
  static void expectOwnPage(const Error& err, std::string_view message) {
    EXPECT_TRUE(is<browser::OwnPageRefused>(err)) << err.Message();
    EXPECT_EQ(err.Message(), message);
  }

  std::optional<FixtureServer> own_;
  std::optional<TempDir> data_;
  std::unique_ptr<devtools::Browser> user_;
};

// The id must be in the shortened form that prefixOf gives; a full target ID would never match the
// roster.
bool listed(const std::vector<browser::TabInfo>& roster, const std::string& id) {
  return std::ranges::any_of(roster, [&](const auto& tab) { return tab.prefix == id; });
}

TEST_F(OwnPagesTest, TabsShowingThemAreNotListedAndTheirIDsAreRefused) {
  const auto front = userOpens(ownURL("/#token=s3cret"));
  // The same server under its other name: the surface is declared by port, and localhost must
  // count like 127.0.0.1.
  const auto byName = userOpens(fmt::format("http://localhost:{}/", own_->Port()));
  const auto ordinary = userOpens(url("/tabwright/page.html"));
  auto roster = browser().Tabs(ctx());
  ASSERT_TRUE(roster) << roster.error().Message();
  // The user's ordinary tab is listed, so the other two are missing for what they show and not for
  // who opened them.
  EXPECT_TRUE(listed(*roster, browser::prefixOf(ordinary.TargetID())));
  const std::pair<const devtools::Page*, std::string> owns[] = {
      {&front, ownURL("/#token=s3cret")}, {&byName, fmt::format("http://localhost:{}/", own_->Port())}};
  for (const auto& [own, shown] : owns) {
    const auto id = browser::prefixOf(own->TargetID());
    EXPECT_FALSE(listed(*roster, id));
    // The refusal names the tab but not its address, which in the first case carries a token.
    const auto refusal = fmt::format("tab {} shows one of Ovrin's own pages; agents cannot use it", id);
    auto tab = browser().Tab(ctx(), id);
    ASSERT_FALSE(tab);
    expectOwnPage(tab.error(), refusal);
    auto closed = browser().CloseTab(ctx(), id);
    ASSERT_FALSE(closed);
    expectOwnPage(closed.error(), refusal);
    // The refused CloseTab must leave the user's tab open and on the same page.
    EXPECT_EQ(browserURL(*own), shown);  // still there, untouched
  }
}

TEST_F(OwnPagesTest, OpeningOneIsRefusedBeforeAnythingLoads) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  const auto before = browser().Tabs(ctx()).value().size();
  const auto port = own_->Port();
  for (const auto& address : {ownURL("/"), fmt::format("http://localhost:{}/x", port),
                              fmt::format("http://127.1:{}/", port), fmt::format("HTTP://127.0.0.1:{}", port)}) {
    const auto refusal = "that address is one of Ovrin's own pages; agents cannot open it";
    auto opened = browser().OpenTab(ctx(), address);
    ASSERT_FALSE(opened) << address;
    expectOwnPage(opened.error(), refusal);
    // Moving a tab the agent already has is refused in the same words as opening a new one.
    auto moved = tab->Open(ctx(), address);
    ASSERT_FALSE(moved) << address;
    expectOwnPage(moved.error(), refusal);
  }
  // No request arrived, so the refusal came before any loading; the unchanged number of tabs below
  // shows that no empty tab was left behind either.
  EXPECT_EQ(own_->RequestCount("/"), 0);
  EXPECT_EQ(own_->RequestCount("/x"), 0);
  EXPECT_EQ(browser().Tabs(ctx()).value().size(), before);
  EXPECT_EQ(tab->PageURL(ctx()), url("/tabwright/page.html"));
}

TEST_F(OwnPagesTest, BackAndForwardThatWouldShowOneAreRefusedAndOthersMove) {
  // Back: the user had the front end in this tab before the page.
  const auto behind = userOpens(ownURL("/"));
  // The front end is now the entry just behind the current page, so one step back would show it.
  // The tab itself shows an ordinary page, which is why the agent gets it below.
  userGoes(behind, url("/tabwright/page.html"));
  auto tab = browser().Tab(ctx(), browser::prefixOf(behind.TargetID()));
  ASSERT_TRUE(tab) << tab.error().Message();
  auto back = mcp::back(ctx(), **tab);
  ASSERT_FALSE(back);
  expectOwnPage(back.error(), "going back would show one of Ovrin's own pages; agents cannot open it");
  EXPECT_EQ((*tab)->PageURL(ctx()), url("/tabwright/page.html"));

  // Forward: the user went back from the front end to the page.
  const auto ahead = userOpens(url("/tabwright/page.html"));
  userGoes(ahead, ownURL("/"));
  // The history is now the page followed by the front end, with the page current: one step forward
  // would show the front end.
  userGoesBack(ahead);
  auto forwardTab = browser().Tab(ctx(), browser::prefixOf(ahead.TargetID()));
  ASSERT_TRUE(forwardTab) << forwardTab.error().Message();
  auto forward = mcp::forward(ctx(), **forwardTab);
  ASSERT_FALSE(forward);
  expectOwnPage(forward.error(), "going forward would show one of Ovrin's own pages; agents cannot open it");
  EXPECT_EQ((*forwardTab)->PageURL(ctx()), url("/tabwright/page.html"));
  EXPECT_EQ(own_->RequestCount("/"), 2);  // the user's two visits only

  // Ordinary history still moves.
  ASSERT_TRUE((*forwardTab)->Open(ctx(), url("/tabwright/second.html")));
  // Opening the second page dropped the front end from the forward history, so the entry behind is
  // the ordinary page and the move is allowed.
  ASSERT_TRUE(mcp::back(ctx(), **forwardTab));
  EXPECT_EQ((*forwardTab)->PageURL(ctx()), url("/tabwright/page.html"));
}

// However an attached tab came to show one (here the surface grows to take
// in its server), no operation reads or acts on it, and each names the tab.
TEST_F(OwnPagesTest, AnAttachedTabShowingOneIsNotActedOn) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  // The tab's page is already loaded from this server, so only the surface changes, not the tab.
  showOwn(server().Port());
  const auto refusal = fmt::format("tab {} shows one of Ovrin's own pages; agents cannot use it", tab->ID());
  expectOwnPage(mcp::eval(ctx(), *tab, "document.title").error(), refusal);
  expectOwnPage(tab->Snapshot(ctx(), snapshot::SnapshotDefault, {}).error(), refusal);
  expectOwnPage(tab->Extract(ctx(), false, {}).error(), refusal);
  expectOwnPage(mcp::screenshot(ctx(), *tab, {}).error(), refusal);
  // This ID was not read from a snapshot: the refusal must come before the element is looked up,
  // or the error would be about the element.
  expectOwnPage(mcp::click(ctx(), *tab, "1").error(), refusal);
  expectOwnPage(mcp::key(ctx(), *tab, "Enter").error(), refusal);
  expectOwnPage(mcp::reload(ctx(), *tab).error(), refusal);
  expectOwnPage(tab->Info(ctx()).error(), refusal);
  expectOwnPage(browser().Tab(ctx(), tab->ID()).error(), refusal);
  EXPECT_FALSE(listed(browser().Tabs(ctx()).value(), tab->ID()));

  // With the first surface back, the same tab works again: each call is judged by the current
  // surface, and the refusal is not remembered on the tab.
  showOwn(own_->Port());
  EXPECT_EQ(eval(tab, "document.title"), "Fixture page");
}

// A navigation into one is blocked by interception, whatever the policy, and
// reported as the block; the tab, left on the error page for that address,
// goes on working.
TEST_F(OwnPagesTest, ANavigationIntoOneThatIsBlockedReportsTheBlock) {
  const auto link = fmt::format("<title>Links</title><a href=\"{}\">Front end</a>", ownURL("/"));
  server().AddRoute("/links", [link](const HTTPRequest&) { return HTTPResponse{.contentType = "text/html", .body = link}; });
  auto tab = open("/links");
  ASSERT_TRUE(tab);
  auto clicked = mcp::click(ctx(), *tab, idOf(snapshot(tab), R"(link "Front end")"));
  ASSERT_FALSE(clicked);
  // The tab's address is now one of Ovrin's own, yet the error must be the block that stopped the
  // request, not the refusal for a tab showing such a page.
  EXPECT_TRUE(is<browser::Blocked>(clicked.error())) << clicked.error().Message();
  EXPECT_EQ(clicked.error().Message(),
            fmt::format("request blocked by policy: GET {} (rule: {})", ownURL("/"), browser::kOwnPagesRule));
  EXPECT_EQ(own_->RequestCount("/"), 0);
  // The tab is not lost: opening an ordinary address takes it off the error page.
  ASSERT_TRUE(tab->Open(ctx(), url("/tabwright/page.html")));
  EXPECT_EQ(eval(tab, "document.title"), "Fixture page");
}

// The data directory holds the tokens: no file of it reaches a page, by its
// name or through a link.
TEST_F(OwnPagesTest, UploadRefusesTheDataDirectorysFilesAndLinksIntoIt) {
  auto tab = open("/actions/form.html");
  ASSERT_TRUE(tab);
  const auto attachment = idOf(snapshot(tab), R"(button "Attachment")");
  const auto data = data_->Path();
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // any upload names it.
  std::ofstream(data / "auth.json") << R"({"token":"s3cret"})";
  auto elsewhere = TempDir::Create("own-pages-upload").value();
  const auto links = elsewhere.Path();
  std::filesystem::create_symlink(data / "auth.json", links / "token.txt");
  std::filesystem::create_directory_symlink(data, links / "folder");
  std::ofstream(links / "notes.txt") << "twelve bytes";

  // The file by its own name, through a linked file, through a linked folder, and through "..". No
  // "policy" folder is made here, so the last path has to be judged although a part of it does not
  // exist.
  for (const auto& file : {data / "auth.json", links / "token.txt", links / "folder" / "auth.json",
                           data / "policy" / ".." / "auth.json"}) {
    // An allowed file goes first in each call: one forbidden file must refuse the whole call, not
    // just be left out.
    auto uploaded = mcp::upload(ctx(), *tab, attachment, {(links / "notes.txt").string(), file.string()});
    ASSERT_FALSE(uploaded) << file;
    // The message repeats the path as the caller gave it, not the place a link leads to.
    EXPECT_EQ(uploaded.error().Message(),
              fmt::format("{} is inside Ovrin's data directory; it cannot be uploaded", file.string()));
  }
  // The page logs the files it receives; no such entry means that not even the allowed file got
  // through.
  EXPECT_THAT(eval(tab, "window.log.join('|')"), Not(HasSubstr("files:")));
  // The same allowed file alone does arrive, with its 12 bytes, so the refusals above were not due
  // to the element or the file.
  auto ordinary = mcp::upload(ctx(), *tab, attachment, {(links / "notes.txt").string()});
  ASSERT_TRUE(ordinary) << ordinary.error().Message();
  EXPECT_THAT(eval(tab, "window.log.join('|')"), HasSubstr("files:notes.txt=12"));
}

}  // namespace
}  // namespace ovrin::test
