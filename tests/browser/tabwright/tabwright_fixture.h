#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "support/chromium_fixture.h"
#include "support/fixture_server.h"
#include "tabwright/browser/browser.h"
#include "tabwright/config/config_store.h"

namespace ovrin::test {

// A headless Chromium, the fixture server and a program Browser connected
// to it the way the program finds the user's browser: through the profile's
// DevToolsActivePort. Every step runs under ctx(), which is bounded.
class TabwrightTest : public ChromiumTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string url(std::string_view path) const { return server_->url(path); }
  FixtureServer& server() { return *server_; }
  browser::Browser& browser() { return *browser_; }
  const std::shared_ptr<browser::Browser>& browser_ptr() { return browser_; }
  const std::shared_ptr<config::ConfigStore>& settings() { return settings_; }
  const Context& ctx() const { return test_ctx_.ctx; }

  // A new tab on a fixture page, loaded and registered.
  browser::TabPtr open(std::string_view path);
  // A browser handle of the test's own on the same Chromium, unconnected.
  std::shared_ptr<browser::Browser> another_browser();
  // The value of js on the tab as text; a failure fails the test.
  std::string eval(const browser::TabPtr& tab, std::string_view js);
  // The tab's default snapshot; a failure fails the test.
  std::string snapshot(const browser::TabPtr& tab);

 private:
  CancelableContext test_ctx_ = with_timeout(Context::background(), std::chrono::minutes(2));
  std::optional<FixtureServer> server_;
  std::shared_ptr<config::ConfigStore> settings_ = std::make_shared<config::ConfigStore>();
  std::shared_ptr<browser::Browser> browser_;
};

}  // namespace ovrin::test
