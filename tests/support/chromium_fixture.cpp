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
  std::string ws_path;
};

std::filesystem::path log_path(const TempDir& dir) { return dir.path() / "chromium.log"; }
std::filesystem::path profile_path(const TempDir& dir) { return dir.path() / "profile"; }

// The crash handler chromium always starts keeps its database under the
// home folder; a home of its own keeps the user's untouched and names the
// handler's command line after our folder, so teardown can find it.
// localhost, a second site for the pages, is the IPv4 loopback the fixture
// servers listen on: chromium would try ::1 first, where another program
// may hold the same port.
platform::Command chromium_command(const TempDir& dir) {
  auto home = dir.path() / "home";
  return {
      .program = kChromiumBinary,
      .args = {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--host-resolver-rules=MAP localhost 127.0.0.1", "--remote-debugging-port=0",
               "--user-data-dir=" + profile_path(dir).string(), "about:blank"},
      .env = {{"HOME", home.string()},
              {"XDG_CONFIG_HOME", (home / ".config").string()},
              {"XDG_CACHE_HOME", (home / ".cache").string()}},
      .log_file = log_path(dir),
  };
}

// DevToolsActivePort holds the port on its first line and the browser's
// WebSocket path on its second; none until both are there.
std::optional<Endpoint> read_endpoint(const std::filesystem::path& file) {
  auto text = platform::read_file(file);
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string port_line, path_line;
  if (!std::getline(lines, port_line) || !std::getline(lines, path_line)) return std::nullopt;
  Endpoint endpoint{0, path_line};
  auto [end, ec] = std::from_chars(port_line.data(), port_line.data() + port_line.size(), endpoint.port);
  if (ec != std::errc() || endpoint.port <= 0 || !path_line.starts_with("/devtools/browser/")) return std::nullopt;
  return endpoint;
}

// The last max_lines lines of text.
std::string tail(const std::string& text, std::size_t max_lines) {
  std::size_t start = text.size();
  // One newline more than lines wanted: the text's last one ends the last line.
  for (std::size_t newlines = 0; newlines <= max_lines; ++newlines) {
    if (start == 0) return text;
    start = text.rfind('\n', start - 1);
    if (start == std::string::npos) return text;
  }
  return text.substr(start + 1);
}

Result<Endpoint> await_endpoint(const std::filesystem::path& file, platform::Process& process) {
  std::optional<Endpoint> endpoint;
  bool exited = false;
  wait_until(
      [&] {
        endpoint = read_endpoint(file);
        exited = !endpoint && !process.running();
        return endpoint || exited;
      },
      kStartTimeout);
  if (endpoint) return *endpoint;
  if (exited) return fail("chromium exited before opening its debugging port");
  return fail(fmt::format("chromium wrote no {} within {} s", file.string(), kStartTimeout.count()));
}

}  // namespace

Result<Chromium> Chromium::start() {
  TempDir dir = TRY(TempDir::create("ovrin-chromium-"));
  auto profile = profile_path(dir);
  std::error_code ec;
  if (!std::filesystem::create_directory(profile, ec)) {
    return fail(fmt::format("mkdir {}: {}", profile.string(), ec.message()));
  }

  auto process = TRY(platform::Process::start(chromium_command(dir)));
  // From here on, leaving stops everything the browser started.
  Chromium chromium(std::move(dir), std::move(process));
  auto endpoint = await_endpoint(profile / "DevToolsActivePort", chromium.process_);
  if (!endpoint) {
    auto message =
        fmt::format("{}; its log ends:\n{}", endpoint.error().message(), tail(chromium.log_text(), kLogTailLines));
    return fail(Error::with_cause(std::move(message), std::move(endpoint).error()));
  }
  chromium.port_ = endpoint->port;
  chromium.browser_ws_path_ = std::move(endpoint->ws_path);
  return chromium;
}

Chromium::Chromium(TempDir dir, platform::Process process)
    : dir_(std::move(dir)), profile_dir_(profile_path(dir_)), process_(std::move(process)) {}

Chromium::~Chromium() {
  if (dir_.path().empty()) return;  // moved from
  process_.stop();
  // The crash handlers run in sessions of their own.
  end_processes_mentioning(dir_.path().string());
}

void Chromium::kill() { process_.stop(std::chrono::milliseconds(0)); }

void Chromium::freeze() { ::kill(-process_.pid(), SIGSTOP); }

void Chromium::thaw() { ::kill(-process_.pid(), SIGCONT); }

std::string Chromium::log_text() const { return platform::read_file(log_path(dir_)).value_or(""); }

std::string Chromium::log_tail() const { return tail(log_text(), kLogTailLines); }

void ChromiumTest::SetUp() {
  auto started = Chromium::start();
  ASSERT_TRUE(started) << started.error().message();
  chromium_.emplace(std::move(*started));
}

void ChromiumTest::TearDown() {
  if (HasFailure() && chromium_) {
    std::cerr << "--- chromium log ends:\n" << chromium_->log_tail() << "---\n";
  }
  chromium_.reset();
}

}  // namespace ovrin::test
