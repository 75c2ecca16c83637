/*
 * Tests load for files and URLs, and loadDir for folders, mostly by matching the start of the
 * error message, since that prefix tells which step failed. File cases write their policies to a
 * temporary folder, and URL cases serve them from a local fixture server. One last case uses a
 * port that stays silent, to show that the caller's context bounds a fetch.
 */
#include "tabwright/policy/load.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/context.h"
#include "support/files.h"
#include "support/fixture_server.h"
#include "support/ports.h"
#include "support/temp_dir.h"
#include "tabwright/policy/fetch_url.h"

namespace ovrin::policy {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The final newline matters to the size test, whose padding must begin on a line of its own.
constexpr const char* kValidPolicy = "description: Valid\nactions:\n  deny: [upload]\n";

using test::writeText;

std::vector<std::string> descriptions(const std::vector<PolicyPtr>& policies) {
  std::vector<std::string> out;
  for (const auto& policy : policies) out.push_back(policy->description);
  return out;
}

TEST(Load, ReadsAFileAndRecordsItsAbsolutePath) {
  auto dir = test::TempDir::Create("ovrin-policy").value();
  writeText(dir.Path() / "p.yml", kValidPolicy);
  // The extra "." component shows that the recorded path is normalised and not just copied from
  // the argument.
  auto policy = load(Context::Background(), (dir.Path() / "." / "p.yml").string());
  ASSERT_TRUE(policy.has_value()) << policy.error().Message();
  EXPECT_EQ(policy->description, "Valid");
  EXPECT_EQ(policy->path, (dir.Path() / "p.yml").string());
}

TEST(Load, ReportsWhichStepOfAFileLoadFailed) {
  auto dir = test::TempDir::Create("ovrin-policy").value();
  struct Case {
    const char* name;
    const char* content;  // null: no such file
    const char* error;
  };
  // A file that can't be opened and one with broken YAML share a prefix. Sound YAML of the wrong
  // shape fails later, under "parsing policy: ", and an empty file gets as far as the check for
  // rules, whose message has no prefix.
  const Case cases[] = {
      {"missing.yml", nullptr, "reading policy file: "},
      {"broken.yml", "network: [unclosed", "reading policy file: "},
      {"shape.yml", "network:\n  deny: [just a string]", "parsing policy: "},
      {"empty.yml", "", "policy has no rules: expected network or actions configuration"},
  };
  for (const auto& c : cases) {
    if (c.content != nullptr) writeText(dir.Path() / c.name, c.content);
    auto policy = load(Context::Background(), (dir.Path() / c.name).string());
    ASSERT_FALSE(policy.has_value()) << c.name;
    EXPECT_THAT(policy.error().Message(), StartsWith(c.error)) << c.name;
  }
}

// A file past the limit is refused before it is read, and the error names it.
TEST(Load, RefusesAFileLargerThanThePolicyLimit) {
  auto dir = test::TempDir::Create("ovrin-policy").value();
  auto huge = dir.Path() / "huge.yml";
  auto fits = dir.Path() / "fits.yml";
  writeText(huge, kValidPolicy);
  // One byte past the limit, the smallest size that must be refused.
  fs::resize_file(huge, kPolicySizeLimit + 1);  // sparse: the test writes nothing big
  std::string padded = std::string(kValidPolicy) + "#";
  // Fills the file to exactly kPolicySizeLimit bytes, which must still load. The padding is one
  // long YAML comment, so the policy keeps its meaning.
  padded.resize(kPolicySizeLimit, '#');
  writeText(fits, padded);

  auto refused = load(Context::Background(), huge.string());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(), fmt::format("policy file {} is larger than 32 MiB", huge.string()));
  auto loaded = load(Context::Background(), fits.string());
  EXPECT_TRUE(loaded.has_value()) << loaded.error().Message();
}

TEST(LoadDir, LoadsYmlAndYAMLFilesInPathOrderAndNothingElse) {
  auto dir = test::TempDir::Create("ovrin-policy").value();
  // Written before a.yaml, so the expected order A, B can't come from the order of creation.
  writeText(dir.Path() / "b.yml", "description: B\nactions:\n  deny: [eval]");
  writeText(dir.Path() / "a.yaml", "description: A\nactions:\n  deny: [eval]");
  writeText(dir.Path() / "c.txt", "not a policy");
  writeText(dir.Path() / "B.YML", "not loaded: names are compared with their letter case");
  // A folder whose name ends in .yml must be skipped, not opened as a policy.
  fs::create_directory(dir.Path() / "d.yml");
  writeText(dir.Path() / "d.yml" / "e.yml", "not loaded: sub-folders are not searched");
  auto policies = loadDir(dir.Path());
  ASSERT_TRUE(policies.has_value()) << policies.error().Message();
  EXPECT_THAT(descriptions(*policies), ElementsAre("A", "B"));
}

