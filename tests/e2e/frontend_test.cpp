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
  auto users_browser = Chromium::start();
  ASSERT_TRUE(users_browser) << users_browser.error().message();
  auto pages = FixtureServer::start();
  ASSERT_TRUE(pages) << pages.error().message();
  auto accounts = AccountService::start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE).value();
  auto dir = TempDir::create("ovrin-frontend").value();
  const auto home = dir.path() / "home";
  ASSERT_TRUE(platform::create_dirs(home / "policy", fs::perms::owner_all));
  write_text(home / "config.yml", "chrome_data_dir: " + users_browser->profile_dir().string() + "\n");
  write_text(home / "policy" / "no-waiting.yaml", "actions:\n  deny: [wait]\n");
  // Claude Code counts as present when its file is.
  const auto user = OvrinProcess::user_home(home);
  ASSERT_TRUE(platform::create_dirs(user, fs::perms::owner_all));
  write_text(user / ".claude.json", "{}");

  auto program = OvrinProcess::start(OVRIN_EXECUTABLE, home, {"-headless"}, {{"OVRIN_API", accounts->base_url()}});
  ASSERT_TRUE(program) << program.error().message();
  ASSERT_TRUE(program->ready(30s)) << program->log();
  const auto code_file = dir.path() / "code";
  std::jthread mail_drop([&] {
    if (auto code = accounts->code_for("ada@example.com", 240s)) (void)platform::write_file_atomic(code_file, *code, fs::perms::owner_read | fs::perms::owner_write);
  });

  const auto log = dir.path() / "walkthrough.log";
  auto walkthrough = platform::Process::start({OVRIN_NODE,
                                               {OVRIN_E2E_DIR "/frontend/walkthrough.mjs",
                                                std::string(program->ui()->at("url").as_string()), program->tool_url(),
                                                home.string(),
                                                code_file.string(), pages->url("/tabwright/second.html"),
                                                OVRIN_ARTIFACTS_DIR "/frontend"},
                                               {},
                                               log});
  ASSERT_TRUE(walkthrough) << walkthrough.error().message();
  EXPECT_EQ(walkthrough->wait_exit(300s), 0) << platform::read_file(log).value_or("") << program->log();
  EXPECT_EQ(program->terminate(20s), 0);
}

}  // namespace
}  // namespace ovrin::test
