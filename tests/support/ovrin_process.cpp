/*
 * Runs the executable with its data, user home and log under one parent folder, and learns how to
 * reach it from the files it writes. ui.json gives the port and secret of the shell interface,
 * auth.json the tool server's token; both are read afresh on each use, while the tool port is
 * settled before the start. Ready should come before Call, since Port is 0 until ui.json can be
 * read.
 */
#include "support/ovrin_process.h"

#include <csignal>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "platform/files.h"
#include "support/ports.h"
#include "support/wait.h"

namespace ovrin::test {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kToolPortVariable = "OVRIN_TOOL_PORT";

// The port env asks for, else a free one, which env then names.
Result<int> chooseToolPort(OvrinProcess::Environment& env) {
  for (const auto& [name, value] : env) {
    // The first entry of that name decides, and env stays unchanged; std::stoi throws if the value
    // doesn't start with a number.
    if (name == kToolPortVariable) return std::stoi(value);
  }
  const auto port = TRY(freePort());
  env.emplace_back(kToolPortVariable, std::to_string(port));
  return port;
}

}  // namespace

Result<OvrinProcess> OvrinProcess::Start(const fs::path& executable, const fs::path& home,
                                         std::vector<std::string> args, Environment env) {
  // A home of "/tmp/t/data" gives the log "/tmp/t/data.log" and the user home "/tmp/t/data-user".
  auto log = home.parent_path() / (home.filename().string() + ".log");
  const auto user = UserHome(home);
  // Has to run before env is moved into the command, as it may add the port variable to it.
  const int toolPort = TRY(chooseToolPort(env));
  env.insert(env.end(), {{"OVRIN_HOME", home.string()},
                         {"HOME", user.string()},
                         {"XDG_CONFIG_HOME", (user / ".config").string()}});
  auto process = TRY(platform::Process::Start(
      {.program = executable.string(), .args = std::move(args), .env = std::move(env), .logFile = log}));
  return OvrinProcess(home, log, toolPort, std::move(process));
}

fs::path OvrinProcess::UserHome(const fs::path& home) {
  return home.parent_path() / (home.filename().string() + "-user");
}

bool OvrinProcess::Ready(std::chrono::milliseconds limit) {
  // The wait also ends when the program does, so an early crash doesn't use up the limit. The
  // second check tells the two cases apart, and a program that wrote ui.json and then ended still
  // counts as ready.
  return waitUntil([&] { return fs::exists(home_ / "ui.json") || !process_.Running(); }, limit) &&
         fs::exists(home_ / "ui.json");
}

Result<boost::json::object> OvrinProcess::UI() const {
  auto text = TRY(platform::readFile(home_ / "ui.json"));
  boost::system::error_code ec;
  auto parsed = boost::json::parse(text, ec);
  if (ec || !parsed.is_object()) return fail("ui.json is not a JSON object");
  return parsed.as_object();
}

int OvrinProcess::Port() const {
  auto described = UI();
  if (!described || !described->contains("api")) return 0;
  auto api = std::string(described->at("api").as_string());
  return std::stoi(api.substr(api.rfind(':') + 1));
}

std::string OvrinProcess::Secret() const {
  auto described = UI();
  // An unreadable ui.json or a missing token gives an empty secret, so Call still sends its
  // request, with a bare "Bearer ".
  if (!described || !described->contains("token")) return "";
  return std::string(described->at("token").as_string());
}

Result<HTTPReply> OvrinProcess::Call(std::string_view method, std::string args) const {
  const int apiPort = Port();
  return httpCall(apiPort, {.method = "POST",
                              .target = fmt::format("/api/{}", method),
                              .headers = {{"Authorization", "Bearer " + Secret()},
                                          {"Host", fmt::format("127.0.0.1:{}", apiPort)}},
                              .body = std::move(args)});
}

std::string OvrinProcess::ToolURL() const { return fmt::format("http://127.0.0.1:{}/mcp", toolPort_); }

Result<HTTPReply> OvrinProcess::PostMCP(std::string message, std::chrono::seconds limit) const {
  auto auth = TRY(platform::readFile(home_ / "auth.json"));
  boost::system::error_code ec;
  auto parsed = boost::json::parse(auth, ec);
  // Unparsable text, a value that is no object and a missing key all end as nullptr, so one check
  // below covers them. ec is tested first because parsed holds nothing useful after an error.
  const auto* token = !ec && parsed.is_object() ? parsed.as_object().if_contains("token") : nullptr;
  if (token == nullptr || !token->is_string()) return fail("auth.json holds no token");
  return httpCall(toolPort_, {.method = "POST",
                                .target = "/mcp",
                                .headers = {{"Authorization", "Bearer " + std::string(token->as_string())},
                                            {"Content-Type", "application/json"}},
                                .body = std::move(message)},
                   limit);
}

std::optional<int> OvrinProcess::Terminate(std::chrono::milliseconds limit) {
  ::kill(process_.PID(), SIGTERM);
  return process_.WaitExit(limit);
}

// An unreadable log reads as empty, so it can be put into a failure message without a check.
std::string OvrinProcess::Log() const { return platform::readFile(log_).value_or(""); }

}  // namespace ovrin::test
