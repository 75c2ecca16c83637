/*
 * Provides a transport that records, and can hold back, what a client sends, and a fixture with a
 * server and a connected DevTools client for each test. Messages pass through the recorder to the
 * inner transport until it is stalled; from then on their completions wait in held_ until close
 * fails them. SetUp goes from browser to server to client, and TearDown undoes this in reverse.
 */
#include "browser/devtools/devtools_fixture.h"

#include <fmt/format.h>

#include "devtools/websocket_transport.h"

namespace ovrin::test {

void RecordingTransport::send(std::string message, SendDone done) {
  {
    std::lock_guard lock(mu_);
    // Recorded before the stall is looked at, so a held message counts as sent too. This is a
    // copy, because the original is moved on below.
    sent_.push_back(message);
    if (stalled_) {
      // The message itself goes no further; its completion alone is kept, for close to call.
      held_.push_back(std::move(done));
      return;
    }
  }
  inner_->send(std::move(message), std::move(done));
}

Status RecordingTransport::close() {
  closed_ = true;
  std::vector<SendDone> held;
  {
    std::lock_guard lock(mu_);
    // Taken out under the lock and called after it is released: a completion that came back into
    // send or sent would otherwise block on mu_.
    held.swap(held_);
  }
  for (auto& done : held) done(fail(Error::of<devtools::TransportError>("closed while sending")));
  return inner_->close();
}

std::vector<std::string> RecordingTransport::sent() const {
  std::lock_guard lock(mu_);
  return sent_;
}

void DevtoolsTest::SetUp() {
  ChromiumTest::SetUp();
  // A failed ASSERT in the base SetUp does not stop this function by itself.
  if (HasFatalFailure()) return;
  auto server = FixtureServer::start();
  ASSERT_TRUE(server) << server.error().message();
  server_.emplace(std::move(*server));
  browser_ = connect(dial());
}

void DevtoolsTest::TearDown() {
  // The client goes first, while the server and the browser it talks to are still up.
  browser_.reset();
  if (server_) server_->stop();
  test_ctx_.cancel();
  ChromiumTest::TearDown();
}

std::string DevtoolsTest::ws_url() {
  return fmt::format("ws://127.0.0.1:{}{}", chromium().port(), chromium().browser_ws_path());
}

std::unique_ptr<devtools::Transport> DevtoolsTest::dial(devtools::WebSocketOptions options) {
  auto transport = devtools::WebSocketTransport::Dial(ctx(), ws_url(), std::move(options));
  EXPECT_TRUE(transport) << transport.error().message();
  return transport ? std::move(*transport) : nullptr;
}

std::unique_ptr<devtools::Browser> DevtoolsTest::connect(std::unique_ptr<devtools::Transport> transport,
                                                         devtools::BrowserOptions options) {
  // Lets connect(dial()) pass on a failed dial, which dial has already reported.
  if (!transport) return nullptr;
  auto browser = devtools::Browser::Connect(ctx(), std::move(transport), options);
  EXPECT_TRUE(browser) << browser.error().message();
  return browser ? std::move(*browser) : nullptr;
}

devtools::Page DevtoolsTest::open(std::string_view path) {
  auto page = browser_->CreatePage(ctx(), url(path));
  if (!page) throw std::runtime_error("opening " + std::string(path) + ": " + page.error().message());
  auto bound = page->WithContext(ctx());
  if (auto loaded = bound.WaitLoad(); !loaded) throw std::runtime_error("loading: " + loaded.error().message());
  return bound;
}

}  // namespace ovrin::test
