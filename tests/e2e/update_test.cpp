#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "base/digest.h"
#include "platform/files.h"
#include "support/http_client.h"
#include "support/ovrin_process.h"
#include "support/temp_dir.h"
#include "support/update_server.h"
#include "support/wait.h"

namespace ovrin::test {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::chrono_literals;

// Generous: the programs under test are sanitized debug builds.
constexpr auto kLimit = 60s;

// A copy of the built program in a folder of its own, so that an update
// replaces the copy, never the build; started without a window, with a
// fresh home and the updates of server.
struct CopiedProgram {
  TempDir dir;
  fs::path executable;
  fs::path home;
  OvrinProcess process;  // last: stopped (by its process id, which a restart keeps) before the folder goes
};

Result<CopiedProgram> startCopy(const UpdateServer& server) {
  auto dir = TRY(TempDir::Create("ovrin-update"));
  const auto bin = dir.Path() / "bin";
  TRY(platform::createDirs(bin, fs::perms::owner_all));
  const auto executable = bin / "ovrin";
  std::error_code ec;
  fs::copy_file(OVRIN_EXECUTABLE, executable, ec);
  if (ec) return fail(fmt::format("copy {}: {}", OVRIN_EXECUTABLE, ec.message()));
  const auto home = dir.Path() / "home";
  auto process =
      TRY(OvrinProcess::Start(executable, home, {"-headless"}, {{"OVRIN_UPDATE_URL", server.ManifestURL()}}));
  return CopiedProgram{std::move(dir), executable, home, std::move(process)};
}

// The body of a successful answer, else what went wrong.
std::string answer(const OvrinProcess& program, std::string_view method) {
  auto reply = program.Call(method);
  if (!reply) return "no answer: " + reply.error().Message();
  if (reply->status != 200) return fmt::format("status {}: {}", reply->status, reply->body);
  return reply->body;
}

std::string quoted(std::string_view text) { return json::serialize(json::value(text)); }

// The file the process runs from; "... (deleted)" once that was replaced.
fs::path runningFile(pid_t pid) {
  std::error_code ec;
  return fs::read_symlink(fmt::format("/proc/{}/exe", pid), ec);
}

Result<StreamingReply> openEvents(const OvrinProcess& program) {
  return StreamingReply::Open(program.Port(),
                              {.method = "GET",
                               .target = "/api/events",
                               .headers = {{"Authorization", "Bearer " + program.Secret()}},
                               .body = {}},
                              kLimit);
}

struct Event {
  std::string name;
  json::value data;
};

// The stream's events up to and including the first one named last.
Result<std::vector<Event>> readEventsUntil(StreamingReply& stream, std::string_view last) {
  std::vector<Event> events;
  constexpr std::string_view kEvent = "event: ", kData = "\ndata: ";
  while (events.empty() || events.back().name != last) {
    auto message = TRY(stream.ReadUntil("\n\n"));  // "event: <name>\ndata: [<data>]\n\n"
    if (!message.starts_with(kEvent)) continue;     // a keep-alive
    const auto data = message.find(kData);
    events.push_back({message.substr(kEvent.size(), data - kEvent.size()),
                      json::parse(message.substr(data + kData.size())).at(0)});
  }
  return events;
}

std::vector<Event> named(const std::vector<Event>& events, std::string_view name) {
  std::vector<Event> found;
  for (const auto& event : events) {
    if (event.name == name) found.push_back(event);
  }
  return found;
}

TEST(Update, TheProgramInstallsANewerBuildAndRestartsIntoItInTheSameProcessWithItsData) {
  const auto next = platform::readFile(OVRIN_NEXT_EXECUTABLE).value();
  auto server = UpdateServer::Start().value();
  server.PublishRelease(OVRIN_NEXT_VERSION, next);
  auto program = startCopy(server).value();
  auto& process = program.process;
  ASSERT_TRUE(process.Ready(kLimit)) << process.Log();
  EXPECT_EQ(answer(process, "GetVersion"), quoted(OVRIN_VERSION));

  auto events = openEvents(process);
  ASSERT_TRUE(events) << events.error().Message();
  EXPECT_EQ(answer(process, "CheckForUpdate"), "null");
  auto seen = readEventsUntil(*events, "update:ready");
  ASSERT_TRUE(seen) << seen.error().Message() << "\n" << process.Log();
  std::vector<std::string> states;
  for (const auto& event : named(*seen, "update:state")) states.emplace_back(event.data.at("state").as_string());
  EXPECT_EQ(states,
            (std::vector<std::string>{"checking", "available", "downloading", "verifying", "installing", "ready"}));
  EXPECT_EQ(named(*seen, "update:available").at(0).data.at("version"), OVRIN_NEXT_VERSION);
  auto progress = named(*seen, "update:progress");
  ASSERT_FALSE(progress.empty());
  const auto size = static_cast<std::int64_t>(next.size());
  EXPECT_EQ(progress.back().data, (json::object{{"downloaded", size}, {"total", size}}));
  EXPECT_EQ(seen->back().data, (json::object{{"version", OVRIN_NEXT_VERSION}}));
  EXPECT_EQ(answer(process, "UpdateState"), quoted("ready"));
  // Installed, but the running program is not disturbed.
  EXPECT_TRUE(platform::readFile(program.executable).value_or("") == next) << "the copy is not the new build";
  EXPECT_EQ(answer(process, "GetVersion"), quoted(OVRIN_VERSION));

  const auto auth = platform::readFile(program.home / "auth.json").value();
  EXPECT_EQ(answer(process, "RestartForUpdate"), "null");
  // The front end's stream ends with the version that ran.
  auto rest = events->ReadToEnd();
  EXPECT_TRUE(rest) << rest.error().Message();
  EXPECT_TRUE(waitUntil([&] { return answer(process, "GetVersion") == quoted(OVRIN_NEXT_VERSION); }, kLimit))
      << answer(process, "GetVersion") << "\n" << process.Log();
  // The process started first now runs the new file: the restart kept its id.
  EXPECT_EQ(runningFile(process.PID()), program.executable);
  EXPECT_EQ(platform::readFile(program.home / "auth.json").value_or(""), auth);

  // The new version has nothing newer to install.
  EXPECT_EQ(answer(process, "CheckForUpdate"), "null");
  EXPECT_TRUE(waitUntil([&] { return answer(process, "UpdateState") == quoted("up-to-date"); }, kLimit))
      << answer(process, "UpdateState");
  EXPECT_EQ(server.RequestCount("/download/ovrin"), 1);
  EXPECT_EQ(process.Terminate(kLimit), 0) << process.Log();
}

TEST(Update, ABuildThatDoesNotMatchItsDigestIsNeverInstalledNorRun) {
  const auto genuine = platform::readFile(OVRIN_NEXT_EXECUTABLE).value();
  auto tampered = genuine;
  tampered[tampered.size() / 2] ^= 1;
  auto server = UpdateServer::Start().value();
  // The manifest vouches for the genuine build; the file served differs in one bit.
  server.PublishRelease(OVRIN_NEXT_VERSION, std::move(tampered), {{"sha256", sha256Hex(genuine)}});
  auto program = startCopy(server).value();
  auto& process = program.process;
  const auto original = sha256Hex(platform::readFile(program.executable).value());
  ASSERT_TRUE(process.Ready(kLimit)) << process.Log();

  auto events = openEvents(process);
  ASSERT_TRUE(events) << events.error().Message();
  EXPECT_EQ(answer(process, "CheckForUpdate"), "null");
  auto seen = readEventsUntil(*events, "update:error");
  ASSERT_TRUE(seen) << seen.error().Message() << "\n" << process.Log();
  const auto message = std::string(seen->back().data.at("message").as_string());
  EXPECT_NE(message.find("sha256"), std::string::npos) << message;
  EXPECT_EQ(answer(process, "UpdateState"), quoted("error"));
  EXPECT_FALSE(fs::exists(program.home / "update.download"));
  EXPECT_EQ(process.Call("RestartForUpdate").value().status, 400);

  EXPECT_EQ(sha256Hex(platform::readFile(program.executable).value_or("")), original);
  EXPECT_EQ(runningFile(process.PID()), program.executable) << "the executable was replaced";
  std::vector<fs::path> beside;
  for (const auto& entry : fs::directory_iterator(program.executable.parent_path())) beside.push_back(entry.path());
  EXPECT_EQ(beside, std::vector<fs::path>{program.executable});
  EXPECT_EQ(answer(process, "GetVersion"), quoted(OVRIN_VERSION));
  EXPECT_EQ(process.Terminate(kLimit), 0) << process.Log();
}

}  // namespace
}  // namespace ovrin::test
