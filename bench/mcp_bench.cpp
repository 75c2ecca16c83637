// Binding and rendering cost of tool calls: calls per second for typical and
// large calls, and bytes per second when rendering a large page output (a
// cost near one copy of the page is the goal).
#include <benchmark/benchmark.h>

#include <string>

#include "tabwright/mcp/bind.h"
#include "tabwright/mcp/render.h"

namespace {

using namespace ovrin::mcp;

// One call that works on an existing tab through element ids, with a browser action beside it, so
// both top-level lists get bound.
const std::string kTypicalCall = R"({"tabs": [{"tab": "abc1234", "output": "snapshot", "actions": [
  {"reason": "fill the email field", "action": "type", "id": "9c04e1d", "text": "jane@example.com"},
  {"reason": "choose the country", "action": "select", "id": "d7e02f3", "option": "United States"},
  {"reason": "dismiss the banner", "action": "click", "id": "a3f81c2"}]}],
  "browser": [{"reason": "find the tab", "action": "list"}]})";

std::string largeCall() {
  std::string call = R"({"tabs": [)";
  for (int g = 0; g < 20; ++g) {
    if (g) call += ",";
    call += R"({"tab": "new", "output": "markdown", "match": "price|total", "excludeAXScope": ["navigation", "banner"],
      "actions": [{"reason": "open the page", "action": "open", "url": "https://example.com/p/)" + std::to_string(g) + R"("},
                  {"reason": "scroll", "action": "scroll", "pixels": 1200},
                  {"reason": "wait", "action": "wait", "duration": "500ms"},
                  {"reason": "count", "action": "eval", "js": "document.links.length"}]})";
  }
  return call + "]}";
}

void binding(benchmark::State& state, const std::string& call) {
  for (auto _ : state) benchmark::DoNotOptimize(bindCall(call));
  // An item is a whole call, however many actions it holds, so the two binding rates compare calls
  // and not actions.
  state.SetItemsProcessed(state.iterations());
}

ToolResponse answerWithOutput(std::size_t bytes, int groups) {
  std::string line = "  [a3f81c2] link \"Pricing and plans for teams\" url=\"/pricing\"\n";
  // Grows by whole 62-byte lines, so it may end slightly above the size asked for: 4096 bytes take
  // 67 lines, 4154 bytes.
  std::string page;
  while (page.size() < bytes) page += line;
  ToolResponse answer;
  for (int g = 0; g < groups; ++g) {
    TabResponse group;
    group.tab = "abc1234";
    group.title = "Example";
    group.url = "https://example.com/";
    // Each group holds its own copy of the page, so the answer's size grows with groups times
    // bytes.
    group.output = page;
    ActionResponse click;
    click.action = "click";
    click.target = "button \"Save\"";
    group.results = {click};
    answer.tabs.push_back(std::move(group));
  }
  return answer;
}

void render(benchmark::State& state) {
  auto answer = answerWithOutput(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Argument-dependent lookup finds this render through the answer's type; the benchmark of the
    // same name hides the one from the using directive.
    auto text = render(answer, 0);
    // Counts what was really rendered, the text around the page included.
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The baseline for render with one group of the same size: a single string copy of the page.
void copyOnly(benchmark::State& state) {
  auto answer = answerWithOutput(static_cast<std::size_t>(state.range(0)), 1);
  for (auto _ : state) {
    std::string copy = answer.tabs[0].output;
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK_CAPTURE(binding, typical, kTypicalCall);
// The argument expression runs inside the registered function, ahead of the timed loop, so
// building the call isn't measured.
BENCHMARK_CAPTURE(binding, twenty_groups, largeCall());
// Pairs of page bytes and groups; the last makes 20 pages of 64 KiB, about 1.25 MiB in total.
BENCHMARK(render)->Args({4 << 10, 1})->Args({1 << 20, 1})->Args({64 << 10, 20});
BENCHMARK(copyOnly)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
