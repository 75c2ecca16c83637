#include "support/chromium_fixture.h"

#include <charconv>
#include <csignal>
#include <chrono>
#include <iostream>
#include <sstream>
#include <utility>

#include <fmt/format.h>

#include "platform/files.h"
#include "support/strays.h"
#include "support/wait.h"

namespace ovrin::test {
namespace {

// The binary itself: the /usr/bin/chromium launcher script adds flags and
// would put a shell between us and the browser.
constexpr const char* kChromiumBinary = "/usr/lib/chromium/chromium";
constexpr std::chrono::seconds kStartTimeout{30};
constexpr std::size_t kLogTailLines = 40;

struct Endpoint {
  int port;
  std::string wsPath;
};

std::filesystem::path logPath(const TempDir& dir) { return dir.Path() / "chromium.log"; }
std::filesystem::path profilePath(const TempDir& dir) { return dir.Path() / "profile"; }

// The crash handler chromium always starts keeps its database under the
// home folder; a home of its own keeps the user's untouched and names the
// handler's command line after our folder, so teardown can find it.
// localhost, a second site for the pages, is the IPv4 loopback the fixture
// servers listen on: chromium would try ::1 first, where another program
// may hold the same port.
platform::Command chromiumCommand(const TempDir& dir) {
  auto home = dir.Path() / "home";
  return {
      .program = kChromiumBinary,
      .args = {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--host-resolver-rules=MAP localhost 127.0.0.1", "--remote-debugging-port=0",
               "--user-data-dir=" + profilePath(dir).string(), "about:blank"},
      .env = {{"HOME", home.string()},
              {"XDG_CONFIG_HOME", (home / ".config").string()},
              {"XDG_CACHE_HOME", (home / ".cache").string()}},
      .logFile = logPath(dir),
  };
}

// DevToolsActivePort holds the port on its first line and the browser's
// WebSocket path on its second; none until both are there.
std::optional<Endpoint> readEndpoint(const std::filesystem::path& file) {
  auto text = platform::readFile(file);
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string portLine, pathLine;
  if (!std::getline(lines, portLine) || !std::getline(lines, pathLine)) return std::nullopt;
  Endpoint endpoint{0, pathLine};
  auto [end, ec] = std::from_chars(portLine.data(), portLine.data() + portLine.size(), endpoint.port);
  if (ec != std::errc() || endpoint.port <= 0 || !pathLine.starts_with("/devtools/browser/")) return std::nullopt;
  return endpoint;
}

// The last maxLines lines of text.
std::string tail(const std::string& text, std::size_t maxLines) {
  std::size_t start = text.size();
  // One newline more than lines wanted: the text's last one ends the last line.
  for (std::size_t newlines = 0; newlines <= maxLines; ++newlines) {
    if (start == 0) return text;
    start = text.rfind('\n', start - 1);
    if (start == std::string::npos) return text;
  }
  return text.substr(start + 1);
}

Result<Endpoint> awaitEndpoint(const std::filesystem::path& file, platform::Process& process) {
  std::optional<Endpoint> endpoint;
  bool exited = false;
  waitUntil(
      [&] {
        endpoint = readEndpoint(file);
        exited = !endpoint && !process.Running();
        return endpoint || exited;
      },
      kStartTimeout);
  if (endpoint) return *endpoint;
  if (exited) return fail("chromium exited before opening its debugging port");
  return fail(fmt::format("chromium wrote no {} within {} s", file.string(), kStartTimeout.count()));
}

}  // namespace

Result<Chromium> Chromium::Start() {
  TempDir dir = TRY(TempDir::Create("ovrin-chromium-"));
  auto profile = profilePath(dir);
  std::error_code ec;
  if (!std::filesystem::create_directory(profile, ec)) {
    return fail(fmt::format("mkdir {}: {}", profile.string(), ec.message()));
  }

  auto process = TRY(platform::Process::Start(chromiumCommand(dir)));
  // From here on, leaving stops everything the browser started.
  Chromium chromium(std::move(dir), std::move(process));
  auto endpoint = awaitEndpoint(profile / "DevToolsActivePort", chromium.process_);
  if (!endpoint) {
    auto message =
        fmt::format("{}; its log ends:\n{}", endpoint.error().Message(), tail(chromium.LogText(), kLogTailLines));
    return fail(Error::WithCause(std::move(message), std::move(endpoint).error()));
  }
  chromium.port_ = endpoint->port;
  chromium.browserWSPath_ = std::move(endpoint->wsPath);
  return chromium;
}

Chromium::Chromium(TempDir dir, platform::Process process)
    : dir_(std::move(dir)), profileDir_(profilePath(dir_)), process_(std::move(process)) {}

Chromium::~Chromium() {
  if (dir_.Path().empty()) return;  // moved from
  process_.Stop();
  // The crash handlers run in sessions of their own.
  endProcessesMentioning(dir_.Path().string());
}

void Chromium::Kill() { process_.Stop(std::chrono::milliseconds(0)); }

void Chromium::Freeze() { ::kill(-process_.PID(), SIGSTOP); }

void Chromium::Thaw() { ::kill(-process_.PID(), SIGCONT); }

std::string Chromium::LogText() const { return platform::readFile(logPath(dir_)).value_or(""); }

std::string Chromium::LogTail() const { return tail(LogText(), kLogTailLines); }

void ChromiumTest::SetUp() {
  auto started = Chromium::Start();
  ASSERT_TRUE(started) << started.error().Message();
  chromium_.emplace(std::move(*started));
}

void ChromiumTest::TearDown() {
  if (HasFailure() && chromium_) {
    std::cerr << "--- chromium log ends:\n" << chromium_->LogTail() << "---\n";
  }
  chromium_.reset();
}

}  // namespace ovrin::test
