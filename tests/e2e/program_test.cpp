#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/account_service.h"
#include "support/chromium_fixture.h"
#include "support/files.h"
#include "support/fixture_server.h"
#include "support/http_client.h"
#include "support/ovrin_process.h"
#include "support/piped_process.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "e2e/program_world.h"

namespace ovrin::test {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::chrono_literals;

TEST(Program, AFreshHomeGetsItsFilesAndKeepsItsTokenAcrossStarts) {
  auto dir = TempDir::create("ovrin-program").value();
  auto home = dir.path() / "home";
  std::string token;
  {
    auto program = start_program(home);
    ASSERT_TRUE(program.ready(30s)) << program.log();
    EXPECT_TRUE(fs::is_directory(home / "policy"));
    EXPECT_TRUE(fs::exists(home / "config.yml"));
    token = token_in(home);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Another user of the machine reads nothing here.
    for (const auto& [path, mode] : {std::pair{home, 0700}, {home / "policy", 0700}, {home / "config.yml", 0600},
                                     {home / "auth.json", 0600}, {home / "ui.json", 0600}}) {
      EXPECT_EQ(mode_of(path), fs::perms(mode)) << path;
    }
    EXPECT_EQ(program.log().find(program.secret()), std::string::npos) << "the secret was logged";
    EXPECT_EQ(program.terminate(20s), 0);
    EXPECT_FALSE(fs::exists(home / "ui.json"));
  }
  {
    // As an earlier version left it: open to everyone.
    fs::permissions(home, fs::perms(0755));
    fs::permissions(home / "policy", fs::perms(0775));
    auto program = start_program(home);
    ASSERT_TRUE(program.ready(30s)) << program.log();
    EXPECT_EQ(token_in(home), token);
    EXPECT_EQ(mode_of(home), fs::perms(0700));
    EXPECT_EQ(mode_of(home / "policy"), fs::perms(0700));
    EXPECT_NE(program.log().find(home.string() + ": was open to other users; now only yours"), std::string::npos)
        << program.log();
    EXPECT_EQ(program.terminate(20s), 0);
  }
  for (std::string broken : {R"({"token":""})", "not json"}) {
    write_text(home / "auth.json", broken);
    auto program = start_program(home);
    ASSERT_TRUE(program.ready(30s)) << program.log();
    auto fresh = token_in(home);
    EXPECT_EQ(fresh.size(), 64u) << broken;
    EXPECT_NE(fresh, token);
    EXPECT_EQ(program.terminate(20s), 0);
  }
}

TEST(Program, ASecondInstanceFailsOnTheTakenPort) {
  auto dir = TempDir::create("ovrin-program").value();
  auto first = start_program(dir.path() / "first");
  ASSERT_TRUE(first.ready(30s)) << first.log();
  const auto taken = std::to_string(first.tool_port());
  auto second = start_program(dir.path() / "second", {"-headless"}, {{"OVRIN_TOOL_PORT", taken}});
  EXPECT_EQ(second.wait_exit(30s), 1);
  EXPECT_NE(second.log().find("listening on 127.0.0.1:" + taken), std::string::npos) << second.log();
  EXPECT_EQ(first.terminate(20s), 0);
}

TEST(Program, CommandLineMistakesAndTheBridgeExitWithTheirStatus) {
  auto dir = TempDir::create("ovrin-program").value();
  auto wrong = start_program(dir.path() / "wrong", {"-nonsense"});
  EXPECT_EQ(wrong.wait_exit(30s), 2);
  EXPECT_NE(wrong.log().find("flag provided but not defined: -nonsense"), std::string::npos) << wrong.log();
  EXPECT_NE(wrong.log().find("-mcp"), std::string::npos);
  // The bridge needs the token the program writes on its first run.
  auto bridge = start_program(dir.path() / "bridge", {"--mcp"});
  EXPECT_EQ(bridge.wait_exit(30s), 1);
  EXPECT_NE(bridge.log().find(fmt::format("auth.json not found in {}: open Ovrin once so it writes its token there, "
                                          "then restart the agent client",
                                          (dir.path() / "bridge").string())),
            std::string::npos)
      << bridge.log();
  ASSERT_TRUE(platform::create_dirs(dir.path() / "empty", fs::perms::owner_all));
  write_text(dir.path() / "empty" / "auth.json", R"({"token":""})");
  auto empty = start_program(dir.path() / "empty", {"-mcp"});
  EXPECT_EQ(empty.wait_exit(30s), 1);
  EXPECT_NE(empty.log().find("AuthToken is required"), std::string::npos) << empty.log();
}


// However the agent client lets go of `ovrin -mcp`, it ends by itself with a
// status that says whether anything went wrong, and says why in its log.
TEST(Program, TheBridgeEndsOnAnInterruptATerminationOrAClosedOutput) {
  struct Case {
    std::string_view name;
    std::function<void(PipedProcess&)> let_go;
    int status;
    std::string_view logged;
  };
  constexpr std::string_view kPing = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
  const Case cases[] = {
      {"interrupt", [](PipedProcess& bridge) { ::kill(bridge.process().pid(), SIGINT); }, 0, "bridge shutting down"},
      {"termination", [](PipedProcess& bridge) { ::kill(bridge.process().pid(), SIGTERM); }, 0, "bridge shutting down"},
      {"closed output",
       [&](PipedProcess& bridge) {
         bridge.close_output();
         EXPECT_TRUE(bridge.send(kPing));
       },
       1, "stdio: writing a reply: Broken pipe"},
  };
  auto dir = TempDir::create("ovrin-program").value();
  const auto home = dir.path() / "home";
  ASSERT_TRUE(platform::create_dirs(home, fs::perms::owner_all));
  write_text(home / "auth.json", R"({"token":"t"})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto log = dir.path() / fmt::format("{}.log", c.name);
    auto bridge = PipedProcess::start(
                      {.program = OVRIN_EXECUTABLE, .args = {"-mcp"}, .env = {{"OVRIN_HOME", home.string()}}, .log_file = log})
                      .value();
    // Serving: it answers what needs no program.
    ASSERT_TRUE(bridge.send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"));
    auto pong = bridge.receive(30s);
    ASSERT_TRUE(pong) << pong.error().message();
    EXPECT_EQ(json::parse(*pong).at("id"), 1);

    c.let_go(bridge);
    EXPECT_EQ(bridge.process().wait_exit(30s), c.status);
    EXPECT_NE(platform::read_file(log).value_or("").find(c.logged), std::string::npos) << platform::read_file(log).value_or("");
  }
}

TEST(Program, ServiceInterfaceConnectsAndReportsALostBrowser) {
  auto chromium = Chromium::start();
  ASSERT_TRUE(chromium) << chromium.error().message();
  auto dir = TempDir::create("ovrin-program").value();
  auto home = dir.path() / "home";
  ASSERT_TRUE(prepare_home(home, *chromium));
  auto program = start_program(home);
  ASSERT_TRUE(program.ready(30s)) << program.log();

  EXPECT_EQ(call(program, "Tabs").body, "[]");
  EXPECT_EQ(call(program, "IsConnected").body, "false");
  auto connected = call(program, "Connect");
  EXPECT_EQ(connected.status, 200) << connected.body;
  EXPECT_EQ(call(program, "IsConnected").body, "true");
  auto again = call(program, "Connect");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(json::parse(again.body).at("message"), "already connected");
  EXPECT_EQ(call(program, "GetVersion").body, "\"0.6.0\"");

  // The guard: no secret, a wrong one, another host.
  auto port = program.port();
  EXPECT_EQ(http_call(port, {.method = "POST", .target = "/api/IsConnected", .headers = {}, .body = "[]"})->status, 401);
  EXPECT_EQ(http_call(port, {.method = "POST",
                             .target = "/api/IsConnected",
                             .headers = {{"Authorization", "Bearer " + std::string(64, '0')}},
                             .body = "[]"})
                ->status,
            401);
  EXPECT_EQ(http_call(port, {.method = "POST",
                             .target = "/api/IsConnected",
                             .headers = {{"Authorization", "Bearer " + program.secret()}, {"Host", "evil.example"}},
                             .body = "[]"})
                ->status,
            403);

  auto events = StreamingReply::open(port, {.method = "GET",
                                            .target = "/api/events",
                                            .headers = {{"Authorization", "Bearer " + program.secret()}},
                                            .body = {}});
  ASSERT_TRUE(events) << events.error().message();
  EXPECT_EQ(events->status(), 200);
  chromium->kill();
  // Told as soon as the connection ends, with no call in flight.
  auto disconnected = events->read_until("data: [null]\n\n");
  ASSERT_TRUE(disconnected) << disconnected.error().message();
  EXPECT_NE(disconnected->find("event: browser:disconnected"), std::string::npos) << *disconnected;
  EXPECT_EQ(call(program, "IsConnected").body, "false");
  // Connect dials the browser started after it, where a connection still
  // counted would answer that it is connected.
  auto successor = Chromium::start();
  ASSERT_TRUE(successor) << successor.error().message();
  auto config = json::parse(call(program, "GetConfig").body);
  config.as_object()["ChromeDataDir"] = successor->profile_dir().string();
  EXPECT_EQ(call(program, "SaveConfig", json::serialize(json::array{config})).status, 200);
  auto reconnected = call(program, "Connect");
  EXPECT_EQ(reconnected.status, 200) << reconnected.body;
  EXPECT_EQ(call(program, "IsConnected").body, "true");
  EXPECT_EQ(program.terminate(20s), 0);
}

TEST(Program, APolicyFileTakesEffectOnTheNextCallAndItsSwitchLiftsIt) {
  auto accounts = AccountService::start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE).value();
  auto dir = TempDir::create("ovrin-program").value();
  auto home = dir.path() / "home";
  auto program = signed_in_program(home, *accounts);
  constexpr std::string_view kWait =
      R"({"tabs":[{"tab":"abcdef0","output":"none","actions":[{"action":"wait","duration":"1ms","reason":"test"}]}]})";
  constexpr std::string_view kRefused = R"(action "wait" is blocked by policy)";
  constexpr std::string_view kNotConnected = "Browser is not connected. Click connect in the Ovrin app";
  EXPECT_EQ(call_tool(program, kWait), kNotConnected);

  const auto file = (home / "policy" / "no-listing.yaml").string();
  write_text(file, "actions:\n  deny: [wait]\n");
  EXPECT_TRUE(wait_until([&] { return call(program, "GetPolicies").body.find("No Listing") != std::string::npos; }, 10s));
  EXPECT_EQ(json::parse(call(program, "GetPolicies").body),
            json::parse(fmt::format(R"([{{"path":{},"displayName":"No Listing","enabled":true}}])",
                                    json::serialize(json::value(file)))));
  EXPECT_EQ(call_tool(program, kWait), kRefused);

  EXPECT_EQ(call(program, "SetPolicyEnabled", fmt::format("[{},false]", json::serialize(json::value(file)))).status, 200);
  EXPECT_EQ(call_tool(program, kWait), kNotConnected);
  EXPECT_NE(platform::read_file(home / "config.yml").value().find("enabled: false"), std::string::npos);
  EXPECT_EQ(program.terminate(20s), 0);
}

// The stored activity log through the program, oldest first, once it holds
// at least count entries.
json::array storedLog(const OvrinProcess& program, std::size_t count) {
  json::array entries;
  wait_until(
      [&] {
        auto reply = call(program, "GetLog");
        if (reply.status == 200) entries = json::parse(reply.body).at("entries").as_array();
        return entries.size() >= count;
      },
      90s);
  std::reverse(entries.begin(), entries.end());
  return entries;
}

TEST_F(ProgramWithBrowser, AgentsActOnlyWhileSignedInAndEveryActionReachesTheActivityLogEvenAfterAnOutage) {
  auto program = start_program(home, {"-headless"}, {{"OVRIN_API", accounts->base_url()}});
  ASSERT_TRUE(program.ready(30s)) << program.log();
  ASSERT_EQ(call(program, "Connect").status, 200);
  const auto list = R"({"browser":[{"action":"list","reason":"look"}]})";
  EXPECT_EQ(call_tool(program, list), "Sign in to Ovrin in the desktop app to use this tool");
  EXPECT_EQ(call(program, "IsLoggedIn").body, "false");

  sign_in(program, *accounts);
  EXPECT_EQ(call(program, "IsLoggedIn").body, "true");
  const auto page = pages->url("/tabwright/page.html");
  const auto acted = call_tool(program, fmt::format(R"({{"tabs":[{{"tab":"new","output":"none","actions":[)"
                                                R"({{"action":"open","url":"{}","reason":"read it"}},)"
                                                R"({{"action":"click","id":"0000000","reason":"press it"}}]}}]}})",
                                                page));
  EXPECT_NE(acted.find(R"("action": "click")"), std::string::npos) << acted;
  auto entries = storedLog(program, 2);
  ASSERT_EQ(entries.size(), 2u) << json::serialize(entries);
  EXPECT_EQ(entries[0].at("action_name"), "open");
  EXPECT_EQ(entries[0].at("url").as_string(), page);
  EXPECT_FALSE(entries[0].as_object().contains("error"));
  EXPECT_EQ(entries[1].at("action_name"), "click");
  EXPECT_EQ(entries[1].at("target"), "0000000");
  EXPECT_TRUE(entries[1].at("error").as_object().contains("message"));

  // Away, the service holds up nothing; back, it gets what it missed.
  ASSERT_TRUE(accounts->stop());
  EXPECT_NE(call_tool(program, list).find("\"action\": \"list\""), std::string::npos);
  ASSERT_TRUE(accounts->restart());
  entries = storedLog(program, 3);
  ASSERT_EQ(entries.size(), 3u) << json::serialize(entries);
  EXPECT_EQ(entries[2].at("action_name"), "list");
  EXPECT_EQ(program.terminate(20s), 0);
}

// An agent client that starts `ovrin -mcp` as its server, as Claude Desktop
// does: the TypeScript SDK's stdio client (mcp_client/bridge.mjs), asked one
// thing at a time, forwarding to the tool server on tool_port. The bridge's
// log lines land in log.
class AgentOverBridge {
 public:
  static AgentOverBridge start(const fs::path& home, int tool_port, const fs::path& log) {
    auto node = PipedProcess::start({.program = OVRIN_NODE,
                                     .args = {OVRIN_E2E_DIR "/mcp_client/bridge.mjs", OVRIN_EXECUTABLE, home.string()},
                                     .env = {{"OVRIN_TOOL_PORT", std::to_string(tool_port)}},
                                     .log_file = log});
    EXPECT_TRUE(node) << node.error().message();
    return AgentOverBridge(std::move(node).value(), tool_port, log);
  }

