/*
 * Checks the built Debian package from the outside: its layout and metadata, the verdicts of the
 * system's validators, and that its executables work. The fixture unpacks the package afresh into
 * a scratch directory for each test, so nothing is installed. External tools go through run, which
 * gathers exit status and output in one value, and small text helpers pick names and links out of
 * that output. The last test starts both unpacked programs and takes them from sign-in to a tool
 * call answered from a real page.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <fmt/format.h>
#include <re2/re2.h>

#include "platform/files.h"
#include "platform/process.h"
#include "support/account_service.h"
#include "support/chromium_fixture.h"
#include "support/fixture_server.h"
#include "support/http_client.h"
#include "support/ovrin_process.h"
#include "support/temp_dir.h"

namespace ovrin::test {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::chrono_literals;

// A program run to its end: its exit status (none if it outlived the limit
// and was stopped) and everything it wrote.
struct Ran {
  std::optional<int> status;
  std::string output;
};

Ran run(const TempDir& scratch, const fs::path& program, std::vector<std::string> args,
        std::vector<std::pair<std::string, std::string>> env = {}) {
  // Numbers the logs run-1.log, run-2.log and so on, so that several runs sharing one scratch
  // directory don't write over each other.
  static int runs = 0;
  const auto log = scratch.Path() / fmt::format("run-{}.log", ++runs);
  auto started =
      platform::Process::Start({.program = program, .args = std::move(args), .env = std::move(env), .logFile = log});
  // A program that can't be started looks like one without a status, with the reason as its
  // output, so callers need just one check.
  if (!started) return {std::nullopt, started.error().Message()};
  auto status = started->WaitExit(600s);
  // Stopped before the log is read, so the output of a run that hit the limit of 600 seconds is
  // still returned.
  if (!status) started->Stop();
  return {status, platform::readFile(log).value_or("")};
}

// Empty lines are dropped: "a\n\nb\n" gives "a" and "b", and empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The error_code overloads turn a missing path into false where the others could throw. Only the
// owner's execute bit is looked at.
bool isExecutableFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && (fs::status(path, ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// The package this build makes (the package.pack test packed it), unpacked
// with dpkg-deb -x into a root of the test's own.
class UnpackedPackage : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on scratch_ being
  // set and root_ being unpacked.
  void SetUp() override {
    auto made = TempDir::Create("ovrin-package");
    ASSERT_TRUE(made) << made.error().Message();
    scratch_.emplace(std::move(*made));
    root_ = scratch_->Path() / "root";
    ASSERT_TRUE(fs::exists(OVRIN_PACKAGE_FILE)) << OVRIN_PACKAGE_FILE << " is missing: run the package.pack test";
    auto unpacked = run(*scratch_, OVRIN_DPKG_DEB, {"-x", OVRIN_PACKAGE_FILE, root_.string()});
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  }

  // One field of the package's control file.
  std::string control(std::string_view field) const {
    // Returns the first line alone, so a field folded over several lines would be cut short. A
    // field the package lacks gives an empty string.
    auto ran = run(*scratch_, OVRIN_DPKG_DEB, {"-f", OVRIN_PACKAGE_FILE, std::string(field)});
    EXPECT_EQ(ran.status, 0) << ran.output;
    const auto lines = linesOf(ran.output);
    return lines.empty() ? "" : lines.front();
  }

  // Empty until SetUp. It holds the unpacked root as well as the logs that run writes.
  std::optional<TempDir> scratch_;
  fs::path root_;
};

// Every match of pattern's one group in text.
std::vector<std::string> allMatches(std::string_view text, const RE2& pattern) {
  std::vector<std::string> found;
  re2::StringPiece rest(text.data(), text.size());
  // Each match moves rest past itself, so matches come in order without overlapping, and the loop
  // ends when none is left.
  for (std::string match; RE2::FindAndConsume(&rest, pattern, &match);) found.push_back(match);
  return found;
}

// The package names of a relationship field ("a (>= 1), b | c").
std::set<std::string> packageNames(const std::string& field) {
  // A name counts only at the start or after a comma or bar, which leaves versions out: "libc6 (>=
  // 2.34), libfoo | libbar" gives libc6, libfoo and libbar. Alternatives are treated like plain
  // dependencies.
  static const RE2 kName(R"((?:^|[,|])\s*([a-z0-9][a-z0-9+.-]+))");
  const auto names = allMatches(field, kName);
  return {names.begin(), names.end()};
}

TEST_F(UnpackedPackage, LaysOutTheProgramItsDocumentationAndTheDependenciesOfWhatItLinks) {
  struct Entry {
    const char* path;
    bool executable;
  };
  for (const auto& [path, executable] : std::vector<Entry>{
           {"usr/bin/ovrin", true},
           {"usr/bin/ovrin-account-service", true},
           {"usr/share/applications/ovrin.desktop", false},
           {"usr/share/icons/hicolor/scalable/apps/ovrin.svg", false},
           {"usr/lib/systemd/user/ovrin.service", false},
           {"usr/lib/systemd/user/ovrin-account-service.service", false},
           {"usr/share/man/man1/ovrin.1.gz", false},
           {"usr/share/man/man1/ovrin-account-service.1.gz", false},
           {"usr/share/doc/ovrin/user-guide.md", false},
           {"usr/share/doc/ovrin/copyright", false},
           {"usr/share/doc/ovrin/changelog.gz", false},
       }) {
    EXPECT_TRUE(fs::is_regular_file(root_ / path)) << path;
    // Checked in both directions: a document with the execute bit set fails just as a program
    // without it does.
    EXPECT_EQ(isExecutableFile(root_ / path), executable) << path;
  }

  // Every document the guide links to came along.
  const auto docs = root_ / "usr/share/doc/ovrin";
  const auto guide = platform::readFile(docs / "user-guide.md").value_or("");
  // Takes link targets free of ":" and "#", so web addresses and links to a section are left out.
  // "[Setup](setup.md)" gives "setup.md".
  const auto links = allMatches(guide, RE2(R"(\]\(([^)#:]+)\))"));
  for (const auto& link : links) EXPECT_TRUE(fs::is_regular_file(docs / link)) << link;
  // Without this, an unreadable guide or a pattern that matches nothing would leave the loop above
  // empty and the test would pass.
  EXPECT_GE(links.size(), 3u);

  // The user services start the executables where the package puts them.
  for (const auto* unit : {"ovrin.service", "ovrin-account-service.service"}) {
    const auto text = platform::readFile(root_ / "usr/lib/systemd/user" / unit).value_or("");
    std::string exec;
    ASSERT_TRUE(RE2::PartialMatch(text, R"(\nExecStart=(/\S+))", &exec)) << text;
    // relative_path drops the leading slash. Joining root_ with an absolute path would discard
    // root_ and look at the host's own file.
    EXPECT_TRUE(isExecutableFile(root_ / fs::path(exec).relative_path())) << exec;
  }
  // The line break in the searched text requires the flag to be the last argument on its line.
  EXPECT_NE(platform::readFile(root_ / "usr/lib/systemd/user/ovrin.service").value_or("").find(" -headless\n"),
            std::string::npos);

  EXPECT_EQ(control("Package"), "ovrin");
  EXPECT_EQ(control("Version"), OVRIN_VERSION);
  EXPECT_NE(control("Maintainer").find('@'), std::string::npos);
  const auto depends = packageNames(control("Depends"));
  // The browser is to be recommended but not required, so that the package can be installed
  // without it.
  EXPECT_TRUE(packageNames(control("Recommends")).contains("chromium"));
  EXPECT_FALSE(depends.contains("chromium"));

  // Depends names the package of every library the executables link, as the
  // system's package database knows them.
  for (const auto* executable : {"usr/bin/ovrin", "usr/bin/ovrin-account-service"}) {
    auto dynamic = run(*scratch_, OVRIN_READELF, {"--dynamic", (root_ / executable).string()});
    ASSERT_EQ(dynamic.status, 0) << dynamic.output;
    std::vector<std::string> patterns;
    for (const auto& library : allMatches(dynamic.output, RE2(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"))) {
      patterns.push_back(fmt::format("*/{}/{}", OVRIN_LIBRARY_ARCHITECTURE, library));
    }
    // An executable with no libraries found would make the dependency check below pass without
    // checking anything.
    ASSERT_FALSE(patterns.empty()) << dynamic.output;
    if (OVRIN_WINDOW_BUILT && std::string_view(executable) == "usr/bin/ovrin") {
      EXPECT_NE(dynamic.output.find("libwebkit2gtk-4.1"), std::string::npos);
    }
    // The exit status is not looked at, because dpkg-query reports failure as soon as one pattern
    // has no owner. Its messages about such patterns are skipped in the loop.
    auto owners = run(*scratch_, OVRIN_DPKG_QUERY, [&] {
      std::vector<std::string> args{"--search"};
      args.insert(args.end(), patterns.begin(), patterns.end());
      return args;
    }());
    for (const auto& line : linesOf(owners.output)) {
      // "libcurl4:amd64: /usr/lib/x86_64-linux-gnu/libcurl.so.4"; -dev
      // packages own only the link-time names.
      const auto package = line.substr(0, line.find(':'));
      if (line.starts_with("dpkg-query: ") || package.ends_with("-dev")) continue;
      EXPECT_TRUE(depends.contains(package)) << executable << " links " << line << "; Depends: " << control("Depends");
    }
  }

  // Compressed as Debian wants: no file name or time in the gzip header.
  const auto changelog = platform::readFile(docs / "changelog.gz").value_or("");
  // The fixed part of a gzip header is ten bytes, with the flags at index 3 and the time at 4 to
  // 7. This must stay a fatal check, since the lines below index into them.
  ASSERT_GE(changelog.size(), 10u);
  EXPECT_EQ(changelog.substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(changelog[3] & 0x08, 0) << "the header names the file";
  EXPECT_EQ(changelog.substr(4, 4), std::string(4, '\0')) << "the header has a time";
}

