// The activity log's cost:
//  - a tool call that runs one eval of 1 on a tab, with the activity logger
//    on and the account service reachable, against the same call without a
//    logger, the two taking turns (median and p90 of each, the difference);
//  - how fast the spool drains: 10,000 entries spooled while nothing drains
//    them, then a signed-in logger on that spool sends them one at a time
//    until it is empty and the service holds them all (entries per second).
// Starts its own headless Chromium, and the real account service
// (ovrin-account-service) on 127.0.0.1 with a fresh database for each part.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "api/client.h"
#include "api/log_spool.h"
#include "app/activity_logger.h"
#include "bench_support.h"
#include "browser_rig.h"
#include "storage/sqlite.h"
#include "support/account_service.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tabwright/mcp/server.h"

namespace ovrin {

using bench::median;
using bench::orExit;
using bench::percentile;
namespace {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

constexpr int kWarmUp = 20;
constexpr int kCalls = 300;
// LogSpool's default limit, so filling it drops none.
constexpr std::size_t kSpooled = api::LogSpool::kDefaultLimit;
constexpr auto kDrainBudget = 20min;

// A fresh run of the account service and a client signed in to it.
struct SignedIn {
  std::unique_ptr<test::AccountService> service;
  std::unique_ptr<api::Client> client;
};

SignedIn signIn(std::string_view email) {
  auto service = orExit(test::AccountService::Start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE), "starting the account service");
  auto client = std::make_unique<api::Client>(service->BaseURL());
  client->SetToken(orExit(service->SignIn(email), "signing in"));
  return {std::move(service), std::move(client)};
}

std::shared_ptr<app::ActivityLogger> startLogger(api::Client& client, std::unique_ptr<api::LogSpool> spool) {
  return std::make_shared<app::ActivityLogger>(
      app::ActivityLogger::Options{.client = &client, .spool = std::move(spool), .emit = {}, .version = "bench"});
}

// Every entry the service holds. Read from its database: GET /logs answers
// only a page of the newest.
std::size_t storedEntries(const test::AccountService& service) {
  auto db = orExit(storage::Database::Open(service.Database()), "opening the service's database");
  auto counted = orExit(db.Prepare("SELECT count(*) FROM log_entries"), "counting entries");
  orExit(counted.Step(), "counting entries");
  return static_cast<std::size_t>(counted.Int64At(0));
}

std::size_t spooled(api::LogSpool& spool) { return orExit(spool.Size(), "reading the spool"); }

api::LogEntryInput numberedEntry(std::size_t n) {
  api::LogEntryInput entry;
  entry.ts = std::chrono::system_clock::now();
  entry.version = "bench";
  entry.actionName = "eval";
  entry.target = fmt::format("entry {}", n);
  entry.url = "http://127.0.0.1/tabwright/page.html";
  entry.data = "bench-tab";
  entry.reason = "bench";
  return entry;
}

void measureCallLatency(const test::TempDir& dir) {
  auto rig = bench::startRig(15min);
  const auto& ctx = rig.Ctx();
  auto tab = orExit(rig.browser->OpenTab(ctx, rig.fixtures.URL("/tabwright/page.html")), "opening a tab").first;
  auto account = signIn("latency@example.com");
  auto logger =
      startLogger(*account.client, orExit(api::LogSpool::Open(dir.Path() / "latency-spool.sqlite"), "opening a spool"));
  auto plain = mcp::newServer(rig.browser, rig.settings);
  auto logged = mcp::newServer(rig.browser, rig.settings, {mcp::WithLogger(logger)});
  auto arguments = boost::json::parse(fmt::format(
      R"({{"tabs":[{{"tab":"{}","output":"none","actions":[{{"reason":"bench","action":"eval","js":"1"}}]}}]}})", tab->ID()));
  auto timedCall = [&](mcp::Server& server) {
    return bench::elapsedUs([&] {
      auto result = server.HandleToolCall(ctx, arguments);
      if (result.isError) std::fprintf(stderr, "call failed: %s\n", result.content.front().text.c_str());
    });
  };

  // Each setting goes first on every other turn, so the uploads running
  // beside a logged call overlap calls of both settings alike.
  std::vector<double> without, with;
  for (int turn = 0; turn < kWarmUp + kCalls; ++turn) {
    double plainUs = 0, loggedUs = 0;
    if (turn % 2 == 0) {
      plainUs = timedCall(*plain);
      loggedUs = timedCall(*logged);
    } else {
      loggedUs = timedCall(*logged);
      plainUs = timedCall(*plain);
    }
    if (turn < kWarmUp) continue;
    without.push_back(plainUs);
    with.push_back(loggedUs);
  }
  fmt::print("tool call (eval 1 on a tab), {} calls each, taking turns:\n", kCalls);
  fmt::print("  without logger: median {:.0f} us, p90 {:.0f} us\n", median(without), percentile(without, 0.9));
  fmt::print("  with logger:    median {:.0f} us, p90 {:.0f} us\n", median(with), percentile(with, 0.9));
  fmt::print("  difference:     median {:+.0f} us ({:+.1f}%), p90 {:+.0f} us\n", median(with) - median(without),
             100 * (median(with) - median(without)) / median(without), percentile(with, 0.9) - percentile(without, 0.9));

  const std::size_t loggedCalls = kWarmUp + kCalls;
  test::waitUntil([&] { return storedEntries(*account.service) >= loggedCalls; }, 60s);
  fmt::print("  entries at the service: {} of {}\n", storedEntries(*account.service), loggedCalls);
  (void)rig.browser->Close();
}

void measureDrain(const test::TempDir& dir) {
  auto account = signIn("drain@example.com");
  const auto file = dir.Path() / "drain-spool.sqlite";
  auto spool = orExit(api::LogSpool::Open(file), "opening a spool");
  const double fillUs = bench::elapsedUs([&] {
    for (std::size_t n = 1; n <= kSpooled; ++n) orExit(spool->Push(numberedEntry(n)), "spooling an entry");
  });
  fmt::print("spool filled with {} entries in {:.1f} s ({:.0f} us per entry)\n", kSpooled, fillUs / 1e6,
             fillUs / static_cast<double>(kSpooled));

  // A second connection to watch the spool the logger owns.
  auto watch = orExit(api::LogSpool::Open(file), "opening the spool again");
  const auto start = Clock::now();
  auto logger = startLogger(*account.client, std::move(spool));
  const bool drained = test::waitUntil([&] { return spooled(*watch) == 0; }, kDrainBudget);
  const Seconds took = Clock::now() - start;
  logger.reset();

  const std::size_t sent = kSpooled - spooled(*watch);
  if (!drained) {
    fmt::print("drain: not done after {:.0f} s: {} of {} sent ({:.0f} entries/s)\n", took.count(), sent, kSpooled,
               static_cast<double>(sent) / took.count());
  } else {
    fmt::print("drain: {} entries in {:.1f} s: {:.0f} entries/s ({:.2f} ms per entry)\n", kSpooled, took.count(),
               static_cast<double>(kSpooled) / took.count(), 1000 * took.count() / static_cast<double>(kSpooled));
  }
  // Sent in order, so the newest the service holds is the last spooled.
  auto logs = orExit(account.client->GetLogs(Context::Background()), "reading the log");
  fmt::print("  entries at the service: {}; GET /logs newest: \"{}\"\n", storedEntries(*account.service),
             logs.entries.empty() ? "" : logs.entries.front().target);
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto dir = orExit(test::TempDir::Create("ovrin-activity-bench"), "making a folder");
  measureCallLatency(dir);
  measureDrain(dir);
  return 0;
}
