#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "devtools/browser.h"
#include "devtools/transport.h"
#include "support/chromium_fixture.h"
#include "devtools/websocket_transport.h"
#include "support/fixture_server.h"

namespace ovrin::test {

// Passes everything to the real transport, counting and keeping what is
// sent; can hold sends back as a stuck socket would.
class RecordingTransport : public devtools::Transport {
 public:
  explicit RecordingTransport(std::unique_ptr<devtools::Transport> inner) : inner_(std::move(inner)) {}

  void start(OnMessage on_message, OnOversized on_oversized, OnEnd on_end) override {
    inner_->start(std::move(on_message), std::move(on_oversized), std::move(on_end));
  }
  void send(std::string message, SendDone done) override;
  Status close() override;

  std::vector<std::string> sent() const;
  bool closed() const { return closed_; }
  // From now on, sends never finish until the transport closes.
  void stall() { stalled_ = true; }

 private:
  std::unique_ptr<devtools::Transport> inner_;
  mutable std::mutex mu_;
  std::vector<std::string> sent_;
  std::vector<SendDone> held_;
  std::atomic<bool> stalled_ = false;
  std::atomic<bool> closed_ = false;
};

// A headless Chromium, the fixture server and a devtools::Browser connected
// to it. Every test step runs under ctx(), which is bounded.
class DevtoolsTest : public ChromiumTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string ws_url();
  std::string url(std::string_view path) const { return server_->url(path); }
  FixtureServer& server() { return *server_; }
  devtools::Browser& browser() { return *browser_; }
  const Context& ctx() const { return test_ctx_.ctx; }
  // A new tab on the fixture page, loaded, bound to ctx().
  devtools::Page open(std::string_view path);
  // Connects a browser handle of the test's own over transport.
  std::unique_ptr<devtools::Browser> connect(std::unique_ptr<devtools::Transport> transport,
                                             devtools::BrowserOptions options = {});
  std::unique_ptr<devtools::Transport> dial(devtools::WebSocketOptions options = {});

 private:
  CancelableContext test_ctx_ = with_timeout(Context::background(), std::chrono::seconds(90));
  std::optional<FixtureServer> server_;
  std::unique_ptr<devtools::Browser> browser_;
};

}  // namespace ovrin::test