TEST_F(UnpackedPackage, TheDesktopEntryTheUserServicesAndThePackagePassTheirValidators) {
  // Lintian's errors and warnings; a kept warning would be overridden, with
  // the reason, in the package.
  auto linted = run(*scratch_, OVRIN_LINTIAN, {OVRIN_PACKAGE_FILE});
  // Reports each finding as a failure of its own, so one run shows them all; the exit status is
  // checked as well.
  for (const auto& line : linesOf(linted.output)) {
    EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
  }
  EXPECT_EQ(linted.status, 0) << linted.output;

  auto desktop = run(*scratch_, OVRIN_DESKTOP_FILE_VALIDATE, {(root_ / "usr/share/applications/ovrin.desktop").string()});
  EXPECT_EQ(desktop.status, 0) << desktop.output;
  // The validator can print warnings or hints and still exit with 0, so silence is required too.
  EXPECT_EQ(desktop.output, "");

  // Skipping leaves the test here, but failures already recorded above still count.
  if (std::string_view(OVRIN_SYSTEMD_ANALYZE).empty()) GTEST_SKIP() << "systemd-analyze is not installed";
  const auto units = root_ / "usr/lib/systemd/user";
  // The user manager that does the verifying needs a runtime directory, so it gets the scratch one
  // and doesn't depend on a login session.
  auto verified = run(*scratch_, OVRIN_SYSTEMD_ANALYZE,
                      {"verify", "--user", "--man=no", (units / "ovrin.service").string(),
                       (units / "ovrin-account-service.service").string()},
                      {{"XDG_RUNTIME_DIR", scratch_->Path().string()}});
  if (verified.output.find("Failed to initialize manager") != std::string::npos) {
    GTEST_SKIP() << "systemd-analyze cannot verify here: " << verified.output;
  }
  // It looks for the executables on this system, not in the package: that
  // they are in the package is all that may be left.
  static const RE2 kElsewhere(R"(\S+\.service: Command (/\S+) is not executable: No such file or directory)");
  // The lines decide, not the exit status, since the expected complaints may make the tool fail. A
  // complaint about /usr/bin/ovrin is passed over only if usr/bin/ovrin under root_ is an
  // executable file; every other line is a failure.
  for (const auto& line : linesOf(verified.output)) {
    std::string missing;
    if (RE2::FullMatch(line, kElsewhere, &missing) && isExecutableFile(root_ / fs::path(missing).relative_path())) {
      continue;
    }
    ADD_FAILURE() << line;
  }
}

