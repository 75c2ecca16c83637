/*
 * Runs the built executable as a separate process and checks what a user, the front end or an
 * agent client gets from it: exit statuses, log lines, files and modes in its home, HTTP replies
 * and tool answers. A test makes a temporary home, seeds it with files where the case needs them,
 * starts the program and waits for Ready before calling it. What has to survive a restart, or be
 * shared with the `-mcp` bridge, travels through that home on disk. AgentOverBridge puts a Node
 * client and the bridge in front of the tool server, Openers swaps desktop programs through PATH,
 * and storedLog polls for entries that arrive late.
 */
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

// Takes one home through three phases: a first start that creates the files, a second that keeps
// the token while tightening modes, and two starts on an unusable auth.json that must produce a
// new token. The inner scopes destroy one program object before the next start on the same home.
TEST(Program, AFreshHomeGetsItsFilesAndKeepsItsTokenAcrossStarts) {
  auto dir = TempDir::Create("ovrin-program").value();
  auto home = dir.Path() / "home";
  // Declared outside the scopes because both later phases compare against the first start's token.
  std::string token;
  {
    auto program = startProgram(home);
    // The program creates its files while starting, so they are looked at after Ready. The fatal
    // assertion stops the test with the log at hand, instead of letting the file reads below fail
    // for a less obvious reason.
    ASSERT_TRUE(program.Ready(30s)) << program.Log();
    EXPECT_TRUE(fs::is_directory(home / "policy"));
    EXPECT_TRUE(fs::exists(home / "config.yml"));
    token = tokenIn(home);
    // The token must be 64 lowercase hex digits, the text form of 32 bytes. find_first_not_of
    // gives npos when no other character occurs.
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Another user of the machine reads nothing here.
    for (const auto& [path, mode] : {std::pair{home, 0700}, {home / "policy", 0700}, {home / "config.yml", 0600},
                                     {home / "auth.json", 0600}, {home / "ui.json", 0600}}) {
      // The mode is compared whole, so a missing owner bit fails as much as an extra group bit.
      // Directories carry the execute bit (0700) because the owner can't enter them without it;
      // files do without (0600).
      EXPECT_EQ(modeOf(path), fs::perms(mode)) << path;
    }
    // npos is the wanted result here, the reverse of the log searches below that use EXPECT_NE.
    EXPECT_EQ(program.Log().find(program.Secret()), std::string::npos) << "the secret was logged";
    EXPECT_EQ(program.Terminate(20s), 0);
    // ui.json goes with a running instance: it was there with mode 0600 above and must be gone
    // after an orderly exit. auth.json stays, which is how the second start finds the same token.
    EXPECT_FALSE(fs::exists(home / "ui.json"));
  }
  {
    // As an earlier version left it: open to everyone.
    fs::permissions(home, fs::perms(0755));
    // The modes are loosened while no program runs, so the second start meets existing
    // directories. Setting the mode at creation alone would leave these two at 0755 and 0775.
    fs::permissions(home / "policy", fs::perms(0775));
    auto program = startProgram(home);
    ASSERT_TRUE(program.Ready(30s)) << program.Log();
    // Tightening the modes must not cost the user the token, since clients configured with it
    // would then be refused.
    EXPECT_EQ(tokenIn(home), token);
    EXPECT_EQ(modeOf(home), fs::perms(0700));
    EXPECT_EQ(modeOf(home / "policy"), fs::perms(0700));
    EXPECT_NE(program.Log().find(home.string() + ": was open to other users; now only yours"), std::string::npos)
        << program.Log();
    EXPECT_EQ(program.Terminate(20s), 0);
  }
  // The first text parses but its token has no characters; the second is not JSON at all. Neither
  // may keep the program from starting, and both are replaced by a full token.
  for (std::string broken : {R"({"token":""})", "not json"}) {
    writeText(home / "auth.json", broken);
    auto program = startProgram(home);
    ASSERT_TRUE(program.Ready(30s)) << program.Log();
    auto fresh = tokenIn(home);
    EXPECT_EQ(fresh.size(), 64u) << broken;
    // The comparison is with the token of the first phase, which the file no longer holds, so a
    // match would mean the old one was kept somewhere else.
    EXPECT_NE(fresh, token);
    EXPECT_EQ(program.Terminate(20s), 0);
  }
}

// The two instances have separate homes, so the tool port is what they collide on. The second is
// awaited with WaitExit and not Ready, because it is expected to give up.
TEST(Program, ASecondInstanceFailsOnTheTakenPort) {
  auto dir = TempDir::Create("ovrin-program").value();
  auto first = startProgram(dir.Path() / "first");
  ASSERT_TRUE(first.Ready(30s)) << first.Log();
  // The port is taken from the running first instance and not fixed in the test, so the test needs
  // no particular number to be free.
  const auto taken = std::to_string(first.ToolPort());
  auto second = startProgram(dir.Path() / "second", {"-headless"}, {{"OVRIN_TOOL_PORT", taken}});
  EXPECT_EQ(second.WaitExit(30s), 1);
  EXPECT_NE(second.Log().find("listening on 127.0.0.1:" + taken), std::string::npos) << second.Log();
  EXPECT_EQ(first.Terminate(20s), 0);
}

