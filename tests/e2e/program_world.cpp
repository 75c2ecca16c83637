/*
 * Starts the real program as a separate process and talks to it over its service interface and its
 * tool server. SetUp builds the world first, then a test starts the program on that home, signs in
 * and makes calls. Tool calls pass from callTool through toolResult to callMCP, each peeling one
 * layer off the answer.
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

OvrinProcess startProgram(const fs::path& home, std::vector<std::string> args, OvrinProcess::Environment env) {
  auto process = OvrinProcess::Start(OVRIN_EXECUTABLE, home, std::move(args), std::move(env));
  EXPECT_TRUE(process) << process.error().Message();
  return std::move(process).value();
}

OvrinProcess signedInProgram(const fs::path& home, AccountService& accounts) {
  auto program = startProgram(home, {"-headless"}, {{"OVRIN_API", accounts.BaseURL()}});
  // Sign-in goes through the program's service interface, so the program must be ready first.
  EXPECT_TRUE(program.Ready(30s)) << program.Log();
  signIn(program, accounts);
  return program;
}

void signIn(const OvrinProcess& program, AccountService& accounts) {
  EXPECT_EQ(call(program, "RequestSignInCode", R"(["ada@example.com"])").status, 200);
  auto code = accounts.CodeFor("ada@example.com");
  // Needs a function returning void, and leaves just this one: signedInProgram still returns its
  // program, with the test marked failed.
  ASSERT_TRUE(code) << code.error().Message();
  EXPECT_EQ(call(program, "VerifySignInCode", fmt::format(R"(["ada@example.com","{}"])", *code)).status, 200);
}

HTTPReply call(const OvrinProcess& program, std::string_view method, std::string args) {
  auto reply = program.Call(method, std::move(args));
  EXPECT_TRUE(reply) << reply.error().Message();
  // A failed exchange yields an empty reply, so callers can read status and body without a check
  // of their own.
  return reply.value_or(HTTPReply{});
}

bool prepareHome(const fs::path& home, const Chromium& chromium, std::string_view moreSettings) {
  if (!platform::createDirs(home, fs::perms::owner_all)) return false;
  // moreSettings must be whole lines of settings: "timeout: 5s\n" becomes the second line, below
  // chrome_data_dir.
  writeText(home / "config.yml", fmt::format("chrome_data_dir: {}\n{}", chromium.ProfileDir().string(), moreSettings));
  return true;
}

std::string tokenIn(const fs::path& home) {
  auto parsed = json::parse(platform::readFile(home / "auth.json").value());
  return std::string(parsed.at("token").as_string());
}

std::string callMCP(const OvrinProcess& program, std::string message) {
  auto reply = program.PostMCP(std::move(message));
  EXPECT_TRUE(reply) << reply.error().Message();
  // "{}" still parses as JSON, so after a failed exchange toolResult throws at the absent "result"
  // key.
  return reply ? reply->body : "{}";
}

json::object toolResult(const OvrinProcess& program, std::string_view arguments) {
  // Doubled braces are literal ones to fmt. The arguments go in unescaped, so they must already be
  // a JSON object, such as {"tabs":[]}.
  auto body = callMCP(program, fmt::format(R"({{"jsonrpc":"2.0","id":1,"method":"tools/call",)"
                                            R"("params":{{"name":"ovrin-browser","arguments":{}}}}})",
                                            arguments));
  return json::parse(body).at("result").as_object();
}

std::string callTool(const OvrinProcess& program, std::string_view arguments) {
  return std::string(toolResult(program, arguments).at("content").at(0).at("text").as_string());
}

void ProgramWithBrowser::SetUp() {
  auto started = Chromium::Start();
  ASSERT_TRUE(started) << started.error().Message();
  chromium_.emplace(std::move(*started));
  auto served = FixtureServer::Start();
  ASSERT_TRUE(served) << served.error().Message();
  pages_.emplace(std::move(*served));
  auto service = AccountService::Start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE);
  ASSERT_TRUE(service) << service.error().Message();
  accounts_ = std::move(*service);
  auto made = TempDir::Create("ovrin-program");
  ASSERT_TRUE(made) << made.error().Message();
  dir_.emplace(std::move(*made));
  home_ = dir_->Path() / "home";
  // Comes last because the settings need the running browser's profile directory and the temporary
  // folder.
  ASSERT_TRUE(prepareHome(home_, *chromium_));
}

}  // namespace ovrin::test