// A home whose settings find the given browser.
bool prepareHome(const fs::path& home, const Chromium& chromium) {
  // The directory must exist before the settings are written into it. Both are open to their owner
  // alone.
  if (!platform::createDirs(home, fs::perms::owner_all)) return false;
  return platform::writeFileAtomic(home / "config.yml",
                                     "chrome_data_dir: " + chromium.ProfileDir().string() + "\n", fs::perms(0600))
      .has_value();
}

TEST_F(UnpackedPackage, TheUnpackedProgramActsInChromiumForASignedInAgent) {
  const auto ovrin = root_ / "usr/bin/ovrin";
  const auto accountService = root_ / "usr/bin/ovrin-account-service";
  // The whole output must match, line break included, so an extra warning from the program would
  // fail this as well.
  EXPECT_EQ(run(*scratch_, ovrin, {"--version"}).output, fmt::format("ovrin {}\n", OVRIN_VERSION));
  EXPECT_EQ(run(*scratch_, accountService, {"--version"}).output,
            fmt::format("ovrin-account-service {}\n", OVRIN_VERSION));

  auto chromium = Chromium::Start();
  ASSERT_TRUE(chromium) << chromium.error().Message();
  auto pages = FixtureServer::Start();
  ASSERT_TRUE(pages) << pages.error().Message();
  // This is the service from the package, not the one in the build folder, so both packaged
  // programs take part.
  auto accounts = AccountService::Start(accountService);
  ASSERT_TRUE(accounts) << accounts.error().Message();
  const auto home = scratch_->Path() / "home";
  ASSERT_TRUE(prepareHome(home, *chromium));

  // OVRIN_API points the program at the local account service, which therefore has to be running
  // first.
  auto program = OvrinProcess::Start(ovrin, home, {"-headless"}, {{"OVRIN_API", (*accounts)->BaseURL()}});
  ASSERT_TRUE(program) << program.error().Message();
  ASSERT_TRUE(program->Ready(60s)) << program->Log();
  // A request that gets no reply is recorded as a failure, and an empty reply is returned so that
  // the caller can still look at its status.
  auto call = [&](std::string_view method, std::string args = "[]") {
    auto reply = program->Call(method, std::move(args));
    EXPECT_TRUE(reply) << reply.error().Message();
    return reply.value_or(HTTPReply{});
  };
  ASSERT_EQ(call("RequestSignInCode", R"(["ada@example.com"])").status, 200);
  // The code exists only after the request above, and connecting comes after it has been verified,
  // so these steps must keep their order.
  auto code = (*accounts)->CodeFor("ada@example.com");
  ASSERT_TRUE(code) << code.error().Message();
  ASSERT_EQ(call("VerifySignInCode", fmt::format(R"(["ada@example.com","{}"])", *code)).status, 200);
  ASSERT_EQ(call("Connect").status, 200) << program->Log();

  // Doubled braces are fmt's way to write a single one. The adjacent raw strings join into one
  // format string, with the page's address as its only argument.
  const auto arguments = fmt::format(R"({{"tabs":[{{"tab":"new","output":"markdown","actions":[)"
                                     R"({{"action":"open","url":"{}","reason":"read it"}}]}}]}})",
                                     pages->URL("/hello.html"));
  // The arguments go in without quotes, as a JSON object nested in the request and not as a
  // string.
  auto reply = program->PostMCP(fmt::format(R"({{"jsonrpc":"2.0","id":1,"method":"tools/call",)"
                                             R"("params":{{"name":"ovrin-browser","arguments":{}}}}})",
                                             arguments));
  ASSERT_TRUE(reply) << reply.error().Message();
  const auto answer = json::parse(reply->body);
  const auto text = answer.at("result").at("content").at(0).at("text").as_string();
  // The text comes from the fixture page, so finding it shows that the new tab was opened, loaded
  // and read by the unpacked program.
  EXPECT_NE(std::string_view(text).find("Hello from the fixtures"), std::string_view::npos) << reply->body;
  EXPECT_EQ(program->Terminate(20s), 0) << program->Log();
}

}  // namespace
}  // namespace ovrin::test
