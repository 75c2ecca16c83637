#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "base/context.h"
#include "devtools/browser.h"
#include "devtools/websocket_transport.h"
#include "support/chromium_fixture.h"
#include "support/fixture_server.h"
#include "tabwright/browser/browser.h"
#include "tabwright/config/config_store.h"
#include "tabwright/snapshot/roles.h"

namespace ovrin::test {

class DevtoolsRelay;

// The one harness of the browser suites. The tests of a suite share one
// headless Chromium, started for the first of them and again after one that
// ended it; each test gets a fixture server of its own and a bounded context
// every step runs under, and leaves the browser with its pages closed and
// nothing stored for its server's origins. A browser that cannot be put back
// so is started afresh for the next test.
class BrowserTest : public ::testing::Test {
 public:
  static void TearDownTestSuite();

 protected:
  void SetUp() override;
  void TearDown() override;

  Chromium& chromium();
  std::string url(std::string_view path) const { return server_->URL(path); }
  FixtureServer& server() { return *server_; }
  const Context& ctx() const { return testCtx_.ctx; }
  // The browser's DevTools endpoint, as its DevToolsActivePort names it.
  std::string wsURL();
  // A relay of the test's own between it and the browser, or null (the
  // failure is the test's).
  std::unique_ptr<DevtoolsRelay> startRelay();

 private:
  CancelableContext testCtx_ = withTimeout(Context::Background(), std::chrono::minutes(2));
  std::optional<FixtureServer> server_;
};

// Drives the browser through the DevTools client, connected at set-up.
class DevtoolsTest : public BrowserTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  devtools::Browser& browser() { return *browser_; }
  // A new tab on a fixture page, loaded, bound to Ctx().
  devtools::Page open(std::string_view path);
  // Connects a browser handle of the test's own over transport.
  std::unique_ptr<devtools::Browser> connect(std::unique_ptr<devtools::Transport> transport,
                                             devtools::BrowserOptions options = {});
  std::unique_ptr<devtools::Transport> dial(devtools::WebSocketOptions options = {});
  // A relay of the test's own, a browser handle connected through it and a
  // page it opened on a fixture page, bound to Ctx(); the page is empty when
  // a step failed, which fails the test.
  struct RelayedPage {
    std::unique_ptr<DevtoolsRelay> relay;  // first: it outlives the browser
    std::unique_ptr<devtools::Browser> browser;
    std::optional<devtools::Page> page;
  };
  RelayedPage relayedPage(std::string_view path);
  // The value of a page function; a failure fails the test and gives null.
  static boost::json::value eval(const devtools::Page& page, std::string_view function);

 private:
  std::unique_ptr<devtools::Browser> browser_;
};

// Drives the browser through the program's Browser, connected the way the
// program finds the user's browser: through the profile's DevToolsActivePort.
class TabwrightTest : public BrowserTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  browser::Browser& browser() { return *browser_; }
  const std::shared_ptr<browser::Browser>& browserPtr() { return browser_; }
  const std::shared_ptr<config::ConfigStore>& settings() { return settings_; }

  // A new tab on a fixture page, loaded and registered.
  browser::TabPtr open(std::string_view path);
  // A browser handle of the test's own on the same Chromium, unconnected.
  std::shared_ptr<browser::Browser> anotherBrowser();
  // One of the test's own, connected through relay, which sees every command.
  std::shared_ptr<browser::Browser> relayedBrowser(const DevtoolsRelay& relay);
  // A relay of the test's own, a browser connected through it and a tab it
  // opened on a fixture page; the tab is null when a step failed, which
  // fails the test.
  struct RelayedTab {
    std::unique_ptr<DevtoolsRelay> relay;  // first: it outlives the browser
    std::shared_ptr<browser::Browser> browser;
    browser::TabPtr tab;
  };
  RelayedTab relayedTab(std::string_view path);
  // The value of js on the tab as text; a failure fails the test.
  std::string eval(const browser::TabPtr& tab, std::string_view js);
  // The tab's snapshot; a failure fails the test.
  std::string snapshot(const browser::TabPtr& tab, snapshot::SnapshotMode mode = snapshot::SnapshotDefault);

 private:
  std::shared_ptr<config::ConfigStore> settings_ = std::make_shared<config::ConfigStore>();
  std::shared_ptr<browser::Browser> browser_;
};

}  // namespace ovrin::test
