/*
 * Starts the program under test in a home of its own and talks to it through its service interface
 * and its tool server. A test writes the settings with prepare_home, starts and signs in the
 * program, then sends requests. call_tool builds on tool_result, and that on call_mcp, so a failed
 * exchange is recorded in one place.
 */
#include "e2e/program_world.h"

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "platform/files.h"
#include "support/files.h"

namespace ovrin::test {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::chrono_literals;

OvrinProcess start_program(const fs::path& home, std::vector<std::string> args, OvrinProcess::Environment env) {
  auto process = OvrinProcess::start(OVRIN_EXECUTABLE, home, std::move(args), std::move(env));
  EXPECT_TRUE(process) << process.error().message();
  return std::move(process).value();
}

// Readiness comes first because sign_in already calls the service interface.
OvrinProcess signed_in_program(const fs::path& home, AccountService& accounts) {
  auto program = start_program(home, {"-headless"}, {{"OVRIN_API", accounts.base_url()}});
  EXPECT_TRUE(program.ready(30s)) << program.log();
  sign_in(program, accounts);
  return program;
}

// Returns void because ASSERT_TRUE needs that: without a code there is nothing to verify.
void sign_in(const OvrinProcess& program, AccountService& accounts) {
  EXPECT_EQ(call(program, "RequestSignInCode", R"(["ada@example.com"])").status, 200);
  auto code = accounts.code_for("ada@example.com");
  ASSERT_TRUE(code) << code.error().message();
  EXPECT_EQ(call(program, "VerifySignInCode", fmt::format(R"(["ada@example.com","{}"])", *code)).status, 200);
}

// After a failed exchange the caller gets a default reply, so the test runs on.
HttpReply call(const OvrinProcess& program, std::string_view method, std::string args) {
  auto reply = program.call(method, std::move(args));
  EXPECT_TRUE(reply) << reply.error().message();
  return reply.value_or(HttpReply{});
}

// more_settings follows the browser's line verbatim, so "timeout: 5s\n" becomes the second line of
// config.yml. Tests call this again on the same home to change settings.
bool prepare_home(const fs::path& home, const Chromium& chromium, std::string_view more_settings) {
  if (!platform::create_dirs(home, fs::perms::owner_all)) return false;
  write_text(home / "config.yml", fmt::format("chrome_data_dir: {}\n{}", chromium.profile_dir().string(), more_settings));
  return true;
}

std::string token_in(const fs::path& home) {
  auto parsed = json::parse(platform::read_file(home / "auth.json").value());
  return std::string(parsed.at("token").as_string());
}

// The "{}" keeps the result parseable after a failure.
std::string call_mcp(const OvrinProcess& program, std::string message) {
  auto reply = program.post_mcp(std::move(message));
  EXPECT_TRUE(reply) << reply.error().message();
  return reply ? reply->body : "{}";
}

// arguments goes in unescaped and must be JSON text itself; doubled braces are fmt's escape for
// single ones. An answer without "result" makes at() throw.
json::object tool_result(const OvrinProcess& program, std::string_view arguments) {
  auto body = call_mcp(program, fmt::format(R"({{"jsonrpc":"2.0","id":1,"method":"tools/call",)"
                                            R"("params":{{"name":"ovrin-browser","arguments":{}}}}})",
                                            arguments));
  return json::parse(body).at("result").as_object();
}

// Copies the text before the temporary result is destroyed.
std::string call_tool(const OvrinProcess& program, std::string_view arguments) {
  return std::string(tool_result(program, arguments).at("content").at(0).at("text").as_string());
}

// Each ASSERT_TRUE ends the setup at the first failure, and GoogleTest then skips the test body.
// prepare_home comes last as it needs both the browser and the folder.
void ProgramWithBrowser::SetUp() {
  auto started = Chromium::start();
  ASSERT_TRUE(started) << started.error().message();
  chromium.emplace(std::move(*started));
  auto served = FixtureServer::start();
  ASSERT_TRUE(served) << served.error().message();
  pages.emplace(std::move(*served));
  auto service = AccountService::start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE);
  ASSERT_TRUE(service) << service.error().message();
  accounts = std::move(*service);
  auto made = TempDir::create("ovrin-program");
  ASSERT_TRUE(made) << made.error().message();
  dir.emplace(std::move(*made));
  home = dir->path() / "home";
  ASSERT_TRUE(prepare_home(home, *chromium));
}

}  // namespace ovrin::test
