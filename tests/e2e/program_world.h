#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <gtest/gtest.h>

#include "support/account_service.h"
#include "support/chromium_fixture.h"
#include "support/fixture_server.h"
#include "support/http_client.h"
#include "support/ovrin_process.h"
#include "support/temp_dir.h"

// What the tests of the real program share: starting it, its service
// interface and tool server, and the world it meets when it drives a browser.
namespace ovrin::test {

// The real program, started with a home of its own and without a window.
OvrinProcess startProgram(const std::filesystem::path& home, std::vector<std::string> args = {"-headless"},
                           OvrinProcess::Environment env = {});
// Started against the account service and signed in there.
OvrinProcess signedInProgram(const std::filesystem::path& home, AccountService& accounts);
// Signs in at the account service, as a user does with the mailed code.
void signIn(const OvrinProcess& program, AccountService& accounts);

// A method of the program's service interface; a failed exchange fails the test.
HTTPReply call(const OvrinProcess& program, std::string_view method, std::string args = "[]");

// A data directory whose settings find the given browser, and say more.
bool prepareHome(const std::filesystem::path& home, const Chromium& chromium, std::string_view moreSettings = {});
// The bearer token the program wrote for agents.
std::string tokenIn(const std::filesystem::path& home);

// The body of the answer of the program's tool server to one message.
std::string callMCP(const OvrinProcess& program, std::string message);
// The result of one call of the tool through the program's tool server.
boost::json::object toolResult(const OvrinProcess& program, std::string_view arguments);
// The first text of a tools/call answer from the program's tool server.
std::string callTool(const OvrinProcess& program, std::string_view arguments);

// The world a program meets in the tests that drive a browser: the user's
// Chromium, pages to visit, the account service, and a home whose settings
// find that browser.
class ProgramWithBrowser : public ::testing::Test {
 protected:
  void SetUp() override;

  std::optional<Chromium> chromium_;
  std::optional<FixtureServer> pages_;
  std::unique_ptr<AccountService> accounts_;
  std::optional<TempDir> dir_;
  std::filesystem::path home_;
};

}  // namespace ovrin::test