// Keeps two statuses apart: 2 for a command line the program can't parse, 1 for a bridge that was
// asked for correctly but can't start.
TEST(Program, CommandLineMistakesAndTheBridgeExitWithTheirStatus) {
  auto dir = TempDir::Create("ovrin-program").value();
  auto wrong = startProgram(dir.Path() / "wrong", {"-nonsense"});
  EXPECT_EQ(wrong.WaitExit(30s), 2);
  EXPECT_NE(wrong.Log().find("flag provided but not defined: -nonsense"), std::string::npos) << wrong.Log();
  // The log also has to mention a flag that does exist, so a mistyped one leads the user to the
  // real ones.
  EXPECT_NE(wrong.Log().find("-mcp"), std::string::npos);
  // The bridge needs the token the program writes on its first run.
  auto bridge = startProgram(dir.Path() / "bridge", {"--mcp"});
  // This run spells the flag `--mcp` and the one below `-mcp`; both must reach the bridge.
  EXPECT_EQ(bridge.WaitExit(30s), 1);
  // The message has to contain the home the bridge looked in, since a wrong OVRIN_HOME would show
  // itself there.
  EXPECT_NE(bridge.Log().find(fmt::format("auth.json not found in {}: open Ovrin once so it writes its token there, "
                                          "then restart the agent client",
                                          (dir.Path() / "bridge").string())),
            std::string::npos)
      << bridge.Log();
  // The program has not run in this home, so the test makes the directory itself before writing
  // into it.
  ASSERT_TRUE(platform::createDirs(dir.Path() / "empty", fs::perms::owner_all));
  writeText(dir.Path() / "empty" / "auth.json", R"({"token":""})");
  auto empty = startProgram(dir.Path() / "empty", {"-mcp"});
  EXPECT_EQ(empty.WaitExit(30s), 1);
  // A file without a usable token gets another message than a missing file, though the status is 1
  // for both.
  EXPECT_NE(empty.Log().find("AuthToken is required"), std::string::npos) << empty.Log();
}


