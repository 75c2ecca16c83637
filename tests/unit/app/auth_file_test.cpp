#include "app/auth_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/files.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace ovrin::app {
namespace {

struct StartCase {
  std::string name;
  std::optional<std::string> file;  // none: no auth.json yet
  bool kept;                        // the token in the file is the one used
  bool logged;                      // a line says the file was replaced
};

// Start-up keeps a token it can read, writes one on the first start, and
// says so whenever it replaces a file that was there.
TEST(ReadOrCreateAuth, KeepsAGoodTokenAndLogsEveryFileItReplaces) {
  const std::string good(64, 'a');
  const StartCase cases[] = {
      {"good", R"({"token":")" + good + R"("})", true, false},
      {"first start", std::nullopt, false, false},
      {"corrupt", "{\"token\":\"\xFF", false, true},
      {"not an object", R"(["token"])", false, true},
      {"no token", R"({"token":""})", false, true},
      {"empty", "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dir = test::TempDir::Create("ovrin-auth").value();
    const auto file = dir.Path() / "auth.json";
    if (c.file) test::writeText(file, *c.file);
    std::vector<std::string> lines;
    Result<std::string> token;
    {
      LogSinkOverride capture([&](std::string_view line) { lines.emplace_back(line); });
      token = readOrCreateAuth(dir.Path());
    }
    ASSERT_TRUE(token) << token.error().Message();
    EXPECT_EQ(*token == good, c.kept);
    EXPECT_EQ(*token, readAuthToken(dir.Path()).value());
    ASSERT_EQ(lines.size(), c.logged ? 1u : 0u);
    if (c.logged) {
      EXPECT_NE(lines[0].find("replaced " + file.string() + " with a new token"), std::string::npos) << lines[0];
      EXPECT_EQ(lines[0].find(*token), std::string::npos) << "the log never shows the token";
    }
  }
}

}  // namespace
}  // namespace ovrin::app
