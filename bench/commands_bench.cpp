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
};

// The group of one action on the tab, its output as given.
std::string group(std::string_view tab, std::string_view output, std::string_view action) {
  return fmt::format(R"({{"tabs":[{{"tab":"{}","output":"{}","actions":[{{"reason":"bench",{}}}]}}]}})", tab, output,
                     action);
}

void print_counts(const CallKind& kind, const std::vector<test::RelayedCommand>& commands) {
  std::map<std::string, int> by_method;
  for (const auto& command : commands) ++by_method[command.method];
  fmt::print("{}: {} commands\n", kind.name, commands.size());
  for (const auto& [method, count] : by_method) fmt::print("  {:>3}  {}\n", count, method);
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::start_rig(10min);
  const auto& ctx = rig.ctx();
  auto relay = bench::or_exit(
      test::DevtoolsRelay::start(fmt::format("ws://127.0.0.1:{}{}", rig.chromium.port(), rig.chromium.browser_ws_path())),
      "starting the relay");
  auto relayed = std::make_shared<browser::Browser>(rig.settings);
  relayed->WithURL(relay->ws_url());
  bench::or_exit(relayed->Connect(ctx), "connecting through the relay");

  auto tab = bench::or_exit(relayed->OpenTab(ctx, rig.fixtures.url("/actions/links.html")), "opening").first;
  auto links = bench::or_exit(tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "reading the page");
  auto button = bench::id_on_line(links, R"(button "Again")");
  auto form_tab = bench::or_exit(relayed->OpenTab(ctx, rig.fixtures.url("/actions/form.html")), "opening").first;
  auto form = bench::or_exit(form_tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "reading the form");
  auto name = bench::id_on_line(form, R"(textbox "Name")");
  auto server = mcp::NewServer(relayed, rig.settings);

  const auto click = fmt::format(R"("action":"click","id":"{}")", button);
  const std::vector<CallKind> kinds = {
      {"click, no output", group(tab->ID(), "none", click)},
      {"click, snapshot output", group(tab->ID(), "snapshot", click)},
      {"type, no output", group(form_tab->ID(), "none", fmt::format(R"("action":"type","id":"{}","text":"new")", name))},
      {"open, no output",
       group(tab->ID(), "none", fmt::format(R"("action":"open","url":"{}")", rig.fixtures.url("/actions/links.html")))},
      {"snapshot alone", fmt::format(R"({{"tabs":[{{"tab":"{}","output":"snapshot"}}]}})", tab->ID())},
  };
  for (const auto& kind : kinds) {
    auto arguments = boost::json::parse(kind.arguments);
    auto warm = server->handleToolCall(ctx, arguments);
    if (warm.is_error) std::fprintf(stderr, "%s failed: %s\n", kind.name.c_str(), warm.content.front().text.c_str());
    std::this_thread::sleep_for(kPause);
    const auto first = relay->commands().size();
    auto counted = server->handleToolCall(ctx, arguments);
    if (counted.is_error) std::fprintf(stderr, "%s failed: %s\n", kind.name.c_str(), counted.content.front().text.c_str());
    print_counts(kind, relay->commands(first));
  }
  (void)relayed->Close();
  (void)rig.browser->Close();
  return 0;
}
