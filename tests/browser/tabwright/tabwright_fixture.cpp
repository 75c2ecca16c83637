/*
 * Gives each browser test a page server and a Browser handle connected through the profile
 * directory in its settings, and takes them down again in TearDown. The helpers report a failed
 * step as a test failure and return null or empty text, so a caller checks a tab before using it.
 */
#include "browser/tabwright/tabwright_fixture.h"

namespace ovrin::test {

void TabwrightTest::SetUp() {
  ChromiumTest::SetUp();
  // An ASSERT in the base's SetUp returns only from that function, so its failure has to be picked
  // up here.
  if (HasFatalFailure()) return;
  auto server = FixtureServer::start();
  ASSERT_TRUE(server) << server.error().message();
  server_.emplace(std::move(*server));
  settings_->update([&](config::Config& config) { config.ChromeDataDir = chromium().profile_dir().string(); });
  browser_ = another_browser();
  auto connected = browser_->Connect(ctx());
  ASSERT_TRUE(connected) << connected.error().message();
}

void TabwrightTest::TearDown() {
  // SetUp may have stopped halfway, so the browser and the server may each be absent.
  if (browser_) {
    EXPECT_TRUE(browser_->Close());
  }
  browser_.reset();
  if (server_) server_->stop();
  test_ctx_.cancel();
  ChromiumTest::TearDown();
}

browser::TabPtr TabwrightTest::open(std::string_view path) {
  auto opened = browser_->OpenTab(ctx(), url(path));
  EXPECT_TRUE(opened) << opened.error().message();
  return opened ? opened->first : nullptr;
}

std::shared_ptr<browser::Browser> TabwrightTest::another_browser() {
  return std::make_shared<browser::Browser>(settings_);
}

std::string TabwrightTest::eval(const browser::TabPtr& tab, std::string_view js) {
  auto value = tab->Eval(ctx(), js);
  EXPECT_TRUE(value) << js << ": " << value.error().message();
  return value ? value->Desc : "";
}

std::string TabwrightTest::snapshot(const browser::TabPtr& tab) {
  auto text = tab->Snapshot(ctx(), snapshot::SnapshotDefault, {});
  EXPECT_TRUE(text) << text.error().message();
  return text.value_or("");
}

}  // namespace ovrin::test
