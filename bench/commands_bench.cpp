// The DevTools commands one tool call sends, by call kind and by method,
// counted through a relay between the program and Chromium: every command
// is a round trip to the browser, and a repeated one is work thrown away.
// Each call runs once to warm the tab, then is counted once, after a pause
// longer than a click's restyle window: the warm click restyled the button,
// and an agent's next call rarely comes that soon. Starts its own headless
// Chromium.
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "bench_support.h"
#include "browser/devtools_relay.h"
#include "browser_rig.h"
#include "tabwright/mcp/server.h"

namespace ovrin {
namespace {

using namespace std::chrono_literals;

constexpr auto kPause = 600ms;

struct CallKind {
  std::string name;
  std::string arguments;
  browser::TabPtr front = nullptr;  // brought in front first: until then each tab is behind the last one opened
};

// The group of one action on the tab, its output as given.
std::string group(std::string_view tab, std::string_view output, std::string_view action) {
  return fmt::format(R"({{"tabs":[{{"tab":"{}","output":"{}","actions":[{{"reason":"bench",{}}}]}}]}})", tab, output,
                     action);
}

void printCounts(const CallKind& kind, const std::vector<test::RelayedCommand>& commands) {
  std::map<std::string, int> byMethod;
  for (const auto& command : commands) ++byMethod[command.method];
  fmt::print("{}: {} commands\n", kind.name, commands.size());
  for (const auto& [method, count] : byMethod) fmt::print("  {:>3}  {}\n", count, method);
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::startRig(10min);
  const auto& ctx = rig.Ctx();
  auto relay = bench::orExit(
      test::DevtoolsRelay::Start(fmt::format("ws://127.0.0.1:{}{}", rig.chromium.Port(), rig.chromium.BrowserWSPath())),
      "starting the relay");
  auto relayed = std::make_shared<browser::Browser>(rig.settings);
  relayed->WithURL(relay->WSURL());
  bench::orExit(relayed->Connect(ctx), "connecting through the relay");

  auto tab = bench::orExit(relayed->OpenTab(ctx, rig.fixtures.URL("/actions/links.html")), "opening").first;
  auto links = bench::orExit(tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "reading the page");
  auto button = bench::idOnLine(links, R"(button "Again")");
  auto formTab = bench::orExit(relayed->OpenTab(ctx, rig.fixtures.URL("/actions/form.html")), "opening").first;
  auto form = bench::orExit(formTab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "reading the form");
  auto name = bench::idOnLine(form, R"(textbox "Name")");
  auto server = mcp::newServer(relayed, rig.settings);

  const auto click = fmt::format(R"("action":"click","id":"{}")", button);
  const std::vector<CallKind> kinds = {
      {"click, no output", group(tab->ID(), "none", click)},
      {"click, snapshot output", group(tab->ID(), "snapshot", click)},
      {"click in front, no output", group(tab->ID(), "none", click), tab},
      {"type, no output", group(formTab->ID(), "none", fmt::format(R"("action":"type","id":"{}","text":"new")", name))},
      {"open, no output",
       group(tab->ID(), "none", fmt::format(R"("action":"open","url":"{}")", rig.fixtures.URL("/actions/links.html")))},
      {"snapshot alone", fmt::format(R"({{"tabs":[{{"tab":"{}","output":"snapshot"}}]}})", tab->ID())},
  };
  for (const auto& kind : kinds) {
    if (kind.front) bench::orExit(kind.front->Activate(ctx), "bringing the tab in front");
    auto arguments = boost::json::parse(kind.arguments);
    auto warm = server->HandleToolCall(ctx, arguments);
    if (warm.isError) std::fprintf(stderr, "%s failed: %s\n", kind.name.c_str(), warm.content.front().text.c_str());
    std::this_thread::sleep_for(kPause);
    const auto first = relay->Commands().size();
    auto counted = server->HandleToolCall(ctx, arguments);
    if (counted.isError) std::fprintf(stderr, "%s failed: %s\n", kind.name.c_str(), counted.content.front().text.c_str());
    printCounts(kind, relay->Commands(first));
  }
  (void)relayed->Close();
  (void)rig.browser->Close();
  return 0;
}
