#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/process.h"
#include "support/account_service.h"
#include "support/chromium_fixture.h"
#include "support/files.h"
#include "support/fixture_server.h"
#include "support/ovrin_process.h"
#include "support/temp_dir.h"

namespace ovrin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The front end as a person uses it, in a headless Chromium driven by
// Playwright, against the real program, the real account service and a
// second Chromium as the user's browser. Screenshots of every screen are
// kept in the build folder.
TEST(FrontEnd, APersonSignsInSetsUpConnectsWatchesTheAgentAndSignsOut) {
  auto usersBrowser = Chromium::Start();
  ASSERT_TRUE(usersBrowser) << usersBrowser.error().Message();
  auto pages = FixtureServer::Start();
  ASSERT_TRUE(pages) << pages.error().Message();
  auto accounts = AccountService::Start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE).value();
  auto dir = TempDir::Create("ovrin-frontend").value();
  const auto home = dir.Path() / "home";
  ASSERT_TRUE(platform::createDirs(home / "policy", fs::perms::owner_all));
  writeText(home / "config.yml", "chrome_data_dir: " + usersBrowser->ProfileDir().string() + "\n");
  writeText(home / "policy" / "no-waiting.yaml", "actions:\n  deny: [wait]\n");
  // Claude Code counts as present when its file is.
  const auto user = OvrinProcess::UserHome(home);
  ASSERT_TRUE(platform::createDirs(user, fs::perms::owner_all));
  writeText(user / ".claude.json", "{}");

  auto program = OvrinProcess::Start(OVRIN_EXECUTABLE, home, {"-headless"}, {{"OVRIN_API", accounts->BaseURL()}});
  ASSERT_TRUE(program) << program.error().Message();
  ASSERT_TRUE(program->Ready(30s)) << program->Log();
  const auto codeFile = dir.Path() / "code";
  std::jthread mailDrop([&] {
    if (auto code = accounts->CodeFor("ada@example.com", 240s)) (void)platform::writeFileAtomic(codeFile, *code, fs::perms::owner_read | fs::perms::owner_write);
  });

  const auto log = dir.Path() / "walkthrough.log";
  auto walkthrough = platform::Process::Start({OVRIN_NODE,
                                               {OVRIN_E2E_DIR "/frontend/walkthrough.mjs",
                                                std::string(program->UI()->at("url").as_string()), program->ToolURL(),
                                                home.string(),
                                                codeFile.string(), pages->URL("/tabwright/second.html"),
                                                OVRIN_ARTIFACTS_DIR "/frontend"},
                                               {},
                                               log});
  ASSERT_TRUE(walkthrough) << walkthrough.error().Message();
  EXPECT_EQ(walkthrough->WaitExit(300s), 0) << platform::readFile(log).value_or("") << program->Log();
  EXPECT_EQ(program->Terminate(20s), 0);
}

}  // namespace
}  // namespace ovrin::test