TEST(LoadDir, YieldsNothingForAnEmptyFolderAndFailsWholeOnOneBadFile) {
  auto dir = test::TempDir::Create("ovrin-policy").value();
  auto none = loadDir(dir.Path());
  ASSERT_TRUE(none.has_value()) << none.error().Message();
  EXPECT_THAT(*none, IsEmpty());

  writeText(dir.Path() / "a.yml", kValidPolicy);
  // This is valid YAML, but "(" is an unclosed group, so it fails only when the path regex is
  // compiled. The file sorts between two good ones, and the result still holds no policies.
  writeText(dir.Path() / "social.yaml", "network:\n  deny:\n    - path: '('");
  writeText(dir.Path() / "z.yml", kValidPolicy);
  auto policies = loadDir(dir.Path());
  ASSERT_FALSE(policies.has_value());
  // The message opens with the bare file name, which tells the reader which file of the folder to
  // mend.
  EXPECT_THAT(policies.error().Message(), StartsWith(R"(social.yaml: deny rule: invalid path regex "(": )"));

  // A missing folder is an error, unlike the empty one above, which gives an empty list.
  auto missing = loadDir(dir.Path() / "gone");
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error().Message(), StartsWith("reading policy directory: "));
}

// Gives each test its own fixture server. Routes are added with serve() before the load that asks
// for them, and url() turns a path into an address on that server.
class LoadURL : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = test::FixtureServer::Start();
    ASSERT_TRUE(started.has_value()) << started.error().Message();
    server_.emplace(*std::move(started));
  }
  void serve(std::string path, test::HTTPResponse response) {
    // The response is captured by value because the handler runs after serve() has returned.
    server_->AddRoute(std::move(path), [response](const test::HTTPRequest&) { return response; });
  }
  std::string url(std::string_view path) const { return server_->URL(path); }

  std::optional<test::FixtureServer> server_;
};

TEST_F(LoadURL, FetchesThePolicyAndKeepsTheURLAsItsPath) {
  serve("/policy.yml", {.body = kValidPolicy});
  serve("/moved", {.status = 302, .headers = {{"Location", "/policy.yml"}}});
  for (const auto& source : {url("/policy.yml"), url("/moved")}) {
    auto policy = load(Context::Background(), source);
    ASSERT_TRUE(policy.has_value()) << policy.error().Message();
    EXPECT_EQ(policy->description, "Valid");
    // For /moved this is the address that was asked for, not the /policy.yml it redirects to.
    EXPECT_EQ(policy->path, source);
  }
}

TEST_F(LoadURL, RefusesOtherStatusesBadBodiesAndUnsafeAnswers) {
  serve("/broken.yml", {.body = "network: [unclosed"});
  serve("/huge.yml", {.body = std::string(kPolicySizeLimit + 1, '#')});
  serve("/local", {.status = 302, .headers = {{"Location", "file:///etc/passwd"}}});
  struct Case {
    std::string source;
    std::string error;
  };
  // Failures up to the end of the download start with "fetching policy: ", while a body that
  // arrives but isn't valid YAML starts with "reading policy: ". The redirect to a file: address
  // must fail instead of reading a local file. The malformed last source is still handled as a
  // URL, not as a file name.
  const Case cases[] = {
      {url("/absent.yml"), "fetching policy: 404 Not Found"},
      {url("/broken.yml"), "reading policy: "},
      {url("/huge.yml"), fmt::format("fetching policy: response body is larger than {} bytes", kPolicySizeLimit)},
      {url("/local"), "fetching policy: Unsupported protocol"},
      {"http://[bad", "fetching policy: "},
  };
  for (const auto& c : cases) {
    auto policy = load(Context::Background(), c.source);
    ASSERT_FALSE(policy.has_value()) << c.source;
    EXPECT_THAT(policy.error().Message(), StartsWith(c.error)) << c.source;
  }
}

TEST(LoadURLContext, AnEndedContextStopsAHangingFetch) {
  auto silent = test::HeldPort::Silent().value();
  // The server never answers, so only this 200 ms deadline can end the load.
  auto [ctx, cancel] = withTimeout(Context::Background(), 200ms);
  auto policy = load(ctx, silent.URL("/policy.yml"));
  ASSERT_FALSE(policy.has_value());
  // The error keeps its DeadlineExceeded type under the added prefix, so callers can tell a
  // timeout from other failures.
  EXPECT_TRUE(is<DeadlineExceeded>(policy.error())) << policy.error().Message();
  EXPECT_THAT(policy.error().Message(), StartsWith("fetching policy: "));
}

}  // namespace
}  // namespace ovrin::policy