// However the agent client lets go of `ovrin -mcp`, it ends by itself with a
// status that says whether anything went wrong, and says why in its log.
TEST(Program, TheBridgeEndsOnAnInterruptATerminationOrAClosedOutput) {
  // One way of letting go of a running bridge, with the exit status and the piece of log text it
  // must lead to.
  struct Case {
    std::string_view name;
    std::function<void(PipedProcess&)> letGo;
    int status;
    std::string_view logged;
  };
  // Id 2 sets this request apart from the ping with id 1 that is answered before the bridge is let
  // go.
  constexpr std::string_view kPing = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
  // Both signals count as an orderly end and give 0. A reply that can't be delivered is a failure
  // and gives 1.
  const Case cases[] = {
      {"interrupt", [](PipedProcess& bridge) { ::kill(bridge.Process().PID(), SIGINT); }, 0, "bridge shutting down"},
      {"termination", [](PipedProcess& bridge) { ::kill(bridge.Process().PID(), SIGTERM); }, 0, "bridge shutting down"},
      {"closed output",
       [&](PipedProcess& bridge) {
         // The output is closed before the ping goes out, because a closed pipe shows itself on a
         // write: the reply to this ping is what fails. The bridge must also outlive SIGPIPE,
         // whose default action would end it before it could log the error.
         bridge.CloseOutput();
         EXPECT_TRUE(bridge.Send(kPing));
       },
       1, "stdio: writing a reply: Broken pipe"},
  };
  auto dir = TempDir::Create("ovrin-program").value();
  const auto home = dir.Path() / "home";
  ASSERT_TRUE(platform::createDirs(home, fs::perms::owner_all));
  // One character is token enough here: the bridge has to find one to start, but the pings are
  // answered without the program.
  writeText(home / "auth.json", R"({"token":"t"})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A log per case, such as interrupt.log, keeps a line from an earlier case from satisfying a
    // later one. Both signals log the same text, so a shared file would hide a missing line.
    const auto log = dir.Path() / fmt::format("{}.log", c.name);
    auto bridge = PipedProcess::Start(
                      {.program = OVRIN_EXECUTABLE, .args = {"-mcp"}, .env = {{"OVRIN_HOME", home.string()}}, .logFile = log})
                      .value();
    // Serving: it answers what needs no program.
    ASSERT_TRUE(bridge.Send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"));
    // Waiting for the reply makes sure the bridge is serving. A signal sent straight after the
    // start could hit a process that has not installed its handlers yet.
    auto pong = bridge.Receive(30s);
    ASSERT_TRUE(pong) << pong.error().Message();
    EXPECT_EQ(json::parse(*pong).at("id"), 1);

    c.letGo(bridge);
    EXPECT_EQ(bridge.Process().WaitExit(30s), c.status);
    // The log is read after the exit, when the last line has been written.
    EXPECT_NE(platform::readFile(log).value_or("").find(c.logged), std::string::npos) << platform::readFile(log).value_or("");
  }
}

// Follows one program through connecting, the access checks, the loss of its browser and a
// connection to another browser. The event stream is opened before the browser is killed, and the
// configuration is changed before the second Connect.
TEST(Program, ServiceInterfaceConnectsAndReportsALostBrowser) {
  auto chromium = Chromium::Start();
  ASSERT_TRUE(chromium) << chromium.error().Message();
  auto dir = TempDir::Create("ovrin-program").value();
  auto home = dir.Path() / "home";
  ASSERT_TRUE(prepareHome(home, *chromium));
  auto program = startProgram(home);
  ASSERT_TRUE(program.Ready(30s)) << program.Log();

  // Without a browser the list of tabs is an empty array and not an error, so the front end can
  // ask at any time.
  EXPECT_EQ(call(program, "Tabs").body, "[]");
  EXPECT_EQ(call(program, "IsConnected").body, "false");
  auto connected = call(program, "Connect");
  EXPECT_EQ(connected.status, 200) << connected.body;
  EXPECT_EQ(call(program, "IsConnected").body, "true");
  // A repeated Connect is refused and not quietly accepted. The existing connection stays, as the
  // later disconnect event shows.
  auto again = call(program, "Connect");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(json::parse(again.body).at("message"), "already connected");
  // Bodies are JSON, so a string answer carries its quotes.
  EXPECT_EQ(call(program, "GetVersion").body, "\"0.6.0\"");

  // The guard: no secret, a wrong one, another host.
  auto port = program.Port();
  // Called without the helper, since the helper's calls are accepted and this one must go out with
  // no Authorization header.
  EXPECT_EQ(httpCall(port, {.method = "POST", .target = "/api/IsConnected", .headers = {}, .body = "[]"})->status, 401);
  EXPECT_EQ(httpCall(port, {.method = "POST",
                             .target = "/api/IsConnected",
                             .headers = {{"Authorization", "Bearer " + std::string(64, '0')}},
                             .body = "[]"})
                ->status,
            401);
  // The secret is the right one here, so the 403 comes from the Host header alone. Missing or
  // wrong credentials give 401 instead.
  EXPECT_EQ(httpCall(port, {.method = "POST",
                             .target = "/api/IsConnected",
                             .headers = {{"Authorization", "Bearer " + program.Secret()}, {"Host", "evil.example"}},
                             .body = "[]"})
                ->status,
            403);

  // Opened before the kill, so the event can't be sent while nobody listens.
  auto events = StreamingReply::Open(port, {.method = "GET",
                                            .target = "/api/events",
                                            .headers = {{"Authorization", "Bearer " + program.Secret()}},
                                            .body = {}});
  ASSERT_TRUE(events) << events.error().Message();
  EXPECT_EQ(events->Status(), 200);
  chromium->Kill();
  // Told as soon as the connection ends, with no call in flight.
  auto disconnected = events->ReadUntil("data: [null]\n\n");
  // ReadUntil stops at the blank line that ends a server-sent event. The text read so far must
  // then hold the event's name as well as its data.
  ASSERT_TRUE(disconnected) << disconnected.error().Message();
  EXPECT_NE(disconnected->find("event: browser:disconnected"), std::string::npos) << *disconnected;
  EXPECT_EQ(call(program, "IsConnected").body, "false");
  // Connect dials the browser started after it, where a connection still
  // counted would answer that it is connected.
  auto successor = Chromium::Start();
  ASSERT_TRUE(successor) << successor.error().Message();
  // The configuration is read, changed in one member and sent back whole, so the other members
  // keep their values. The running program has to dial the new directory on the next Connect,
  // without a restart.
  auto config = json::parse(call(program, "GetConfig").body);
  config.as_object()["ChromeDataDir"] = successor->ProfileDir().string();
  EXPECT_EQ(call(program, "SaveConfig", json::serialize(json::array{config})).status, 200);
  auto reconnected = call(program, "Connect");
  EXPECT_EQ(reconnected.status, 200) << reconnected.body;
  EXPECT_EQ(call(program, "IsConnected").body, "true");
  EXPECT_EQ(program.Terminate(20s), 0);
}

// No browser is connected in this test, which makes the outcome readable: a call that passes the
// policy ends in kNotConnected, and one stopped by it ends in kRefused. It also fixes the order,
// policy before connection.
TEST(Program, APolicyFileTakesEffectOnTheNextCallAndItsSwitchLiftsIt) {
  auto accounts = AccountService::Start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE).value();
  auto dir = TempDir::Create("ovrin-program").value();
  auto home = dir.Path() / "home";
  // Signed in from the start, because a signed-out tool call gets a message of its own, which
  // would hide both answers compared here.
  auto program = signedInProgram(home, *accounts);
  // The tab need not exist: the call is turned away by the policy or by the missing browser before
  // a tab matters.
  constexpr std::string_view kWait =
      R"({"tabs":[{"tab":"abcdef0","output":"none","actions":[{"action":"wait","duration":"1ms","reason":"test"}]}]})";
  constexpr std::string_view kRefused = R"(action "wait" is blocked by policy)";
  constexpr std::string_view kNotConnected = "Browser is not connected. Click connect in the Ovrin app";
  EXPECT_EQ(callTool(program, kWait), kNotConnected);

  const auto file = (home / "policy" / "no-listing.yaml").string();
  // Written while the program runs, so it has to notice the new file by itself.
  writeText(file, "actions:\n  deny: [wait]\n");
  // The display name comes from the file name: no-listing.yaml turns into "No Listing". Once the
  // list shows it, the next tool call must already obey it.
  EXPECT_TRUE(waitUntil([&] { return call(program, "GetPolicies").body.find("No Listing") != std::string::npos; }, 10s));
  // Both sides are parsed, so spacing and member order don't count. Serializing the path adds its
  // quotes and escapes, and the doubled braces are single ones after fmt.
  EXPECT_EQ(json::parse(call(program, "GetPolicies").body),
            json::parse(fmt::format(R"([{{"path":{},"displayName":"No Listing","enabled":true}}])",
                                    json::serialize(json::value(file)))));
  EXPECT_EQ(callTool(program, kWait), kRefused);

  // The path is the key: it must be the same string GetPolicies reports for the file.
  EXPECT_EQ(call(program, "SetPolicyEnabled", fmt::format("[{},false]", json::serialize(json::value(file)))).status, 200);
  EXPECT_EQ(callTool(program, kWait), kNotConnected);
  // The switch is stored in config.yml and the policy file itself stays as it was.
  EXPECT_NE(platform::readFile(home / "config.yml").value().find("enabled: false"), std::string::npos);
  EXPECT_EQ(program.Terminate(20s), 0);
}

