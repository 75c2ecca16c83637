/*
 * Gives browser tests their surroundings: one Chromium kept from test to test, with a server, a
 * context and a connection made anew for each. The base set-up starts the browser when none runs,
 * then the server; the derived set-ups call it first and connect a DevTools client or the
 * program's Browser on top. Tear-down runs the other way: the derived class drops its connection,
 * then the base stops the server, cancels the test's context and tidies the browser over a
 * separate connection. If tidying fails the browser is dropped, and the next set-up starts
 * another.
 */
#include "browser/browser_fixture.h"

#include <iostream>
#include <stdexcept>

#include <fmt/format.h>

#include "browser/devtools_relay.h"
#include "devtools/json_fields.h"
#include "devtools/page_navigation.h"
#include "support/wait.h"
#include "tabwright/mcp/verbs/page_verbs.h"

namespace ovrin::test {

namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

// The suite's browser: one per test process, which runs one suite.
std::optional<Chromium>& sharedChromium() {
  static std::optional<Chromium> chromium;
  return chromium;
}

// A failed call gives an empty list. The wait that ends tidy compares against a list of exactly
// one page, so there a failed listing counts as not done yet and is tried again.
std::vector<std::string> pageTargets(devtools::Browser& browser, const Context& ctx) {
  std::vector<std::string> pages;
  auto targets = browser.Call(ctx, "Target.getTargets");
  if (!targets) return pages;
  for (const auto& info : devtools::field(*targets, "targetInfos").as_array()) {
    if (devtools::stringField(info, "type") == "page") pages.push_back(devtools::stringField(info, "targetId"));
  }
  return pages;
}

// Leaves the browser as the next test expects it: one blank page, and
// nothing stored for the origins the server of the test that ended had.
Status tidy(const std::string& wsURL, int serverPort) {
  // Needs a context of its own: TearDown has canceled the test's by the time this runs.
  auto [ctx, cancel] = withTimeout(Context::Background(), 20s);
  auto browser = TRY(devtools::Browser::Connect(ctx, TRY(devtools::WebSocketTransport::Dial(ctx, wsURL))));
  // Listed before the blank page is made, so the keeper is not among the pages closed below.
  // Making it before they close leaves the browser with a page throughout.
  const auto left = pageTargets(*browser, ctx);
  auto blank = TRY(browser->Call(ctx, "Target.createTarget", {{"url", "about:blank"}}));
  const auto keeper = devtools::stringField(blank, "targetId");
  // The replies are ignored because the wait at the end decides whether the pages are gone.
  for (const auto& page : left) (void)browser->Call(ctx, "Target.closeTarget", {{"targetId", page}});
  // The storage of a profile is reached through one of its pages.
  auto keeperPage = TRY(browser->PageFromTarget(ctx, keeper));
  for (const auto* host : {"127.0.0.1", "localhost"}) {
    TRY(keeperPage.WithContext(ctx).Call(
        "Storage.clearDataForOrigin",
        {{"origin", fmt::format("http://{}:{}", host, serverPort)}, {"storageTypes", "all"}}));
  }
  // Closing is asynchronous; a page held by a dialog of its own stays.
  if (!waitUntil([&] { return pageTargets(*browser, ctx) == std::vector<std::string>{keeper}; }, 10s)) {
    return fail("pages of the test stay open");
  }
  return {};
}

}  // namespace

// Ends the browser with the suite. The emptied optional makes any later set-up start a new one.
void BrowserTest::TearDownTestSuite() { sharedChromium().reset(); }

void BrowserTest::SetUp() {
  auto& shared = sharedChromium();
  // A browser that ended during an earlier test still fills the optional, so it is cleared before
  // the new start.
  if (!shared || !shared->Running()) {
    shared.reset();
    auto started = Chromium::Start();
    // ASSERT returns from this function only, which is why the derived set-ups check
    // HasFatalFailure before they go on.
    ASSERT_TRUE(started) << started.error().Message();
    shared.emplace(std::move(*started));
  }
  auto server = FixtureServer::Start();
  ASSERT_TRUE(server) << server.error().Message();
  server_.emplace(std::move(*server));
}

void BrowserTest::TearDown() {
  auto& shared = sharedChromium();
  if (HasFailure() && shared) std::cerr << "--- chromium log ends:\n" << shared->LogTail() << "---\n";
  if (server_) server_->Stop();
  testCtx_.cancel();
  // Without a server the set-up ended early, and there is no port whose origins could be cleared.
  if (!shared || !server_) return;
  // A browser that has ended is not dialled; the failure made here leads to the same reset as a
  // failed tidy.
  auto tidied = shared->Running() ? tidy(wsURL(), server_->Port()) : Status(fail("chromium has ended"));
  if (!tidied) {
    std::cerr << "chromium starts afresh for the next test: " << tidied.error().Message() << "\n";
    shared.reset();
  }
}

Chromium& BrowserTest::chromium() { return *sharedChromium(); }

std::string BrowserTest::wsURL() {
  // Nothing separates port and path, so the path has to bring its leading slash.
  return fmt::format("ws://127.0.0.1:{}{}", chromium().Port(), chromium().BrowserWSPath());
}

void DevtoolsTest::SetUp() {
  BrowserTest::SetUp();
  if (HasFatalFailure()) return;
  browser_ = connect(dial());
}

