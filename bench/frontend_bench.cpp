// The front end's weight: time from launch to the dashboard painted in
// headless Chromium, the bundle's size (gzip), and the program's resident
// memory while it serves the open dashboard. Signs a fresh home in at the
// real account service and finishes its setup, so the dashboard is the first
// screen, then leaves the measuring to frontend/paint.mjs (Playwright).
// Needs port 16767 free and `npm ci` run in tests/e2e/frontend.
#include <cstdio>

#include <fmt/format.h>

#include "bench_support.h"
#include "platform/files.h"
#include "platform/process.h"
#include "signed_in.h"
#include "support/account_service.h"
#include "support/ovrin_process.h"
#include "support/temp_dir.h"

namespace ovrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRuns = 10;

// A home whose user is signed in and has finished the setup.
void prepareHome(const fs::path& home, test::AccountService& accounts) {
  auto program = bench::signedInProgram(home, accounts);
  bench::callOrExit(program, "MarkSetupCompleted", "[true]");
  (void)program.Terminate(20s);
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto accounts = bench::orExit(test::AccountService::Start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE), "starting the account service");
  auto dir = bench::orExit(test::TempDir::Create("ovrin-frontend-bench"), "making a folder");
  const auto home = dir.Path() / "home";
  prepareHome(home, *accounts);

  const auto log = dir.Path() / "paint.log";
  auto painter = bench::orExit(platform::Process::Start({OVRIN_NODE,
                                                          {OVRIN_BENCH_DIR "/frontend/paint.mjs", OVRIN_EXECUTABLE,
                                                           home.string(), test::OvrinProcess::UserHome(home).string(),
                                                           accounts->BaseURL(), std::to_string(kRuns)},
                                                          {},
                                                          log}),
                                "starting the painter");
  const auto status = painter.WaitExit(600s);
  fmt::print("{}", platform::readFile(log).value_or(""));
  return status == 0 ? 0 : 1;
}