// The stored activity log through the program, oldest first, once it holds
// at least count entries.
json::array storedLog(const OvrinProcess& program, std::size_t count) {
  // Kept outside the lambda so that the last reply is still there after the wait has ended.
  json::array entries;
  // The result of the wait is not looked at: on a timeout the caller gets the entries that did
  // arrive, so callers assert the size before indexing. The long limit leaves time for entries
  // held back during an outage.
  waitUntil(
      [&] {
        auto reply = call(program, "GetLog");
        // A reply other than 200 leaves the entries of the previous round in place, and polling
        // goes on.
        if (reply.status == 200) entries = json::parse(reply.body).at("entries").as_array();
        return entries.size() >= count;
      },
      90s);
  // GetLog answers newest first; reversing lets the tests index entries in the order the actions
  // ran.
  std::reverse(entries.begin(), entries.end());
  return entries;
}

// Counts log entries across three situations. The refused signed-out call adds none, the signed-in
// call with two actions adds two, and the call made while the account service is down adds one
// that arrives later: 0, then 2, then 3.
TEST_F(ProgramWithBrowser, AgentsActOnlyWhileSignedInAndEveryActionReachesTheActivityLogEvenAfterAnOutage) {
  auto program = startProgram(home_, {"-headless"}, {{"OVRIN_API", accounts_->BaseURL()}});
  ASSERT_TRUE(program.Ready(30s)) << program.Log();
  // Connecting first leaves the missing sign-in as the one reason for the refusal below.
  ASSERT_EQ(call(program, "Connect").status, 200);
  const auto list = R"({"browser":[{"action":"list","reason":"look"}]})";
  EXPECT_EQ(callTool(program, list), "Sign in to Ovrin in the desktop app to use this tool");
  EXPECT_EQ(call(program, "IsLoggedIn").body, "false");

  signIn(program, *accounts_);
  EXPECT_EQ(call(program, "IsLoggedIn").body, "true");
  const auto page = pages_->URL("/tabwright/page.html");
  // One call with two actions of different outcome: the open succeeds, while the click names an
  // element it can't act on and fails. Both must be logged.
  const auto acted = callTool(program, fmt::format(R"({{"tabs":[{{"tab":"new","output":"none","actions":[)"
                                                R"({{"action":"open","url":"{}","reason":"read it"}},)"
                                                R"({{"action":"click","id":"0000000","reason":"press it"}}]}}]}})",
                                                page));
  EXPECT_NE(acted.find(R"("action": "click")"), std::string::npos) << acted;
  auto entries = storedLog(program, 2);
  ASSERT_EQ(entries.size(), 2u) << json::serialize(entries);
  EXPECT_EQ(entries[0].at("action_name"), "open");
  EXPECT_EQ(entries[0].at("url").as_string(), page);
  // Success is told by the absence of the error member, not by an empty one; a failed action has
  // an object with a message there.
  EXPECT_FALSE(entries[0].as_object().contains("error"));
  EXPECT_EQ(entries[1].at("action_name"), "click");
  EXPECT_EQ(entries[1].at("target"), "0000000");
  EXPECT_TRUE(entries[1].at("error").as_object().contains("message"));

  // Away, the service holds up nothing; back, it gets what it missed.
  ASSERT_TRUE(accounts_->Stop());
  // The tool still answers with the list while the service is down, so logging must not block or
  // fail the action.
  EXPECT_NE(callTool(program, list).find("\"action\": \"list\""), std::string::npos);
  ASSERT_TRUE(accounts_->Restart());
  // Waits for two old entries plus the missed one. The exact size below also catches an entry that
  // was delivered twice.
  entries = storedLog(program, 3);
  ASSERT_EQ(entries.size(), 3u) << json::serialize(entries);
  EXPECT_EQ(entries[2].at("action_name"), "list");
  EXPECT_EQ(program.Terminate(20s), 0);
}

// An agent client that starts `ovrin -mcp` as its server, as Claude Desktop
// does: the TypeScript SDK's stdio client (mcp_client/bridge.mjs), asked one
// thing at a time, forwarding to the tool server on tool_port. The bridge's
// log lines land in log.
class AgentOverBridge {
 public:
  // The process moves into the returned object. The port is used twice: in the environment, for
  // the bridge to connect to, and in the constructor, to build the log line that Connections
  // counts.
  static AgentOverBridge Start(const fs::path& home, int toolPort, const fs::path& log) {
    auto node = PipedProcess::Start({.program = OVRIN_NODE,
                                     .args = {OVRIN_E2E_DIR "/mcp_client/bridge.mjs", OVRIN_EXECUTABLE, home.string()},
                                     .env = {{"OVRIN_TOOL_PORT", std::to_string(toolPort)}},
                                     .logFile = log});
    EXPECT_TRUE(node) << node.error().Message();
    return AgentOverBridge(std::move(node).value(), toolPort, log);
  }

  // What the calls every end-to-end client makes saw.
  json::object Exercise() { return ask(R"({"exercise":true})"); }
  // The tool's answer to these arguments.
  json::object Call(std::string_view arguments) { return ask(fmt::format(R"({{"call":{}}})", arguments)); }
  // How often the bridge connected to the program so far.
  std::size_t Connections() const {
    const auto text = Log();
    std::size_t count = 0;
    // The search resumes one character after the last hit until find gives npos. Two connect lines
    // in the log thus give 2.
    for (auto at = text.find(connected_); at != std::string::npos; at = text.find(connected_, at + 1)) ++count;
    return count;
  }
  // Closes the client, and with it the bridge: the client's exit status.
  std::optional<int> Finish() {
    // Closing the input is what tells the client to stop, so it has to come before the wait.
    node_.CloseInput();
    return node_.Process().WaitExit(60s);
  }
  // A log that can't be read counts as empty, so the failure messages and Connections work even
  // before anything was logged.
  std::string Log() const { return platform::readFile(log_).value_or(""); }