  // What the calls every end-to-end client makes saw.
  json::object exercise() { return ask(R"({"exercise":true})"); }
  // The tool's answer to these arguments.
  json::object call(std::string_view arguments) { return ask(fmt::format(R"({{"call":{}}})", arguments)); }
  // How often the bridge connected to the program so far.
  std::size_t connections() const {
    const auto text = log();
    std::size_t count = 0;
    for (auto at = text.find(connected_); at != std::string::npos; at = text.find(connected_, at + 1)) ++count;
    return count;
  }
  // Closes the client, and with it the bridge: the client's exit status.
  std::optional<int> finish() {
    node_.close_input();
    return node_.process().wait_exit(60s);
  }
  std::string log() const { return platform::read_file(log_).value_or(""); }

 private:
  AgentOverBridge(PipedProcess node, int tool_port, fs::path log)
      : node_(std::move(node)),
        log_(std::move(log)),
        connected_(fmt::format("Ovrin MCP stdio bridge connected to http://127.0.0.1:{}/mcp", tool_port)) {}
  json::object ask(std::string_view request) {
    EXPECT_TRUE(node_.send(request));
    auto line = node_.receive(120s);
    EXPECT_TRUE(line) << line.error().message() << "\n" << log();
    auto answer = line ? json::parse(*line).as_object() : json::object{};
    EXPECT_FALSE(answer.contains("thrown")) << answer << "\n" << log();
    return answer;
  }

