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

Result<CopiedProgram> start_copy(const UpdateServer& server) {
  auto dir = TRY(TempDir::create("ovrin-update"));
  const auto bin = dir.path() / "bin";
  TRY(platform::create_dirs(bin, fs::perms::owner_all));
  const auto executable = bin / "ovrin";
  std::error_code ec;
  fs::copy_file(OVRIN_EXECUTABLE, executable, ec);
  if (ec) return fail(fmt::format("copy {}: {}", OVRIN_EXECUTABLE, ec.message()));
  const auto home = dir.path() / "home";
  auto process =
      TRY(OvrinProcess::start(executable, home, {"-headless"}, {{"OVRIN_UPDATE_URL", server.manifest_url()}}));
  return CopiedProgram{std::move(dir), executable, home, std::move(process)};
}

// The body of a successful answer, else what went wrong.
std::string answer(const OvrinProcess& program, std::string_view method) {
  auto reply = program.call(method);
  if (!reply) return "no answer: " + reply.error().message();
  if (reply->status != 200) return fmt::format("status {}: {}", reply->status, reply->body);
  return reply->body;
}

std::string quoted(std::string_view text) { return json::serialize(json::value(text)); }

// The file the process runs from; "... (deleted)" once that was replaced.
fs::path running_file(pid_t pid) {
  std::error_code ec;
  return fs::read_symlink(fmt::format("/proc/{}/exe", pid), ec);
}

Result<StreamingReply> open_events(const OvrinProcess& program) {
  return StreamingReply::open(program.port(),
                              {.method = "GET",
                               .target = "/api/events",
                               .headers = {{"Authorization", "Bearer " + program.secret()}},
                               .body = {}},
                              kLimit);
}

struct Event {
  std::string name;
  json::value data;
};

// The stream's events up to and including the first one named last.
Result<std::vector<Event>> read_events_until(StreamingReply& stream, std::string_view last) {
  std::vector<Event> events;
  constexpr std::string_view kEvent = "event: ", kData = "\ndata: ";
  while (events.empty() || events.back().name != last) {
    auto message = TRY(stream.read_until("\n\n"));  // "event: <name>\ndata: [<data>]\n\n"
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
  const auto next = platform::read_file(OVRIN_NEXT_EXECUTABLE).value();
  auto server = UpdateServer::start().value();
  server.publish_release(OVRIN_NEXT_VERSION, next);
  auto program = start_copy(server).value();
  auto& process = program.process;
  ASSERT_TRUE(process.ready(kLimit)) << process.log();
  EXPECT_EQ(answer(process, "GetVersion"), quoted(OVRIN_VERSION));

  auto events = open_events(process);
  ASSERT_TRUE(events) << events.error().message();
  EXPECT_EQ(answer(process, "CheckForUpdate"), "null");
  auto seen = read_events_until(*events, "update:ready");
  ASSERT_TRUE(seen) << seen.error().message() << "\n" << process.log();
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
  EXPECT_TRUE(platform::read_file(program.executable).value_or("") == next) << "the copy is not the new build";
  EXPECT_EQ(answer(process, "GetVersion"), quoted(OVRIN_VERSION));

  const auto auth = platform::read_file(program.home / "auth.json").value();
  EXPECT_EQ(answer(process, "RestartForUpdate"), "null");
  // The front end's stream ends with the version that ran.
  auto rest = events->read_to_end();
  EXPECT_TRUE(rest) << rest.error().message();
  EXPECT_TRUE(wait_until([&] { return answer(process, "GetVersion") == quoted(OVRIN_NEXT_VERSION); }, kLimit))
      << answer(process, "GetVersion") << "\n" << process.log();
  // The process started first now runs the new file: the restart kept its id.
  EXPECT_EQ(running_file(process.pid()), program.executable);
  EXPECT_EQ(platform::read_file(program.home / "auth.json").value_or(""), auth);

  // The new version has nothing newer to install.
  EXPECT_EQ(answer(process, "CheckForUpdate"), "null");
  EXPECT_TRUE(wait_until([&] { return answer(process, "UpdateState") == quoted("up-to-date"); }, kLimit))
      << answer(process, "UpdateState");
  EXPECT_EQ(server.request_count("/download/ovrin"), 1);
  EXPECT_EQ(process.terminate(kLimit), 0) << process.log();
}

TEST(Update, ABuildThatDoesNotMatchItsDigestIsNeverInstalledNorRun) {
  const auto genuine = platform::read_file(OVRIN_NEXT_EXECUTABLE).value();
  auto tampered = genuine;
  tampered[tampered.size() / 2] ^= 1;
  auto server = UpdateServer::start().value();
  // The manifest vouches for the genuine build; the file served differs in one bit.
  server.publish_release(OVRIN_NEXT_VERSION, std::move(tampered), {{"sha256", sha256_hex(genuine)}});
  auto program = start_copy(server).value();
  auto& process = program.process;
  const auto original = sha256_hex(platform::read_file(program.executable).value());
  ASSERT_TRUE(process.ready(kLimit)) << process.log();

  auto events = open_events(process);
  ASSERT_TRUE(events) << events.error().message();
  EXPECT_EQ(answer(process, "CheckForUpdate"), "null");
  auto seen = read_events_until(*events, "update:error");
  ASSERT_TRUE(seen) << seen.error().message() << "\n" << process.log();
  const auto message = std::string(seen->back().data.at("message").as_string());
  EXPECT_NE(message.find("sha256"), std::string::npos) << message;
  EXPECT_EQ(answer(process, "UpdateState"), quoted("error"));
  EXPECT_FALSE(fs::exists(program.home / "update.download"));
  EXPECT_EQ(process.call("RestartForUpdate").value().status, 400);

  EXPECT_EQ(sha256_hex(platform::read_file(program.executable).value_or("")), original);
  EXPECT_EQ(running_file(process.pid()), program.executable) << "the executable was replaced";
  std::vector<fs::path> beside;
  for (const auto& entry : fs::directory_iterator(program.executable.parent_path())) beside.push_back(entry.path());
  EXPECT_EQ(beside, std::vector<fs::path>{program.executable});
  EXPECT_EQ(answer(process, "GetVersion"), quoted(OVRIN_VERSION));
  EXPECT_EQ(process.terminate(kLimit), 0) << process.log();
}

}  // namespace
}  // namespace ovrin::test