 private:
  // The port is part of the counted line, so a connection to another port would not be counted.
  AgentOverBridge(PipedProcess node, int toolPort, fs::path log)
      : node_(std::move(node)),
        log_(std::move(log)),
        connected_(fmt::format("Ovrin MCP stdio bridge connected to http://127.0.0.1:{}/mcp", toolPort)) {}
  // Sends one line and reads one line back, so an answer belongs to the request just sent as long
  // as callers take turns. If no line comes, the test is marked failed and the caller gets an
  // empty object.
  json::object ask(std::string_view request) {
    EXPECT_TRUE(node_.Send(request));
    auto line = node_.Receive(120s);
    EXPECT_TRUE(line) << line.error().Message() << "\n" << Log();
    auto answer = line ? json::parse(*line).as_object() : json::object{};
    // A thrown member fails the test here. A tool result marked isError passes through, since
    // callers expect it in some cases.
    EXPECT_FALSE(answer.contains("thrown")) << answer << "\n" << Log();
    return answer;
  }

  PipedProcess node_;
  fs::path log_;
  std::string connected_;  // the line the bridge logs on connecting
};

// The first text of a tool result, and whether it is an error.
std::string textOf(const json::value& result) { return std::string(result.at("content").at(0).at("text").as_string()); }
// A successful result may leave the member out, and `at` throws on a missing key, so contains is
// asked first.
bool isError(const json::value& result) {
  return result.as_object().contains("isError") && result.at("isError") == true;
}

// Listing needs no tab and changes nothing in the browser, so it can be repeated as a probe in any
// state.
constexpr std::string_view kListTabs = R"({"browser":[{"action":"list","reason":"find the tab"}]})";