  PipedProcess node_;
  fs::path log_;
  std::string connected_;  // the line the bridge logs on connecting
};

// The first text of a tool result, and whether it is an error.
std::string text_of(const json::value& result) { return std::string(result.at("content").at(0).at("text").as_string()); }
bool is_error(const json::value& result) {
  return result.as_object().contains("isError") && result.at("isError") == true;
}

constexpr std::string_view kListTabs = R"({"browser":[{"action":"list","reason":"find the tab"}]})";

TEST_F(ProgramWithBrowser, TheBridgeOffersTheSameToolAndDrivesTheBrowserOverOneConnection) {
  auto program = signed_in_program(home, *accounts);
  ASSERT_EQ(call(program, "Connect").status, 200);
  auto agent = AgentOverBridge::start(home, program.tool_port(), dir->path() / "node.log");

  auto seen = agent.exercise();
  EXPECT_EQ(seen.at("server").at("name"), "Ovrin Browser");
  auto over_http = json::parse(call_mcp(program, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
  EXPECT_EQ(seen.at("tools"), over_http.at("result").at("tools"));
  EXPECT_TRUE(is_error(seen.at("invalid")));
  EXPECT_TRUE(text_of(seen.at("invalid")).starts_with("invalid call, nothing was executed:\n{")) << text_of(seen.at("invalid"));
  // The roster of the real browser, through the bridge.
  EXPECT_FALSE(is_error(seen.at("valid"))) << text_of(seen.at("valid"));
  EXPECT_NE(text_of(seen.at("valid")).find("\"action\": \"list\""), std::string::npos) << text_of(seen.at("valid"));
  EXPECT_EQ(text_of(seen.at("valid")).find("\"error\""), std::string::npos) << text_of(seen.at("valid"));
  // The program's own answer to the invalid call kept the client.
  EXPECT_FALSE(is_error(agent.call(kListTabs)));
  EXPECT_EQ(agent.connections(), 1u) << agent.log();
  EXPECT_EQ(agent.finish(), 0) << agent.log();
  EXPECT_EQ(program.terminate(20s), 0);
}

TEST_F(ProgramWithBrowser, TheBridgeOutlivesTheProgramAndTellsTheUserWhatToDo) {
  auto program = std::make_optional(signed_in_program(home, *accounts));
  ASSERT_EQ(call(*program, "Connect").status, 200);
  const int tool_port = program->tool_port();
  auto agent = AgentOverBridge::start(home, tool_port, dir->path() / "node.log");
  EXPECT_FALSE(is_error(agent.call(kListTabs)));
  EXPECT_EQ(program->terminate(20s), 0);
  program.reset();
  // Once with the client it had, once with none to be had.
  for (int i = 0; i < 2; ++i) {
    auto down = agent.call(kListTabs);
    EXPECT_TRUE(is_error(down));
    EXPECT_EQ(text_of(down), "Ovrin is not running. Open Ovrin Browser, connect Chrome, and try again.");
  }
  // Back with the same home, so the same token and the same signed-in user,
  // on the port the bridge knows.
  program.emplace(start_program(home, {"-headless"},
                                {{"OVRIN_API", accounts->base_url()}, {"OVRIN_TOOL_PORT", std::to_string(tool_port)}}));
  ASSERT_TRUE(program->ready(30s)) << program->log();
  ASSERT_EQ(call(*program, "Connect").status, 200);
  auto back = agent.call(kListTabs);
  EXPECT_FALSE(is_error(back)) << text_of(back);
  EXPECT_NE(text_of(back).find("\"action\": \"list\""), std::string::npos) << text_of(back);
  EXPECT_EQ(agent.connections(), 2u) << agent.log();

  const auto stranger = dir->path() / "stranger";
  ASSERT_TRUE(platform::create_dirs(stranger, fs::perms::owner_all));
  write_text(stranger / "auth.json", fmt::format(R"({{"token":"{}"}})", std::string(64, '0')));
  auto refused = AgentOverBridge::start(stranger, tool_port, dir->path() / "stranger.log").call(kListTabs);
  EXPECT_TRUE(is_error(refused));
  EXPECT_EQ(text_of(refused), "Ovrin rejected the auth token. Restart Ovrin and try again.");
  EXPECT_EQ(program->terminate(20s), 0);
}

TEST(Program, InstallsItselfIntoAnAgentClientsFileAndKeepsTheRest) {
  auto dir = TempDir::create("ovrin-program").value();
  auto home = dir.path() / "home";
  const auto user = OvrinProcess::user_home(home);
  ASSERT_TRUE(platform::create_dirs(user, fs::perms::owner_all));
  write_text(user / ".claude.json", R"({"numStartups": 12345678901234567890, "ratio": 1.50, "mcpServers": {"other": {"command": "x"}}})");
  auto program = start_program(home);
  ASSERT_TRUE(program.ready(30s)) << program.log();

  auto listed = json::parse(call(program, "ListMCPClients").body);
  auto claude_code = std::ranges::find_if(listed.as_array(), [](const auto& c) { return c.at("ID") == "claude-code"; });
  ASSERT_NE(claude_code, listed.as_array().end()) << listed;
  EXPECT_EQ(claude_code->at("MCPInstalled"), false);

  EXPECT_EQ(call(program, "InstallMCPClient", R"(["claude-code"])").status, 200);
  auto written = platform::read_file(user / ".claude.json").value();
  EXPECT_NE(written.find("12345678901234567890"), std::string::npos) << written;
  EXPECT_NE(written.find("1.50"), std::string::npos) << written;
  auto config = json::parse(written);
  EXPECT_EQ(config.at("mcpServers").at("other").at("command"), "x");
  EXPECT_NE(json::serialize(config.at("mcpServers").at("ovrin")).find(token_in(home)), std::string::npos);

  EXPECT_EQ(call(program, "UninstallMCPClient", R"(["claude-code"])").status, 200);
  config = json::parse(platform::read_file(user / ".claude.json").value());
  EXPECT_FALSE(config.at("mcpServers").as_object().contains("ovrin"));
  EXPECT_TRUE(config.at("mcpServers").as_object().contains("other"));
  EXPECT_EQ(program.terminate(20s), 0);
}

// An update renames the new build over the running executable; Claude
// Desktop must still be pointed at that path, not at the link's
// "<path> (deleted)".
TEST(Program, ClaudeDesktopGetsTheProgramsPathEvenAfterAnUpdateReplacedItsFile) {
  auto dir = TempDir::create("ovrin-program").value();
  const auto executable = dir.path() / "bin" / "ovrin";
  ASSERT_TRUE(platform::create_dirs(executable.parent_path(), fs::perms::owner_all));
  fs::copy_file(OVRIN_EXECUTABLE, executable);
  const auto home = dir.path() / "home";
  const auto claude = OvrinProcess::user_home(home) / ".config" / "Claude";
  ASSERT_TRUE(platform::create_dirs(claude, fs::perms::owner_all));
  auto program = OvrinProcess::start(executable, home).value();
  ASSERT_TRUE(program.ready(30s)) << program.log();

  const auto next = dir.path() / "bin" / "ovrin.next";
  ASSERT_TRUE(platform::write_file_atomic(next, "the next build", fs::perms(0700)));
  fs::rename(next, executable);
  ASSERT_EQ(fs::read_symlink(fmt::format("/proc/{}/exe", program.pid())).string(), executable.string() + " (deleted)");

  auto installed = call(program, "InstallMCPClient", R"(["claude-desktop"])");
  ASSERT_EQ(installed.status, 200) << installed.body;
  auto config = json::parse(platform::read_file(claude / "claude_desktop_config.json").value());
  EXPECT_EQ(config.at("mcpServers").at("ovrin"), json::parse(fmt::format(R"({{"command":{},"args":["--mcp"]}})",
                                                                        json::serialize(json::value(executable.string())))));
  EXPECT_EQ(program.terminate(20s), 0);
}

// Stand-ins for the programs the service hands things to (the desktop's
// opener, the browser): each adds a line with its name and arguments to a
// file, so a test sees what would have opened, and nothing opens.
class Openers {
 public:
  static Openers create(const fs::path& dir) {
    Openers openers(dir);
    EXPECT_TRUE(platform::create_dirs(openers.bin(), fs::perms::owner_all));
    for (const char* name : {"xdg-open", "chrome"}) {
      auto script = fmt::format("#!/bin/sh\necho \"{} $*\" >> '{}'\n", name, openers.record_.string());
      EXPECT_TRUE(platform::write_file_atomic(openers.bin() / name, script, fs::perms(0700)));
    }
    return openers;
  }
  fs::path bin() const { return dir_ / "bin"; }
  // PATH with the stand-ins first.
  std::string path() const { return bin().string() + ":" + platform::env("PATH").value_or("/usr/bin:/bin"); }
  // Whether line was recorded, waiting for the started program to write it.
  bool opened(const std::string& line) const {
    return wait_until([&] { return platform::read_file(record_).value_or("").find(line + "\n") != std::string::npos; }, 10s);
  }

 private:
  explicit Openers(fs::path dir) : dir_(std::move(dir)), record_(dir_ / "opened.txt") {}
  fs::path dir_;
  fs::path record_;
};

std::vector<std::string> keys_of(const json::value& record) {
  std::vector<std::string> keys;
  for (const auto& member : record.as_object()) keys.emplace_back(member.key());
  std::ranges::sort(keys);
  return keys;
}

// The front end's whole interface on the real program: each method once with
// good arguments, answering with its record, and with bad ones, answering
// 400 and a message that names the fault.
TEST_F(ProgramWithBrowser, EveryServiceMethodAnswersGoodArgumentsAndRefusesBadOnesWithAMessage) {
  ASSERT_TRUE(platform::create_dirs(home / "policy", fs::perms::owner_all));
  const auto policy = (home / "policy" / "no-waiting.yaml").string();
  write_text(policy, "actions:\n  deny: [wait]\n");
  const auto user = OvrinProcess::user_home(home);
  ASSERT_TRUE(platform::create_dirs(user, fs::perms::owner_all));
  write_text(user / ".claude.json", "{}");
  const auto openers = Openers::create(dir->path());
  auto program = start_program(home, {"-headless"}, {{"OVRIN_API", accounts->base_url()}, {"PATH", openers.path()}});
  ASSERT_TRUE(program.ready(30s)) << program.log();

  struct Good {
    std::string method;
    std::string args;
    std::string answer;  // the exact body
  };
  auto expect_answers = [&](std::initializer_list<Good> calls) {
    for (const auto& c : calls) {
      SCOPED_TRACE(c.method + " " + c.args);
      auto reply = call(program, c.method, c.args);
      EXPECT_EQ(reply.status, 200) << reply.body;
      EXPECT_EQ(json::parse(reply.body), json::parse(c.answer));
    }
  };
  const auto quoted = [](const std::string& text) { return json::serialize(json::value(text)); };
  const auto policies = [&](bool enabled) {
    return fmt::format(R"([{{"path":{},"displayName":"No Waiting","enabled":{}}}])", quoted(policy), enabled);
  };

  // Signed out and not connected.
  expect_answers({
      {"GetUser", "[]", "null"},
      {"IsLoggedIn", "[]", "false"},
      {"IsConnected", "[]", "false"},
      {"Tabs", "[]", "[]"},
      {"GetVersion", "[]", R"("0.6.0")"},
      {"IsChromeInstalled", "[]", "true"},
      {"UpdateState", "[]", R"("idle")"},
      {"CheckForUpdate", "[]", "null"},
      {"Disconnect", "[]", "null"},
      {"GetMCPServerInfo", "[]", fmt::format(R"({{"URL":"{}","Token":"{}"}})", program.tool_url(), token_in(home))},
      {"GetPolicies", "[]", policies(true)},
      {"SetPolicyEnabled", fmt::format("[{},false]", quoted(policy)), "null"},
      {"GetPolicies", "[]", policies(false)},
      {"SetPolicyEnabled", R"(["/not/a/loaded/policy.yaml",true])", "null"},
      {"ListMCPClients", "[]", R"([{"ID":"claude-code","Name":"Claude Code","MCPInstalled":false}])"},
      {"InstallMCPClient", R"(["claude-code"])", "null"},
      {"ListMCPClients", "[]", R"([{"ID":"claude-code","Name":"Claude Code","MCPInstalled":true}])"},
      {"UninstallMCPClient", R"(["claude-code"])", "null"},
      {"OpenDataDir", "[]", "null"},
      {"OpenPolicyDir", "[]", "null"},
      {"OpenChromeDebuggingSettings", "[]", "null"},
      {"MarkSetupCompleted", "[true]", "null"},
  });
  EXPECT_TRUE(openers.opened("xdg-open " + home.string()));
  EXPECT_TRUE(openers.opened("xdg-open " + (home / "policy").string()));
  EXPECT_TRUE(openers.opened("chrome chrome://inspect/#remote-debugging"));

  const std::vector<std::string> config_members = {"CDPToken",  "CDPUrl",  "ChromeDataDir",  "DemoMode", "MaxOutput",
                                                   "MaxWorkers", "Policies", "SetupCompleted", "Timeout"};
  auto config = json::parse(call(program, "GetConfig").body);
  EXPECT_EQ(keys_of(config), config_members);
  EXPECT_EQ(config.at("SetupCompleted"), true);
  EXPECT_EQ(keys_of(json::parse(call(program, "GetDefaultConfig").body)), config_members);
  config.as_object()["MaxOutput"] = 12345;
  expect_answers({{"SaveConfig", json::serialize(json::array{config}), "null"}});
  EXPECT_EQ(json::parse(call(program, "GetConfig").body).at("MaxOutput"), 12345);

  // Signed in and connected, with a tab an agent opened.
  EXPECT_EQ(call(program, "RequestSignInCode", R"(["ada@example.com"])").status, 200);
  auto code = accounts->code_for("ada@example.com");
  ASSERT_TRUE(code) << code.error().message();
  expect_answers({
      {"VerifySignInCode", fmt::format(R"(["ada@example.com","{}"])", *code), "null"},
      {"IsLoggedIn", "[]", "true"},
      {"FetchUser", "[]", R"({"user":{"email":"ada@example.com"}})"},
      {"GetUser", "[]", R"({"user":{"email":"ada@example.com"}})"},
      {"GetLog", "[]", R"({"entries":[]})"},
      {"Connect", "[]", "null"},
      {"IsConnected", "[]", "true"},
  });
  const auto page = pages->url("/tabwright/page.html");
  call_tool(program, fmt::format(R"({{"tabs":[{{"tab":"new","output":"none","actions":[)"
                              R"({{"action":"open","url":"{}","reason":"read it"}}]}}]}})",
                              page));
  auto tabs = json::parse(call(program, "Tabs").body).as_array();
  ASSERT_EQ(tabs.size(), 1u) << json::serialize(tabs);
  EXPECT_EQ(keys_of(tabs[0]), (std::vector<std::string>{"Attached", "Prefix", "Title", "URL"}));
  EXPECT_EQ(tabs[0].at("URL").as_string(), page);
  const std::string tab = std::string(tabs[0].at("Prefix").as_string());
  expect_answers({{"ActivateTab", fmt::format(R"(["{}"])", tab), "null"}});

  struct Bad {
    std::string method;
    std::string args;
    std::string message;
  };
  const std::vector<std::string> without_arguments = {
      "CheckForUpdate", "Connect", "Disconnect", "FetchUser", "GetConfig", "GetDefaultConfig", "GetLog",
      "GetMCPServerInfo", "GetPolicies", "GetUser", "GetVersion", "IsChromeInstalled", "IsConnected", "IsLoggedIn",
      "ListMCPClients", "Logout", "OpenChromeDebuggingSettings", "OpenDataDir", "OpenPolicyDir", "RestartForUpdate",
      "Tabs", "UpdateState"};
  std::vector<Bad> bad;
  for (const auto& method : without_arguments) bad.push_back({method, "[1]", method + " takes 0 arguments, got 1"});
  bad.insert(bad.end(), {
      {"ActivateTab", "[]", "ActivateTab takes 1 argument, got 0"},
      {"ActivateTab", "[7]", "argument 1 of ActivateTab: expected a string"},
      {"ActivateTab", R"(["zzzzzzz"])", "tab not found: zzzzzzz"},
      {"Connect", "[]", "already connected"},
      {"InstallMCPClient", R"(["vim"])", "unknown MCP client: vim"},
      {"InstallMCPClient", "[true]", "argument 1 of InstallMCPClient: expected a string"},
      {"UninstallMCPClient", R"(["vim"])", "unknown MCP client: vim"},
      {"UninstallMCPClient", "[]", "UninstallMCPClient takes 1 argument, got 0"},
      {"MarkSetupCompleted", R"(["yes"])", "argument 1 of MarkSetupCompleted: expected a boolean"},
      {"RequestSignInCode", "[null]", "argument 1 of RequestSignInCode: expected a string"},
      {"RequestSignInCode", R"(["not an address"])", "invalid request: email: not an e-mail address"},
      {"VerifySignInCode", R"(["ada@example.com"])", "VerifySignInCode takes 2 arguments, got 1"},
      {"VerifySignInCode", R"(["ada@example.com",123456])", "argument 2 of VerifySignInCode: expected a string"},
      {"VerifySignInCode", R"(["ada@example.com","000000"])", "invalid or expired code: wrong or expired code"},
      {"SaveConfig", "[null]", "config must not be nil"},
      {"SaveConfig", R"(["big"])", "config: expected an object"},
      {"SaveConfig", R"([{"MaxOutput":"big"}])", "config member MaxOutput: not a number"},
      {"SetPolicyEnabled", R"(["x","yes"])", "argument 2 of SetPolicyEnabled: expected a boolean"},
      {"RestartForUpdate", "[]", "updates are off: no manifest URL is configured"},
      {"Tabs", "{}", "arguments of Tabs: not a JSON array"},
  });
  for (const auto& c : bad) {
    SCOPED_TRACE(c.method + " " + c.args);
    auto reply = call(program, c.method, c.args);
    EXPECT_EQ(reply.status, 400) << reply.body;
    EXPECT_EQ(json::parse(reply.body).at("message"), c.message.c_str());
  }
  auto unknown = call(program, "Eval", "[]");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(json::parse(unknown.body).at("message"), R"(unknown method "Eval")");

  // Back to the start.
  expect_answers({
      {"Disconnect", "[]", "null"},
      {"IsConnected", "[]", "false"},
      {"Logout", "[]", "null"},
      {"IsLoggedIn", "[]", "false"},
      {"GetUser", "[]", "null"},
  });
  EXPECT_EQ(program.terminate(20s), 0);
}

}  // namespace
}  // namespace ovrin::test
