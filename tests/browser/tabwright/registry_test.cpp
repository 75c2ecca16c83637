/*
 * Drives a real Chromium through the browser connection object and checks how it connects, notices
 * a lost browser, lists tabs, opens and closes them, and words its errors. Tests mostly share the
 * fixture's connection, and take a second object from anotherBrowser() when they need their own
 * endpoint, data directory or loss callback. Results carry either a value or an error, so a value
 * is asserted before it is used. What the browser does in its own time is polled through a freshly
 * fetched tab list.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "browser/browser_fixture.h"
#include "browser/devtools_relay.h"
#include "platform/files.h"
#include "support/ports.h"
#include "support/wait.h"
#include "tabwright/browser/connection_errors.h"
#include "support/error_text.h"
#include "tabwright/mcp/verbs/page_verbs.h"

namespace ovrin::test {
namespace {

using browser::TabPtr;
using namespace std::chrono_literals;

class RegistryTest : public TabwrightTest {
 protected:
  // A failed fetch is recorded as a test failure and yields an empty list, so callers can go on
  // without checking for an error. ASSERT cannot be used here, because it returns void.
  std::vector<browser::TabInfo> roster() {
    auto tabs = browser().Tabs(ctx());
    EXPECT_TRUE(tabs) << tabs.error().Message();
    return tabs.value_or(std::vector<browser::TabInfo>{});
  }

  // Fetches the list anew on each call, which is what lets waitUntil poll it. The match is exact,
  // so pass the id as ID() gives it.
  bool listed(const std::string& id) {
    auto tabs = roster();
    return std::ranges::any_of(tabs, [&](const auto& t) { return t.prefix == id; });
  }

  // Closes a tab the way the user would: in the browser, not through us.
  void closeInBrowser(const TabPtr& tab) {
    auto closed = tab->CDP(ctx(), "Target.closeTarget",
                           fmt::format(R"({{"targetId":"{}"}})", tab->TargetID()));
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(closed) << closed.error().Message();
  }
};

TEST_F(RegistryTest, ConnectIsANoOpWhenConnectedAndCloseIsHarmlessTwice) {
  auto relayed = relayedTab("/tabwright/page.html");
  ASSERT_TRUE(relayed.tab);
  const auto& relay = *relayed.relay;
  const auto& tab = relayed.tab;
  // Connected, it neither dials again nor sends anything, and the tab it
  // holds stays attached and working.
  const auto sent = relay.Commands().size();
  EXPECT_TRUE(relayed.browser->Connect(ctx()));
  EXPECT_EQ(relay.Connections(), 1u);
  EXPECT_EQ(relay.Commands().size(), sent);
  EXPECT_TRUE(tab->Live());
  // value_or(nullptr) turns a failed lookup into a mismatch with tab. Equality means the same
  // object came back, not a second attachment to the same page.
  EXPECT_EQ(relayed.browser->Tab(ctx(), tab->ID()).value_or(nullptr), tab);
  EXPECT_EQ(eval(tab, "document.title"), "Fixture page");

  EXPECT_TRUE(browser().IsConnected());
  auto version = browser().Version(ctx());
  ASSERT_TRUE(version) << version.error().Message();
  EXPECT_NE(version->find("Chrome"), std::string::npos);
  EXPECT_TRUE(browser().Close());
  EXPECT_FALSE(browser().IsConnected());
  EXPECT_TRUE(browser().Close());
  EXPECT_EQ(test::errorText(browser().Version(ctx())), "browser not connected");
  EXPECT_EQ(test::errorText(browser().Tabs(ctx())), "browser not connected");
  EXPECT_TRUE(browser().Connect(ctx()));
}

// Ended with no call in flight, the browser is lost at once, told once, and
// the next Connect reaches the browser started after it; the program's own
// Close is no loss.
TEST_F(RegistryTest, ABrowserThatEndsIsLostAtOnceAndConnectReachesItsSuccessor) {
  // The callback below captures these three by reference, so they are declared before watched and
  // outlive it.
  std::mutex mu;
  std::condition_variable told;
  int losses = 0;
  auto watched = anotherBrowser();
  watched->WithOnLost([&] {
    std::lock_guard lock(mu);
    ++losses;
    told.notify_all();
  });
  ASSERT_TRUE(watched->Connect(ctx()));
  // Close lets the last handle go, so its reading thread has ended by now.
  ASSERT_TRUE(watched->Close());
  ASSERT_TRUE(watched->Connect(ctx()));
  EXPECT_EQ(losses, 0);

  chromium().Kill();
  {
    std::unique_lock lock(mu);
    // The predicate covers a loss reported before this wait begins, when the notification alone
    // would be missed.
    ASSERT_TRUE(told.wait_for(lock, 30s, [&] { return losses > 0; }));
  }
  EXPECT_FALSE(watched->IsConnected());

  auto successor = Chromium::Start();
  ASSERT_TRUE(successor) << successor.error().Message();
  // Only the setting changes, not watched itself: Connect has to look up the data directory again
  // on each call to find the successor.
  settings()->Update([&](config::Config& config) { config.chromeDataDir = successor->ProfileDir().string(); });
  auto reconnected = watched->Connect(ctx());
  ASSERT_TRUE(reconnected) << reconnected.error().Message();
  EXPECT_TRUE(watched->IsConnected());
  auto version = watched->Version(ctx());
  EXPECT_TRUE(version) << version.error().Message();
  // Closing comes before the final count, so a Close wrongly reported as a loss would make it 2.
  EXPECT_TRUE(watched->Close());
  std::lock_guard lock(mu);
  EXPECT_EQ(losses, 1);
}

TEST_F(RegistryTest, DiscoveryToleratesCarriageReturnsAndReportsWhatIsMissing) {
  auto dir = TempDir::Create("ovrin-port").value();
  auto content = platform::readFile(chromium().ProfileDir() / "DevToolsActivePort").value();
  std::string crlf;
  // Each "\n" becomes "\r\n" and other characters are copied as they are, so "a\nb" turns into
  // "a\r\nb".
  for (char c : content) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before Connect reads it.
  std::ofstream(dir.Path() / "DevToolsActivePort") << crlf;
  auto other = anotherBrowser();
  other->WithChromeDataDir(dir.Path().string());
  auto connected = other->Connect(ctx());
  EXPECT_TRUE(connected) << connected.error().Message();
  EXPECT_TRUE(other->Close());

  auto missing = anotherBrowser();
  missing->WithChromeDataDir((dir.Path() / "nothing").string());
  EXPECT_EQ(test::errorText(missing->Connect(ctx())), "could not find Chrome data directory");

  // An empty setting is a different case from a directory that does not exist, and has its own
  // message.
  settings()->Update([](config::Config& config) { config.chromeDataDir.clear(); });
  EXPECT_EQ(test::errorText(anotherBrowser()->Connect(ctx())),
            "chrome data directory not found, your OS may be unsupported");
}

TEST_F(RegistryTest, ForeignOriginIsRejectedAndAClosedPortIsUnreachable) {
  auto endpoint = fmt::format("ws://127.0.0.1:{}{}", chromium().Port(), chromium().BrowserWSPath());
  auto evil = anotherBrowser();
  // Chrome checks the Origin header of a DevTools WebSocket handshake. The endpoint itself is
  // valid, so the header is the one reason to be turned away, and the error must differ from that
  // of a port nobody answers.
  evil->WithURL(endpoint).WithHeaders({{"Origin", "http://evil.example"}});
  auto rejected = evil->Connect(ctx());
  ASSERT_FALSE(rejected);
  EXPECT_TRUE(is<browser::ChromeRejected>(rejected.error())) << rejected.error().Message();
  EXPECT_FALSE(evil->IsConnected());

  auto closed = HeldPort::Refusing().value();
  auto nobody = anotherBrowser();
  // The URL here is a bare port number, with no scheme or host.
  nobody->WithURL(fmt::format("{}", closed.Port()));
  auto unreachable = nobody->Connect(ctx());
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(is<browser::ChromeUnreachable>(unreachable.error())) << unreachable.error().Message();
  EXPECT_EQ(unreachable.error().Message(), "Chrome is not running or remote debugging is not enabled");
}

TEST_F(RegistryTest, IDsAddressOnlyUserTabsInAnyCaseOrPadding) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  auto id = tab->ID();
  EXPECT_EQ(id.size(), 7u);
  EXPECT_TRUE(listed(id));
  std::string upper = id;
  // The cast matters: toupper is undefined for a negative char value.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::string given : {id, " " + id + "\t", upper}) {
    auto found = browser().Tab(ctx(), given);
    ASSERT_TRUE(found) << given << ": " << found.error().Message();
    EXPECT_EQ(found->get(), tab.get()) << given;
  }
  // Six and eight characters test both sides of the required seven; the message quotes the id as
  // given.
  EXPECT_EQ(test::errorText(browser().Tab(ctx(), id.substr(0, 6))),
            fmt::format("tab prefix must be 7 chars, got \"{}\"", id.substr(0, 6)));
  EXPECT_EQ(test::errorText(browser().Tab(ctx(), id + "0")),
            fmt::format("tab prefix must be 7 chars, got \"{}0\"", id));

  // about:blank is never a user tab, until it navigates somewhere real.
  auto blank = browser().OpenTab(ctx(), "about:blank");
  ASSERT_TRUE(blank) << blank.error().Message();
  auto blankID = blank->first->ID();
  EXPECT_FALSE(listed(blankID));
  EXPECT_EQ(test::errorText(browser().Tab(ctx(), blankID)), "tab not found: " + blankID);
  // The same tab is navigated, so its id stays the same and only its place in the list changes.
  ASSERT_TRUE(blank->first->Open(ctx(), url("/tabwright/second.html")));
  EXPECT_TRUE(listed(blankID));
}

TEST_F(RegistryTest, ATabClosedInTheBrowserLeavesTheRosterAndItsWorkerStops) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  auto id = tab->ID();
  closeInBrowser(tab);
  EXPECT_TRUE(waitUntil([&] { return !listed(id); }, std::chrono::seconds(10)));
  EXPECT_EQ(test::errorText(browser().Tab(ctx(), id)), "tab not found: " + id);
  // The test still holds its pointer, so the object outlives the page and must itself report that
  // the tab is gone.
  EXPECT_FALSE(tab->Live());
  auto evaluated = mcp::eval(ctx(), *tab, "1");
  ASSERT_FALSE(evaluated);
  EXPECT_TRUE(is<browser::TabClosed>(evaluated.error()));
}

TEST_F(RegistryTest, OpenTabRefusesBadAddressesAndLeavesNoTabWhenLoadingFails) {
  auto before = roster().size();
  auto ftp = browser().OpenTab(ctx(), "ftp://127.0.0.1/file");
  EXPECT_EQ(test::errorText(ftp), "URL scheme ftp is not allowed: only http and https URLs are supported");

  auto closed = HeldPort::Refusing().value();
  auto dead = closed.URL("/");
  auto failed = browser().OpenTab(ctx(), dead);
  ASSERT_FALSE(failed);
  // Only the start is compared, since the net error code that follows can vary.
  EXPECT_TRUE(failed.error().Message().starts_with("navigating to " + dead + ": navigation failed: net::ERR_"))
      << failed.error().Message();
  // Closing is asynchronous in the browser.
  EXPECT_TRUE(waitUntil([&] { return roster().size() == before; }, std::chrono::seconds(10)));
}

// A server that answers only after the step's deadline: the load is the
// point of open, so it fails then and says so; the page may still come, so
// the new tab stays listed and, once its page is there, takes actions.
TEST_F(RegistryTest, AnOpenOutOfTimeSaysSoAndLeavesItsTabListedForWhenThePageComes) {
  auto answer = std::make_shared<std::promise<void>>();
  // share() makes the future copyable, so the handler can be copied with it. The handler is
  // released by set_value, by the promise being destroyed if the test returns early, or after 30
  // seconds at the latest.
  server().AddRoute("/slow.html", [held = answer->get_future().share()](const HTTPRequest&) {
    (void)held.wait_for(std::chrono::seconds(30));
    return HTTPResponse{.contentType = "text/html", .body = "<!doctype html><title>Slow</title><p>At last</p>"};
  });
  // The two-second deadline applies to step alone; later calls use ctx() and are not cut short by
  // it.
  auto [step, cancel] = withTimeout(ctx(), std::chrono::seconds(2));
  auto late = browser().OpenTab(step, url("/slow.html"));
  ASSERT_FALSE(late);
  EXPECT_TRUE(is<DeadlineExceeded>(late.error())) << late.error().Message();
  const auto tabs = roster();
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_TRUE(tabs.front().attached);
  EXPECT_EQ(late.error().Message(), "navigating to " + url("/slow.html") +
                                        ": the page did not finish loading within the step timeout; it stays open in "
                                        "tab " + tabs.front().prefix);
  // Released only after the timeout and its message are checked, so the page cannot arrive early
  // and change the outcome.
  answer->set_value();
  auto tab = browser().Tab(ctx(), tabs.front().prefix);
  ASSERT_TRUE(tab) << tab.error().Message();
  EXPECT_TRUE(waitUntil(
      [&] {
        auto title = mcp::eval(ctx(), **tab, "document.title");
        // A failed evaluation counts as not yet, so polling continues while the page is still
        // loading.
        return title && title->desc == "Slow";
      },
      std::chrono::seconds(10)));
}

TEST_F(RegistryTest, ConcurrentFirstUsesShareOneTabAndCloseTabAttachesFirst) {
  auto opened = open("/tabwright/page.html");
  ASSERT_TRUE(opened);
  auto id = opened->ID();
  opened.reset();
  // A fresh connection: the tab exists in the browser but is not attached.
  ASSERT_TRUE(browser().Close());
  ASSERT_TRUE(browser().Connect(ctx()));
  auto entry = [&] {
    auto tabs = roster();
    auto found = std::ranges::find_if(tabs, [&](const auto& t) { return t.prefix == id; });
    // Returns a copy, because the list it was found in ends with this call.
    return found == tabs.end() ? std::optional<browser::TabInfo>() : *found;
  };
  ASSERT_TRUE(entry());
  EXPECT_FALSE(entry()->attached);

  // Sized before the threads start, so each writes its own slot and the vector never reallocates;
  // no lock is needed.
  std::vector<TabPtr> found(4);
  {
    // The jthreads join when this scope ends, so every slot is written before the comparison
    // below.
    std::vector<std::jthread> users;
    for (auto& slot : found) {
      users.emplace_back([&] {
        auto tab = browser().Tab(ctx(), id);
        EXPECT_TRUE(tab) << tab.error().Message();
        if (tab) slot = *tab;
      });
    }
  }
  for (const auto& tab : found) EXPECT_EQ(tab.get(), found.front().get());
  EXPECT_TRUE(entry()->attached);
  found.clear();

  // Reconnecting again leaves the tab unattached, so CloseTab starts from an id alone.
  ASSERT_TRUE(browser().Close());
  ASSERT_TRUE(browser().Connect(ctx()));
  auto closed = browser().CloseTab(ctx(), id);
  EXPECT_TRUE(closed) << closed.error().Message();
  EXPECT_TRUE(waitUntil([&] { return !listed(id); }, std::chrono::seconds(10)));
}

TEST_F(RegistryTest, TabLimitCountsAttachedTabs) {
  browser().WithMaxTabs(1);
  // The returned handle is dropped at once, yet the tab still counts as attached, which brings the
  // total to the limit of 1.
  ASSERT_TRUE(open("/tabwright/page.html"));
  auto refused = browser().OpenTab(ctx(), url("/tabwright/second.html"));
  EXPECT_EQ(test::errorText(refused),
            "tab limit reached: 1 tabs attached (max 1); close a tab before opening another");
}

}  // namespace
}  // namespace ovrin::test
