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

constexpr const char* kValidPolicy = "description: Valid\nactions:\n  deny: [upload]\n";

using test::write_text;

std::vector<std::string> descriptions(const std::vector<PolicyPtr>& policies) {
  std::vector<std::string> out;
  for (const auto& policy : policies) out.push_back(policy->Description);
  return out;
}

TEST(Load, ReadsAFileAndRecordsItsAbsolutePath) {
  auto dir = test::TempDir::create("ovrin-policy").value();
  write_text(dir.path() / "p.yml", kValidPolicy);
  auto policy = Load(Context::background(), (dir.path() / "." / "p.yml").string());
  ASSERT_TRUE(policy.has_value()) << policy.error().message();
  EXPECT_EQ(policy->Description, "Valid");
  EXPECT_EQ(policy->Path, (dir.path() / "p.yml").string());
}

TEST(Load, ReportsWhichStepOfAFileLoadFailed) {
  auto dir = test::TempDir::create("ovrin-policy").value();
  struct Case {
    const char* name;
    const char* content;  // null: no such file
    const char* error;
  };
  const Case cases[] = {
      {"missing.yml", nullptr, "reading policy file: "},
      {"broken.yml", "network: [unclosed", "reading policy file: "},
      {"shape.yml", "network:\n  deny: [just a string]", "parsing policy: "},
      {"empty.yml", "", "policy has no rules: expected network or actions configuration"},
  };
  for (const auto& c : cases) {
    if (c.content != nullptr) write_text(dir.path() / c.name, c.content);
    auto policy = Load(Context::background(), (dir.path() / c.name).string());
    ASSERT_FALSE(policy.has_value()) << c.name;
    EXPECT_THAT(policy.error().message(), StartsWith(c.error)) << c.name;
  }
}

// A file past the limit is refused before it is read, and the error names it.
TEST(Load, RefusesAFileLargerThanThePolicyLimit) {
  auto dir = test::TempDir::create("ovrin-policy").value();
  auto huge = dir.path() / "huge.yml";
  auto fits = dir.path() / "fits.yml";
  write_text(huge, kValidPolicy);
  fs::resize_file(huge, kPolicySizeLimit + 1);  // sparse: the test writes nothing big
  std::string padded = std::string(kValidPolicy) + "#";
  padded.resize(kPolicySizeLimit, '#');
  write_text(fits, padded);

  auto refused = Load(Context::background(), huge.string());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), fmt::format("policy file {} is larger than 32 MiB", huge.string()));
  auto loaded = Load(Context::background(), fits.string());
  EXPECT_TRUE(loaded.has_value()) << loaded.error().message();
}

TEST(LoadDir, LoadsYmlAndYamlFilesInPathOrderAndNothingElse) {
  auto dir = test::TempDir::create("ovrin-policy").value();
  write_text(dir.path() / "b.yml", "description: B\nactions:\n  deny: [eval]");
  write_text(dir.path() / "a.yaml", "description: A\nactions:\n  deny: [eval]");
  write_text(dir.path() / "c.txt", "not a policy");
  write_text(dir.path() / "B.YML", "not loaded: names are compared with their letter case");
  fs::create_directory(dir.path() / "d.yml");
  write_text(dir.path() / "d.yml" / "e.yml", "not loaded: sub-folders are not searched");
  auto policies = LoadDir(dir.path());
  ASSERT_TRUE(policies.has_value()) << policies.error().message();
  EXPECT_THAT(descriptions(*policies), ElementsAre("A", "B"));
}

TEST(LoadDir, YieldsNothingForAnEmptyFolderAndFailsWholeOnOneBadFile) {
  auto dir = test::TempDir::create("ovrin-policy").value();
  auto none = LoadDir(dir.path());
  ASSERT_TRUE(none.has_value()) << none.error().message();
  EXPECT_THAT(*none, IsEmpty());

  write_text(dir.path() / "a.yml", kValidPolicy);
  write_text(dir.path() / "social.yaml", "network:\n  deny:\n    - path: '('");
  write_text(dir.path() / "z.yml", kValidPolicy);
  auto policies = LoadDir(dir.path());
  ASSERT_FALSE(policies.has_value());
  EXPECT_THAT(policies.error().message(), StartsWith(R"(social.yaml: deny rule: invalid path regex "(": )"));

  auto missing = LoadDir(dir.path() / "gone");
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error().message(), StartsWith("reading policy directory: "));
}

class LoadURL : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = test::FixtureServer::start();
    ASSERT_TRUE(started.has_value()) << started.error().message();
    server_.emplace(*std::move(started));
  }
  void serve(std::string path, test::HttpResponse response) {
    server_->add_route(std::move(path), [response](const test::HttpRequest&) { return response; });
  }
  std::string url(std::string_view path) const { return server_->url(path); }

  std::optional<test::FixtureServer> server_;
};

TEST_F(LoadURL, FetchesThePolicyAndKeepsTheURLAsItsPath) {
  serve("/policy.yml", {.body = kValidPolicy});
  serve("/moved", {.status = 302, .headers = {{"Location", "/policy.yml"}}});
  for (const auto& source : {url("/policy.yml"), url("/moved")}) {
    auto policy = Load(Context::background(), source);
    ASSERT_TRUE(policy.has_value()) << policy.error().message();
    EXPECT_EQ(policy->Description, "Valid");
    EXPECT_EQ(policy->Path, source);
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
  const Case cases[] = {
      {url("/absent.yml"), "fetching policy: 404 Not Found"},
      {url("/broken.yml"), "reading policy: "},
      {url("/huge.yml"), fmt::format("fetching policy: response body is larger than {} bytes", kPolicySizeLimit)},
      {url("/local"), "fetching policy: Unsupported protocol"},
      {"http://[bad", "fetching policy: "},
  };
  for (const auto& c : cases) {
    auto policy = Load(Context::background(), c.source);
    ASSERT_FALSE(policy.has_value()) << c.source;
    EXPECT_THAT(policy.error().message(), StartsWith(c.error)) << c.source;
  }
}

TEST(LoadURLContext, AnEndedContextStopsAHangingFetch) {
  auto silent = test::HeldPort::silent().value();
  auto [ctx, cancel] = with_timeout(Context::background(), 200ms);
  auto policy = Load(ctx, silent.url("/policy.yml"));
  ASSERT_FALSE(policy.has_value());
  EXPECT_TRUE(is<DeadlineExceeded>(policy.error())) << policy.error().message();
  EXPECT_THAT(policy.error().message(), StartsWith("fetching policy: "));
}

}  // namespace
}  // namespace ovrin::policy
