/*
 * Runs the ovrin executable in directories of its own and talks to its two HTTP interfaces.
 * start() settles the tool port, sets the environment and launches the program without waiting for
 * it, so ready() should succeed before ui(), port(), secret() or call() are used. Those read
 * ui.json afresh from the data directory, while post_mcp takes its token from auth.json and uses
 * the port chosen at the start. Both kinds of request go through http_call.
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
Result<int> choose_tool_port(OvrinProcess::Environment& env) {
  for (const auto& [name, value] : env) {
    if (name == kToolPortVariable) return std::stoi(value);
  }
  const auto port = TRY(free_port());
  // env is the caller's list, so the program is told the same port that is returned here.
  env.emplace_back(kToolPortVariable, std::to_string(port));
  return port;
}

}  // namespace

Result<OvrinProcess> OvrinProcess::start(const fs::path& executable, const fs::path& home,
                                         std::vector<std::string> args, Environment env) {
  // With home "/tmp/t/data" the log is "/tmp/t/data.log" and the user home "/tmp/t/data-user":
  // both lie beside the data directory, not in it.
  auto log = home.parent_path() / (home.filename().string() + ".log");
  const auto user = user_home(home);
  // Must come before env is moved into the command, since it may still add the port.
  const int tool_port = TRY(choose_tool_port(env));
  env.insert(env.end(), {{"OVRIN_HOME", home.string()},
                         {"HOME", user.string()},
                         {"XDG_CONFIG_HOME", (user / ".config").string()}});
  auto process = TRY(platform::Process::start(
      {.program = executable.string(), .args = std::move(args), .env = std::move(env), .log_file = log}));
  return OvrinProcess(home, log, tool_port, std::move(process));
}

fs::path OvrinProcess::user_home(const fs::path& home) {
  return home.parent_path() / (home.filename().string() + "-user");
}

bool OvrinProcess::ready(std::chrono::milliseconds limit) {
  // The wait also ends when the program exits, so a crash at startup does not use up the whole
  // limit. The second check then tells whether the file appeared or the wait ended for another
  // reason.
  return wait_until([&] { return fs::exists(home_ / "ui.json") || !process_.running(); }, limit) &&
         fs::exists(home_ / "ui.json");
}

Result<boost::json::object> OvrinProcess::ui() const {
  auto text = TRY(platform::read_file(home_ / "ui.json"));
  boost::system::error_code ec;
  auto parsed = boost::json::parse(text, ec);
  if (ec || !parsed.is_object()) return fail("ui.json is not a JSON object");
  return parsed.as_object();
}

int OvrinProcess::port() const {
  auto described = ui();
  // 0 stands for an address that is not known yet.
  if (!described || !described->contains("api")) return 0;
  auto api = std::string(described->at("api").as_string());
  return std::stoi(api.substr(api.rfind(':') + 1));
}

std::string OvrinProcess::secret() const {
  auto described = ui();
  if (!described || !described->contains("token")) return "";
  return std::string(described->at("token").as_string());
}

Result<HttpReply> OvrinProcess::call(std::string_view method, std::string args) const {
  const int api_port = port();
  return http_call(api_port, {.method = "POST",
                              .target = fmt::format("/api/{}", method),
                              .headers = {{"Authorization", "Bearer " + secret()},
                                          {"Host", fmt::format("127.0.0.1:{}", api_port)}},
                              .body = std::move(args)});
}

std::string OvrinProcess::tool_url() const { return fmt::format("http://127.0.0.1:{}/mcp", tool_port_); }

Result<HttpReply> OvrinProcess::post_mcp(std::string message, std::chrono::seconds limit) const {
  auto auth = TRY(platform::read_file(home_ / "auth.json"));
  boost::system::error_code ec;
  auto parsed = boost::json::parse(auth, ec);
  // A null token covers bad JSON, a root that is no object and a missing key alike, so one check
  // below handles them all.
  const auto* token = !ec && parsed.is_object() ? parsed.as_object().if_contains("token") : nullptr;
  if (token == nullptr || !token->is_string()) return fail("auth.json holds no token");
  return http_call(tool_port_, {.method = "POST",
                                .target = "/mcp",
                                .headers = {{"Authorization", "Bearer " + std::string(token->as_string())},
                                            {"Content-Type", "application/json"}},
                                .body = std::move(message)},
                   limit);
}

std::optional<int> OvrinProcess::terminate(std::chrono::milliseconds limit) {
  ::kill(process_.pid(), SIGTERM);
  // No stronger signal follows here if the program outlasts limit.
  return process_.wait_exit(limit);
}

std::string OvrinProcess::log() const { return platform::read_file(log_).value_or(""); }

}  // namespace ovrin::test