void DevtoolsTest::TearDown() {
  // Dropped before the base tear-down cancels the context and closes the pages this handle worked
  // with.
  browser_.reset();
  BrowserTest::TearDown();
}

// EXPECT stands here because gtest's ASSERT needs a function returning void. A failure gives null,
// which connect passes on as null without reporting it twice.
std::unique_ptr<devtools::Transport> DevtoolsTest::dial(devtools::WebSocketOptions options) {
  auto transport = devtools::WebSocketTransport::Dial(ctx(), wsURL(), std::move(options));
  EXPECT_TRUE(transport) << transport.error().Message();
  return transport ? std::move(*transport) : nullptr;
}

std::unique_ptr<devtools::Browser> DevtoolsTest::connect(std::unique_ptr<devtools::Transport> transport,
                                                         devtools::BrowserOptions options) {
  if (!transport) return nullptr;
  auto browser = devtools::Browser::Connect(ctx(), std::move(transport), options);
  EXPECT_TRUE(browser) << browser.error().Message();
  return browser ? std::move(*browser) : nullptr;
}

// Throws instead of returning a failure, so a test can use the page unchecked; gtest turns the
// exception into a failure of that test.
devtools::Page DevtoolsTest::open(std::string_view path) {
  auto page = browser_->CreatePage(ctx(), url(path));
  if (!page) throw std::runtime_error("opening " + std::string(path) + ": " + page.error().Message());
  auto bound = page->WithContext(ctx());
  if (auto loaded = bound.Navigation().WaitLoad(); !loaded) throw std::runtime_error("loading: " + loaded.error().Message());
  return bound;
}

json::value DevtoolsTest::eval(const devtools::Page& page, std::string_view function) {
  auto value = page.Eval(function);
  EXPECT_TRUE(value) << function << ": " << value.error().Message();
  return value.value_or(json::value());
}

void TabwrightTest::SetUp() {
  BrowserTest::SetUp();
  if (HasFatalFailure()) return;
  // Set before Connect, which finds this Chromium through the profile directory in the settings.
  settings_->Update([&](config::Config& config) { config.chromeDataDir = chromium().ProfileDir().string(); });
  browser_ = anotherBrowser();
  auto connected = browser_->Connect(ctx());
  ASSERT_TRUE(connected) << connected.error().Message();
}

void TabwrightTest::TearDown() {
  // Null when set-up stopped early. A failed Close counts in HasFailure, so the base tear-down
  // then prints the browser's log as well.
  if (browser_) {
    EXPECT_TRUE(browser_->Close());
  }
  browser_.reset();
  BrowserTest::TearDown();
}

browser::TabPtr TabwrightTest::open(std::string_view path) {
  auto opened = browser_->OpenTab(ctx(), url(path));
  EXPECT_TRUE(opened) << opened.error().Message();
  return opened ? opened->first : nullptr;
}

std::shared_ptr<browser::Browser> TabwrightTest::anotherBrowser() {
  return std::make_shared<browser::Browser>(settings_);
}

std::shared_ptr<browser::Browser> TabwrightTest::relayedBrowser(const DevtoolsRelay& relay) {
  auto relayed = anotherBrowser();
  relayed->WithURL(relay.WSURL());
  auto connected = relayed->Connect(ctx());
  EXPECT_TRUE(connected) << connected.error().Message();
  return relayed;
}

std::unique_ptr<DevtoolsRelay> BrowserTest::startRelay() {
  auto started = DevtoolsRelay::Start(wsURL());
  EXPECT_TRUE(started) << started.error().Message();
  return started ? std::move(*started) : nullptr;
}

// Dials the relay's address itself, since dial() goes straight to the browser. An early return
// leaves the later fields empty. Unlike open, it does not wait for the page to load.
DevtoolsTest::RelayedPage DevtoolsTest::relayedPage(std::string_view path) {
  RelayedPage relayed;
  relayed.relay = startRelay();
  if (!relayed.relay) return relayed;
  auto transport = devtools::WebSocketTransport::Dial(ctx(), relayed.relay->WSURL());
  EXPECT_TRUE(transport) << transport.error().Message();
  if (!transport) return relayed;
  relayed.browser = connect(std::move(*transport));
  auto created = relayed.browser->CreatePage(ctx(), url(path));
  EXPECT_TRUE(created) << created.error().Message();
  if (created) relayed.page = created->WithContext(ctx());
  return relayed;
}

TabwrightTest::RelayedTab TabwrightTest::relayedTab(std::string_view path) {
  RelayedTab relayed;
  relayed.relay = startRelay();
  if (!relayed.relay) return relayed;
  relayed.browser = relayedBrowser(*relayed.relay);
  auto opened = relayed.browser->OpenTab(ctx(), url(path));
  EXPECT_TRUE(opened) << opened.error().Message();
  if (opened) relayed.tab = opened->first;
  return relayed;
}

std::string TabwrightTest::eval(const browser::TabPtr& tab, std::string_view js) {
  auto value = mcp::eval(ctx(), *tab, js);
  EXPECT_TRUE(value) << js << ": " << value.error().Message();
  return value ? value->desc : "";
}

std::string TabwrightTest::snapshot(const browser::TabPtr& tab, snapshot::SnapshotMode mode) {
  auto text = tab->Snapshot(ctx(), mode, {});
  EXPECT_TRUE(text) << text.error().Message();
  return text.value_or("");
}

}  // namespace ovrin::test