// Compares what a client sees through the bridge with what the program says over HTTP, then checks
// an invalid and a valid call. The browser is connected before the agent starts, since the valid
// call needs it.
TEST_F(ProgramWithBrowser, TheBridgeOffersTheSameToolAndDrivesTheBrowserOverOneConnection) {
  auto program = signedInProgram(home_, *accounts_);
  ASSERT_EQ(call(program, "Connect").status, 200);
  auto agent = AgentOverBridge::Start(home_, program.ToolPort(), dir_->Path() / "node.log");

  auto seen = agent.Exercise();
  EXPECT_EQ(seen.at("server").at("name"), "Ovrin Browser");
  // The same question put to the program directly. The lists are compared whole, so a difference
  // in a name, description or schema fails the test.
  auto overHTTP = json::parse(callMCP(program, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
  EXPECT_EQ(seen.at("tools"), overHTTP.at("result").at("tools"));
  EXPECT_TRUE(isError(seen.at("invalid")));
  // The opening brace is part of the expected text: details in JSON follow the first line.
  EXPECT_TRUE(textOf(seen.at("invalid")).starts_with("invalid call, nothing was executed:\n{")) << textOf(seen.at("invalid"));
  // The roster of the real browser, through the bridge.
  EXPECT_FALSE(isError(seen.at("valid"))) << textOf(seen.at("valid"));
  EXPECT_NE(textOf(seen.at("valid")).find("\"action\": \"list\""), std::string::npos) << textOf(seen.at("valid"));
  // A result can succeed as a whole and still report a failed action inside, so the text is
  // searched for an error too.
  EXPECT_EQ(textOf(seen.at("valid")).find("\"error\""), std::string::npos) << textOf(seen.at("valid"));
  // The program's own answer to the invalid call kept the client.
  EXPECT_FALSE(isError(agent.Call(kListTabs)));
  EXPECT_EQ(agent.Connections(), 1u) << agent.Log();
  // The client ends before the program does, so its status reflects an orderly close and not a
  // lost connection.
  EXPECT_EQ(agent.Finish(), 0) << agent.Log();
  EXPECT_EQ(program.Terminate(20s), 0);
}

// Keeps one agent and its bridge running while the program stops and comes back. The tool port
// must stay the same throughout, as the bridge was told it once at its start.
TEST_F(ProgramWithBrowser, TheBridgeOutlivesTheProgramAndTellsTheUserWhatToDo) {
  // An optional lets the test destroy the program and build another in its place while the agent
  // lives on.
  auto program = std::make_optional(signedInProgram(home_, *accounts_));
  ASSERT_EQ(call(*program, "Connect").status, 200);
  // Copied now, because the program object is gone by the time the restart needs the number.
  const int toolPort = program->ToolPort();
  auto agent = AgentOverBridge::Start(home_, toolPort, dir_->Path() / "node.log");
  EXPECT_FALSE(isError(agent.Call(kListTabs)));
  EXPECT_EQ(program->Terminate(20s), 0);
  program.reset();
  // Once with the client it had, once with none to be had.
  for (int i = 0; i < 2; ++i) {
    auto down = agent.Call(kListTabs);
    EXPECT_TRUE(isError(down));
    // The failure comes back as a tool result with advice for the user, and the bridge stays up to
    // answer the next call.
    EXPECT_EQ(textOf(down), "Ovrin is not running. Open Ovrin Browser, connect Chrome, and try again.");
  }
  // Back with the same home, so the same token and the same signed-in user,
  // on the port the bridge knows.
  program.emplace(startProgram(home_, {"-headless"},
                                {{"OVRIN_API", accounts_->BaseURL()}, {"OVRIN_TOOL_PORT", std::to_string(toolPort)}}));
  ASSERT_TRUE(program->Ready(30s)) << program->Log();
  // The browser connection belonged to the old process, so it has to be made again before a list
  // call can succeed.
  ASSERT_EQ(call(*program, "Connect").status, 200);
  auto back = agent.Call(kListTabs);
  EXPECT_FALSE(isError(back)) << textOf(back);
  EXPECT_NE(textOf(back).find("\"action\": \"list\""), std::string::npos) << textOf(back);
  // One connection from before the stop and one after the restart; the two failed calls in between
  // must not add any.
  EXPECT_EQ(agent.Connections(), 2u) << agent.Log();

  const auto stranger = dir_->Path() / "stranger";
  ASSERT_TRUE(platform::createDirs(stranger, fs::perms::owner_all));
  writeText(stranger / "auth.json", fmt::format(R"({{"token":"{}"}})", std::string(64, '0')));
  // A second bridge on the same port but with another home, hence another token. The temporary
  // client ends with this statement; the answer is returned by value and outlives it.
  auto refused = AgentOverBridge::Start(stranger, toolPort, dir_->Path() / "stranger.log").Call(kListTabs);
  EXPECT_TRUE(isError(refused));
  // A refused token has its own message, so the user isn't told to open a program that is already
  // running.
  EXPECT_EQ(textOf(refused), "Ovrin rejected the auth token. Restart Ovrin and try again.");
  EXPECT_EQ(program->Terminate(20s), 0);
}

// Installs and removes one entry in a client's own file. What the program did not write there has
// to survive both steps.
TEST(Program, InstallsItselfIntoAnAgentClientsFileAndKeepsTheRest) {
  auto dir = TempDir::Create("ovrin-program").value();
  auto home = dir.Path() / "home";
  // The client's file is placed in the user home that goes with this program's home, and before
  // the start, so the program finds an existing file to edit.
  const auto user = OvrinProcess::UserHome(home);
  ASSERT_TRUE(platform::createDirs(user, fs::perms::owner_all));
  // Holds numbers that a round trip through common types would change. 12345678901234567890 is
  // above the signed 64-bit limit of 9223372036854775807 and has no exact double, and 1.50 would
  // come back as 1.5.
  writeText(user / ".claude.json", R"({"numStartups": 12345678901234567890, "ratio": 1.50, "mcpServers": {"other": {"command": "x"}}})");
  auto program = startProgram(home);
  ASSERT_TRUE(program.Ready(30s)) << program.Log();

  auto listed = json::parse(call(program, "ListMCPClients").body);
  auto claudeCode = std::ranges::find_if(listed.as_array(), [](const auto& c) { return c.at("ID") == "claude-code"; });
  // Fatal, because the iterator is dereferenced next.
  ASSERT_NE(claudeCode, listed.as_array().end()) << listed;
  EXPECT_EQ(claudeCode->at("MCPInstalled"), false);

  EXPECT_EQ(call(program, "InstallMCPClient", R"(["claude-code"])").status, 200);
  auto written = platform::readFile(user / ".claude.json").value();
  // Searched in the raw text, since parsing would make 1.50 and 1.5 look alike.
  EXPECT_NE(written.find("12345678901234567890"), std::string::npos) << written;
  EXPECT_NE(written.find("1.50"), std::string::npos) << written;
  auto config = json::parse(written);
  EXPECT_EQ(config.at("mcpServers").at("other").at("command"), "x");
  // The entry is searched as text: the test requires that it carries the token, not in which
  // member.
  EXPECT_NE(json::serialize(config.at("mcpServers").at("ovrin")).find(tokenIn(home)), std::string::npos);

  EXPECT_EQ(call(program, "UninstallMCPClient", R"(["claude-code"])").status, 200);
  config = json::parse(platform::readFile(user / ".claude.json").value());
  // Only the program's own entry goes; mcpServers stays with its other member.
  EXPECT_FALSE(config.at("mcpServers").as_object().contains("ovrin"));
  EXPECT_TRUE(config.at("mcpServers").as_object().contains("other"));
  EXPECT_EQ(program.Terminate(20s), 0);
}

// An update renames the new build over the running executable; Claude
// Desktop must still be pointed at that path, not at the link's
// "<path> (deleted)".
TEST(Program, ClaudeDesktopGetsTheProgramsPathEvenAfterAnUpdateReplacedItsFile) {
  auto dir = TempDir::Create("ovrin-program").value();
  // A copy is run, because the test renames another file over it and must leave the built
  // executable alone.
  const auto executable = dir.Path() / "bin" / "ovrin";
  ASSERT_TRUE(platform::createDirs(executable.parent_path(), fs::perms::owner_all));
  fs::copy_file(OVRIN_EXECUTABLE, executable);
  const auto home = dir.Path() / "home";
  // The client's directory exists but its configuration file does not, so installing has to create
  // the file.
  const auto claude = OvrinProcess::UserHome(home) / ".config" / "Claude";
  ASSERT_TRUE(platform::createDirs(claude, fs::perms::owner_all));
  // Started through OvrinProcess directly, as the path of the copy has to be given.
  auto program = OvrinProcess::Start(executable, home).value();
  ASSERT_TRUE(program.Ready(30s)) << program.Log();

  const auto next = dir.Path() / "bin" / "ovrin.next";
  // The content need not be a program: it is never run, it just takes over the name. The running
  // process keeps the old file, which has lost its directory entry.
  ASSERT_TRUE(platform::writeFileAtomic(next, "the next build", fs::perms(0700)));
  fs::rename(next, executable);
  // Confirms the situation under test. Without the suffix in the link, the check below would pass
  // even for a program that copies the link as it is.
  ASSERT_EQ(fs::read_symlink(fmt::format("/proc/{}/exe", program.PID())).string(), executable.string() + " (deleted)");

  auto installed = call(program, "InstallMCPClient", R"(["claude-desktop"])");
  ASSERT_EQ(installed.status, 200) << installed.body;
  auto config = json::parse(platform::readFile(claude / "claude_desktop_config.json").value());
  // Compared as a whole object, so neither the suffix nor a further member may slip in.
  EXPECT_EQ(config.at("mcpServers").at("ovrin"), json::parse(fmt::format(R"({{"command":{},"args":["--mcp"]}})",
                                                                        json::serialize(json::value(executable.string())))));
  EXPECT_EQ(program.Terminate(20s), 0);
}

// Stand-ins for the programs the service hands things to (the desktop's
// opener, the browser): each adds a line with its name and arguments to a
// file, so a test sees what would have opened, and nothing opens.
class Openers {
 public:
  static Openers Create(const fs::path& dir) {
    Openers openers(dir);
    // The directory must exist before the scripts are written into it.
    EXPECT_TRUE(platform::createDirs(openers.Bin(), fs::perms::owner_all));
    for (const char* name : {"xdg-open", "chrome"}) {
      // For the argument /a/b, the xdg-open script adds the line "xdg-open /a/b": $* joins the
      // arguments with spaces. Appending keeps what earlier openers wrote. Mode 0700 brings the
      // execute bit, which a PATH search needs.
      auto script = fmt::format("#!/bin/sh\necho \"{} $*\" >> '{}'\n", name, openers.record_.string());
      EXPECT_TRUE(platform::writeFileAtomic(openers.Bin() / name, script, fs::perms(0700)));
    }
    return openers;
  }
  fs::path Bin() const { return dir_ / "bin"; }
  // PATH with the stand-ins first.
  std::string Path() const { return Bin().string() + ":" + platform::env("PATH").value_or("/usr/bin:/bin"); }
  // Whether line was recorded, waiting for the started program to write it.
  bool Opened(const std::string& line) const {
    // The newline belongs to the search, so that "xdg-open /home" is not satisfied by a line for
    // "/home/policy".
    return waitUntil([&] { return platform::readFile(record_).value_or("").find(line + "\n") != std::string::npos; }, 10s);
  }

 private:
  // record_ is built from the member dir_, because the parameter has been moved from by then. That
  // relies on dir_ being declared before record_.
  explicit Openers(fs::path dir) : dir_(std::move(dir)), record_(dir_ / "opened.txt") {}
  fs::path dir_;
  fs::path record_;
};

// Gives the member names without their values, sorted so that the order in the reply doesn't
// matter. Lists compared with it must be in byte order too: "CDPUrl" comes before "ChromeDataDir"
// because D sorts before h.
std::vector<std::string> keysOf(const json::value& record) {
  std::vector<std::string> keys;
  for (const auto& member : record.as_object()) keys.emplace_back(member.key());
  std::ranges::sort(keys);
  return keys;
}

// The front end's whole interface on the real program: each method once with
// good arguments, answering with its record, and with bad ones, answering
// 400 and a message that names the fault.
TEST_F(ProgramWithBrowser, EveryServiceMethodAnswersGoodArgumentsAndRefusesBadOnesWithAMessage) {
  ASSERT_TRUE(platform::createDirs(home_ / "policy", fs::perms::owner_all));
  const auto policy = (home_ / "policy" / "no-waiting.yaml").string();
  writeText(policy, "actions:\n  deny: [wait]\n");
  const auto user = OvrinProcess::UserHome(home_);
  ASSERT_TRUE(platform::createDirs(user, fs::perms::owner_all));
  // With this file in place the program lists Claude Code, and the exact answers below allow no
  // other client in the list.
  writeText(user / ".claude.json", "{}");
  const auto openers = Openers::Create(dir_->Path());
  auto program = startProgram(home_, {"-headless"}, {{"OVRIN_API", accounts_->BaseURL()}, {"PATH", openers.Path()}});
  ASSERT_TRUE(program.Ready(30s)) << program.Log();

  struct Good {
    std::string method;
    std::string args;
    std::string answer;  // the exact body
  };
  // The rows run in order against one program, and later rows depend on earlier ones: GetPolicies
  // answers false after SetPolicyEnabled, and MCPInstalled turns true after the install.
  auto expectAnswers = [&](std::initializer_list<Good> calls) {
    for (const auto& c : calls) {
      SCOPED_TRACE(c.method + " " + c.args);
      auto reply = call(program, c.method, c.args);
      EXPECT_EQ(reply.status, 200) << reply.body;
      // Compared as parsed values, so the expected texts need not match the reply's spacing or
      // member order.
      EXPECT_EQ(json::parse(reply.body), json::parse(c.answer));
    }
  };
  const auto quoted = [](const std::string& text) { return json::serialize(json::value(text)); };
  // fmt prints a bool as true or false, which is also how JSON writes it.
  const auto policies = [&](bool enabled) {
    return fmt::format(R"([{{"path":{},"displayName":"No Waiting","enabled":{}}}])", quoted(policy), enabled);
  };

  // Signed out and not connected.
  expectAnswers({
      {"GetUser", "[]", "null"},
      {"IsLoggedIn", "[]", "false"},
      {"IsConnected", "[]", "false"},
      {"Tabs", "[]", "[]"},
      {"GetVersion", "[]", R"("0.6.0")"},
      {"IsChromeInstalled", "[]", "true"},
      {"UpdateState", "[]", R"("idle")"},
      {"CheckForUpdate", "[]", "null"},
      {"Disconnect", "[]", "null"},
      {"GetMCPServerInfo", "[]", fmt::format(R"({{"URL":"{}","Token":"{}"}})", program.ToolURL(), tokenIn(home_))},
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
  // The method answers without waiting for the opener to finish, so the record is polled.
  EXPECT_TRUE(openers.Opened("xdg-open " + home_.string()));
  EXPECT_TRUE(openers.Opened("xdg-open " + (home_ / "policy").string()));
  EXPECT_TRUE(openers.Opened("chrome chrome://inspect/#remote-debugging"));

  const std::vector<std::string> configMembers = {"CDPToken",  "CDPUrl",  "ChromeDataDir",  "DemoMode", "MaxOutput",
                                                   "MaxWorkers", "Policies", "SetupCompleted", "Timeout"};
  auto config = json::parse(call(program, "GetConfig").body);
  // The full set of names is compared, so a member that is added, dropped or renamed fails here.
  EXPECT_EQ(keysOf(config), configMembers);
  // Set by the MarkSetupCompleted row above.
  EXPECT_EQ(config.at("SetupCompleted"), true);
  EXPECT_EQ(keysOf(json::parse(call(program, "GetDefaultConfig").body)), configMembers);
  // Saves the configuration with one changed member; reading it back shows that the program took
  // it over.
  config.as_object()["MaxOutput"] = 12345;
  expectAnswers({{"SaveConfig", json::serialize(json::array{config}), "null"}});
  EXPECT_EQ(json::parse(call(program, "GetConfig").body).at("MaxOutput"), 12345);

  // Signed in and connected, with a tab an agent opened.
  EXPECT_EQ(call(program, "RequestSignInCode", R"(["ada@example.com"])").status, 200);
  // Asked of the account service after the request, since the request is what makes it issue a
  // code.
  auto code = accounts_->CodeFor("ada@example.com");
  ASSERT_TRUE(code) << code.error().Message();
  expectAnswers({
      {"VerifySignInCode", fmt::format(R"(["ada@example.com","{}"])", *code), "null"},
      {"IsLoggedIn", "[]", "true"},
      {"FetchUser", "[]", R"({"user":{"email":"ada@example.com"}})"},
      {"GetUser", "[]", R"({"user":{"email":"ada@example.com"}})"},
      {"GetLog", "[]", R"({"entries":[]})"},
      {"Connect", "[]", "null"},
      {"IsConnected", "[]", "true"},
  });
  const auto page = pages_->URL("/tabwright/page.html");
  callTool(program, fmt::format(R"({{"tabs":[{{"tab":"new","output":"none","actions":[)"
                              R"({{"action":"open","url":"{}","reason":"read it"}}]}}]}})",
                              page));
  // Exactly one tab must be listed, the one the agent has just opened.
  auto tabs = json::parse(call(program, "Tabs").body).as_array();
  ASSERT_EQ(tabs.size(), 1u) << json::serialize(tabs);
  EXPECT_EQ(keysOf(tabs[0]), (std::vector<std::string>{"Attached", "Prefix", "Title", "URL"}));
  EXPECT_EQ(tabs[0].at("URL").as_string(), page);
  // ActivateTab takes this prefix, so it is copied into a string to build the argument.
  const std::string tab = std::string(tabs[0].at("Prefix").as_string());
  expectAnswers({{"ActivateTab", fmt::format(R"(["{}"])", tab), "null"}});

  // A call that must be refused with status 400 and exactly this message.
  struct Bad {
    std::string method;
    std::string args;
    std::string message;
  };
  // The argument count has to be checked before a method acts. Disconnect and Logout are called
  // with a surplus argument here, yet the later Connect row still expects "already connected".
  const std::vector<std::string> withoutArguments = {
      "CheckForUpdate", "Connect", "Disconnect", "FetchUser", "GetConfig", "GetDefaultConfig", "GetLog",
      "GetMCPServerInfo", "GetPolicies", "GetUser", "GetVersion", "IsChromeInstalled", "IsConnected", "IsLoggedIn",
      "ListMCPClients", "Logout", "OpenChromeDebuggingSettings", "OpenDataDir", "OpenPolicyDir", "RestartForUpdate",
      "Tabs", "UpdateState"};
  std::vector<Bad> bad;
  // For GetLog this expects "GetLog takes 0 arguments, got 1".
  for (const auto& method : withoutArguments) bad.push_back({method, "[1]", method + " takes 0 arguments, got 1"});
  // The rows cover a wrong count, a wrong type and a well-formed value that is refused. Positions
  // in the messages count from 1, and the noun follows the number: "1 argument" but "2 arguments".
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
  // Runs while the program is signed in and connected, which the rows for an unknown tab and a
  // repeated Connect need.
  for (const auto& c : bad) {
    SCOPED_TRACE(c.method + " " + c.args);
    auto reply = call(program, c.method, c.args);
    EXPECT_EQ(reply.status, 400) << reply.body;
    EXPECT_EQ(json::parse(reply.body).at("message"), c.message.c_str());
  }
  // A method that doesn't exist gives 404, apart from the 400 for bad arguments to one that does.
  auto unknown = call(program, "Eval", "[]");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(json::parse(unknown.body).at("message"), R"(unknown method "Eval")");

  // Back to the start.
  expectAnswers({
      {"Disconnect", "[]", "null"},
      {"IsConnected", "[]", "false"},
      {"Logout", "[]", "null"},
      {"IsLoggedIn", "[]", "false"},
      {"GetUser", "[]", "null"},
  });
  EXPECT_EQ(program.Terminate(20s), 0);
}

}  // namespace
}  // namespace ovrin::test
