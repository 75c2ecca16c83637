#pragma once

// What the browser benchmarks stand on: a headless Chromium, the fixture
// server, a program Browser connected to it as the program connects, and a
// bare protocol connection of its own to the same Chromium for the floor.
#include <memory>

#include <fmt/format.h>

#include "bench_support.h"
#include "devtools/browser.h"
#include "devtools/websocket_transport.h"
#include "support/chromium_fixture.h"
#include "support/fixture_server.h"
#include "tabwright/browser/browser.h"
#include "tabwright/policy/policy_yaml.h"

namespace ovrin::bench {

struct BrowserRig {
  test::Chromium chromium;
  test::FixtureServer fixtures;
  std::shared_ptr<config::ConfigStore> settings;
  std::shared_ptr<browser::Browser> browser;
  std::shared_ptr<devtools::Browser> raw;
  CancelableContext run;  // bounds the whole benchmark

  const Context& Ctx() const { return run.ctx; }
};

inline BrowserRig startRig(Clock::duration budget, int maxWorkers = 5) {
  auto chromium = orExit(test::Chromium::Start(), "starting chromium");
  auto fixtures = orExit(test::FixtureServer::Start(), "serving fixtures");
  auto settings = std::make_shared<config::ConfigStore>();
  settings->Update([&](config::Config& c) {
    c.chromeDataDir = chromium.ProfileDir().string();
    c.maxWorkers = maxWorkers;
  });
  auto run = withTimeout(Context::Background(), budget);
  auto browser = std::make_shared<browser::Browser>(settings);
  orExit(browser->Connect(run.ctx), "connecting");
  auto url = fmt::format("ws://127.0.0.1:{}{}", chromium.Port(), chromium.BrowserWSPath());
  auto transport = orExit(devtools::WebSocketTransport::Dial(run.ctx, url), "dialing");
  auto raw = orExit(devtools::Browser::Connect(run.ctx, std::move(transport)), "connecting bare");
  return BrowserRig{std::move(chromium), std::move(fixtures), std::move(settings), std::move(browser), std::move(raw),
                    std::move(run)};
}

// A validated policy from its YAML text, as the program holds one.
inline policy::PolicyPtr policyOf(std::string_view yaml) {
  auto policy = orExit(policy::parsePolicy(yaml, "reading policy"), "parsing the policy");
  orExit(policy.Validate(), "validating the policy");
  return std::make_shared<const policy::Policy>(std::move(policy));
}

// Serves /bench/images?RUN: a page of count one-pixel images, each fetched
// afresh (a new RUN, new URLs; never cached).
inline void serveImagesPage(test::FixtureServer& fixtures, int count) {
  fixtures.AddRoute("/bench/images", [count](const test::HTTPRequest& request) {
    auto run = request.target.substr(request.target.find('?') + 1);
    std::string html = "<!doctype html><title>Images</title>";
    for (int i = 0; i < count; ++i) html += fmt::format("<img src=\"/bench/img?run={}&n={}\" width=1 height=1>", run, i);
    return test::HTTPResponse{.status = 200, .contentType = "text/html", .body = html};
  });
  fixtures.AddRoute("/bench/img", [](const test::HTTPRequest&) {
    return test::HTTPResponse{.status = 200, .contentType = "image/gif", .body = "GIF89a",
                              .headers = {{"Cache-Control", "no-store"}}};
  });
}

// The id on the snapshot line that holds part.
inline std::string idOnLine(const std::string& text, std::string_view part) {
  auto at = text.find(part);
  auto line = text.rfind('\n', at);
  auto open = text.find('[', line == std::string::npos ? 0 : line);
  return text.substr(open + 1, text.find(']', open) - open - 1);
}

}  // namespace ovrin::bench
