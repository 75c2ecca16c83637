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

  const Context& ctx() const { return run.ctx; }
};

inline BrowserRig start_rig(Clock::duration budget, int max_workers = 5) {
  auto chromium = or_exit(test::Chromium::start(), "starting chromium");
  auto fixtures = or_exit(test::FixtureServer::start(), "serving fixtures");
  auto settings = std::make_shared<config::ConfigStore>();
  settings->update([&](config::Config& c) {
    c.ChromeDataDir = chromium.profile_dir().string();
    c.MaxWorkers = max_workers;
  });
  auto run = with_timeout(Context::background(), budget);
  auto browser = std::make_shared<browser::Browser>(settings);
  or_exit(browser->Connect(run.ctx), "connecting");
  auto url = fmt::format("ws://127.0.0.1:{}{}", chromium.port(), chromium.browser_ws_path());
  auto transport = or_exit(devtools::WebSocketTransport::Dial(run.ctx, url), "dialing");
  auto raw = or_exit(devtools::Browser::Connect(run.ctx, std::move(transport)), "connecting bare");
  return BrowserRig{std::move(chromium), std::move(fixtures), std::move(settings), std::move(browser), std::move(raw),
                    std::move(run)};
}

// A validated policy from its YAML text, as the program holds one.
inline policy::PolicyPtr policy_of(std::string_view yaml) {
  auto policy = or_exit(policy::parsePolicy(yaml, "reading policy"), "parsing the policy");
  or_exit(policy.Validate(), "validating the policy");
  return std::make_shared<const policy::Policy>(std::move(policy));
}

// Serves /bench/images?RUN: a page of count one-pixel images, each fetched
// afresh (a new RUN, new URLs; never cached).
inline void serve_images_page(test::FixtureServer& fixtures, int count) {
  fixtures.add_route("/bench/images", [count](const test::HttpRequest& request) {
    auto run = request.target.substr(request.target.find('?') + 1);
    std::string html = "<!doctype html><title>Images</title>";
    for (int i = 0; i < count; ++i) html += fmt::format("<img src=\"/bench/img?run={}&n={}\" width=1 height=1>", run, i);
    return test::HttpResponse{.status = 200, .content_type = "text/html", .body = html};
  });
  fixtures.add_route("/bench/img", [](const test::HttpRequest&) {
    return test::HttpResponse{.status = 200, .content_type = "image/gif", .body = "GIF89a",
                              .headers = {{"Cache-Control", "no-store"}}};
  });
}

// The id on the snapshot line that holds part.
inline std::string id_on_line(const std::string& text, std::string_view part) {
  auto at = text.find(part);
  auto line = text.rfind('\n', at);
  auto open = text.find('[', line == std::string::npos ? 0 : line);
  return text.substr(open + 1, text.find(']', open) - open - 1);
}

}  // namespace ovrin::bench
