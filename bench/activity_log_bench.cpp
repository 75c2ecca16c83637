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
using bench::or_exit;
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

SignedIn sign_in(std::string_view email) {
  auto service = or_exit(test::AccountService::start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE), "starting the account service");
  auto client = std::make_unique<api::Client>(service->base_url());
  client->SetToken(or_exit(service->sign_in(email), "signing in"));
  return {std::move(service), std::move(client)};
}

std::shared_ptr<app::ActivityLogger> start_logger(api::Client& client, std::unique_ptr<api::LogSpool> spool) {
  return std::make_shared<app::ActivityLogger>(
      app::ActivityLogger::Options{.client = &client, .spool = std::move(spool), .emit = {}, .version = "bench"});
}

// Every entry the service holds. Read from its database: GET /logs answers
// only a page of the newest.
std::size_t stored_entries(const test::AccountService& service) {
  auto db = or_exit(storage::Database::open(service.database()), "opening the service's database");
  auto counted = or_exit(db.prepare("SELECT count(*) FROM log_entries"), "counting entries");
  or_exit(counted.step(), "counting entries");
  return static_cast<std::size_t>(counted.int64_at(0));
}

std::size_t spooled(api::LogSpool& spool) { return or_exit(spool.size(), "reading the spool"); }

api::LogEntryInput numbered_entry(std::size_t n) {
  api::LogEntryInput entry;
  entry.ts = std::chrono::system_clock::now();
  entry.version = "bench";
  entry.action_name = "eval";
  entry.target = fmt::format("entry {}", n);
  entry.url = "http://127.0.0.1/tabwright/page.html";
  entry.data = "bench-tab";
  entry.reason = "bench";
  return entry;
}

void measure_call_latency(const test::TempDir& dir) {
  auto rig = bench::start_rig(15min);
  const auto& ctx = rig.ctx();
  auto tab = or_exit(rig.browser->OpenTab(ctx, rig.fixtures.url("/tabwright/page.html")), "opening a tab").first;
  auto account = sign_in("latency@example.com");
  auto logger =
      start_logger(*account.client, or_exit(api::LogSpool::open(dir.path() / "latency-spool.sqlite"), "opening a spool"));
  auto plain = mcp::NewServer(rig.browser, rig.settings);
  auto logged = mcp::NewServer(rig.browser, rig.settings, {mcp::WithLogger(logger)});
  auto arguments = boost::json::parse(fmt::format(
      R"({{"tabs":[{{"tab":"{}","output":"none","actions":[{{"reason":"bench","action":"eval","js":"1"}}]}}]}})", tab->ID()));
  auto timed_call = [&](mcp::Server& server) {
    return bench::elapsed_us([&] {
      auto result = server.handleToolCall(ctx, arguments);
      if (result.is_error) std::fprintf(stderr, "call failed: %s\n", result.content.front().text.c_str());
    });
  };

  // Each setting goes first on every other turn, so the uploads running
  // beside a logged call overlap calls of both settings alike.
  std::vector<double> without, with;
  for (int turn = 0; turn < kWarmUp + kCalls; ++turn) {
    double plain_us = 0, logged_us = 0;
    if (turn % 2 == 0) {
      plain_us = timed_call(*plain);
      logged_us = timed_call(*logged);
    } else {
      logged_us = timed_call(*logged);
      plain_us = timed_call(*plain);
    }
    if (turn < kWarmUp) continue;
    without.push_back(plain_us);
    with.push_back(logged_us);
  }
  fmt::print("tool call (eval 1 on a tab), {} calls each, taking turns:\n", kCalls);
  fmt::print("  without logger: median {:.0f} us, p90 {:.0f} us\n", median(without), percentile(without, 0.9));
  fmt::print("  with logger:    median {:.0f} us, p90 {:.0f} us\n", median(with), percentile(with, 0.9));
  fmt::print("  difference:     median {:+.0f} us ({:+.1f}%), p90 {:+.0f} us\n", median(with) - median(without),
             100 * (median(with) - median(without)) / median(without), percentile(with, 0.9) - percentile(without, 0.9));

  const std::size_t logged_calls = kWarmUp + kCalls;
  test::wait_until([&] { return stored_entries(*account.service) >= logged_calls; }, 60s);
  fmt::print("  entries at the service: {} of {}\n", stored_entries(*account.service), logged_calls);
  (void)rig.browser->Close();
}

void measure_drain(const test::TempDir& dir) {
  auto account = sign_in("drain@example.com");
  const auto file = dir.path() / "drain-spool.sqlite";
  auto spool = or_exit(api::LogSpool::open(file), "opening a spool");
  const double fill_us = bench::elapsed_us([&] {
    for (std::size_t n = 1; n <= kSpooled; ++n) or_exit(spool->push(numbered_entry(n)), "spooling an entry");
  });
  fmt::print("spool filled with {} entries in {:.1f} s ({:.0f} us per entry)\n", kSpooled, fill_us / 1e6,
             fill_us / static_cast<double>(kSpooled));

  // A second connection to watch the spool the logger owns.
  auto watch = or_exit(api::LogSpool::open(file), "opening the spool again");
  const auto start = Clock::now();
  auto logger = start_logger(*account.client, std::move(spool));
  const bool drained = test::wait_until([&] { return spooled(*watch) == 0; }, kDrainBudget);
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
  auto logs = or_exit(account.client->GetLogs(Context::background()), "reading the log");
  fmt::print("  entries at the service: {}; GET /logs newest: \"{}\"\n", stored_entries(*account.service),
             logs.entries.empty() ? "" : logs.entries.front().target);
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto dir = or_exit(test::TempDir::create("ovrin-activity-bench"), "making a folder");
  measure_call_latency(dir);
  measure_drain(dir);
  return 0;
}
