/*
 * Exercises PolicySet with a real folder of YAML files, a settings file and a browser that is not
 * connected. Policies flow from the folder into the set, the enabled ones are merged and installed
 * in the browser, and the switch states are saved to config.yml. The tests look at all three ends:
 * GetPolicies, the browser's policy and the saved list. Files written before Init are loaded by
 * it, while later ones are picked up by the folder watch.
 */
#include "app/policy_set.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/files.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tabwright/config/config_file.h"

namespace ovrin::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A description is used word for word. Otherwise the last extension goes, dashes and underscores
// become spaces, and each word's first letter is raised: "block-social_media.yaml" gives "Block
// Social Media". A remaining dot also starts a new word, and letters inside a word keep their
// case, so "eBay" becomes "EBay".
TEST(PolicySet, DisplayNamesComeFromTheDescriptionOrTheFileName) {
  struct Case {
    std::string path, description, name;
  };
  for (const auto& c : std::vector<Case>{{"/p/block-social_media.yaml", "", "Block Social Media"},
                                         {"/p/my.rules.yml", "", "My.Rules"},
                                         {"/p/plain", "", "Plain"},
                                         {"/p/x.yaml", "keep it as IS", "keep it as IS"},
                                         {"/p/2fa-only_eBay.yml", "", "2fa Only EBay"}}) {
    policy::Policy policy;
    policy.path = c.path;
    policy.description = c.description;
    EXPECT_EQ(fmtDisplayName(policy), c.name) << c.path;
  }
}

// A real folder, settings file and (unconnected) browser.
class PolicySetTest : public ::testing::Test {
 protected:
  // Creates the folder and the set but leaves Init to each test, so that a test can put files in
  // place first.
  void SetUp() override {
    fs::create_directories(dir() / "policy");
    set_ = std::make_unique<PolicySet>(PolicySet::Options{.dir = dir() / "policy",
                                                          .configPath = dir() / "config.yml",
                                                          .settings = settings_,
                                                          .browser = browser_,
                                                          .changed = [this] { ++changes_; }});
  }
  const fs::path& dir() const { return home_.Path(); }
  void write(const std::string& name, std::string_view text) { test::writeText(dir() / "policy" / name, text); }
  std::vector<config::PolicyState> saved() {
    auto text = platform::readFile(dir() / "config.yml");
    // A settings file that cannot be read counts as an empty list.
    if (!text) return {};
    auto config = config::parseConfig(*text, config::defaultConfig(), "config.yml");
    EXPECT_TRUE(config) << config.error().Message();
    // EXPECT_TRUE does not leave the function, so a failed parse needs its own return value.
    return config ? config->policies : std::vector<config::PolicyState>{};
  }
  std::string path(const std::string& name) const { return (dir() / "policy" / name).string(); }

  test::TempDir home_ = test::TempDir::Create("policy-set").value();
  // Declared before browser_, whose initializer uses it. The set and the browser share this one
  // store.
  std::shared_ptr<config::ConfigStore> settings_ = std::make_shared<config::ConfigStore>();
  std::shared_ptr<browser::Browser> browser_ = std::make_shared<browser::Browser>(settings_);
  std::atomic<int> changes_ = 0;
  // Declared last so that it is destroyed first, while the counter its callback increments and the
  // folder still exist.
  std::unique_ptr<PolicySet> set_;
};

constexpr std::string_view kDenyUploads = "actions:\n  deny: [upload]\n";
constexpr std::string_view kDenyEval = "actions:\n  deny: [eval]\n";

TEST_F(PolicySetTest, AnEmptyFolderInstallsNothingAndSavesAnEmptyList) {
  ASSERT_TRUE(set_->Init());
  EXPECT_TRUE(set_->GetPolicies().empty());
  // With nothing to enforce, the browser holds a null policy rather than an empty one.
  EXPECT_EQ(browser_->Policy(), nullptr);
  EXPECT_TRUE(saved().empty());
}

TEST_F(PolicySetTest, SwitchesDecideWhatIsMergedAndAreSavedInListOrder) {
  write("a.yaml", kDenyUploads);
  write("b.yaml", kDenyEval);
  ASSERT_TRUE(set_->Init());
  ASSERT_EQ(set_->GetPolicies().size(), 2u);
  // Both denials hold at once, which shows that the two files were merged.
  EXPECT_FALSE(policy::isActionAllowed(browser_->Policy().get(), "upload"));
  EXPECT_FALSE(policy::isActionAllowed(browser_->Policy().get(), "eval"));

  set_->SetPolicyEnabled(path("a.yaml"), false);
  EXPECT_TRUE(policy::isActionAllowed(browser_->Policy().get(), "upload"));
  EXPECT_FALSE(policy::isActionAllowed(browser_->Policy().get(), "eval"));
  EXPECT_EQ(saved(), (std::vector<config::PolicyState>{{path("a.yaml"), false}, {path("b.yaml"), true}}));

  set_->SetPolicyEnabled(path("b.yaml"), false);
  // Switching off the last enabled policy brings the browser back to null.
  EXPECT_EQ(browser_->Policy(), nullptr);
  set_->SetPolicyEnabled(path("nowhere.yaml"), true);  // changes nothing
  EXPECT_EQ(browser_->Policy(), nullptr);
  set_->SetPolicyEnabled(path("b.yaml"), true);
  EXPECT_FALSE(policy::isActionAllowed(browser_->Policy().get(), "eval"));
}

TEST_F(PolicySetTest, TheFolderIsWatchedAndABrokenFileChangesNothing) {
  ASSERT_TRUE(set_->Init());
  write("new.yaml", kDenyUploads);
  EXPECT_TRUE(test::waitUntil([&] { return set_->GetPolicies().size() == 1; }, 10s));
  // The callback may run a little after the list changes, so it gets its own wait.
  EXPECT_TRUE(test::waitUntil([&] { return changes_ > 0; }, 10s));
  EXPECT_TRUE(set_->GetPolicies()[0].enabled);
  EXPECT_FALSE(policy::isActionAllowed(browser_->Policy().get(), "upload"));
  EXPECT_EQ(saved(), (std::vector<config::PolicyState>{{path("new.yaml"), true}}));

  // Kept to compare pointers, not rules: installing a new policy object with equal rules would
  // also be noticed.
  const auto before = browser_->Policy();
  // The bracket is never closed, so the file is not valid YAML.
  write("broken.yaml", "network: [");
  write("broken.yaml", "network: [");  // a second event after the first reload
  std::this_thread::sleep_for(300ms);  // lets the watch act; a change would show
  EXPECT_EQ(browser_->Policy(), before);
  EXPECT_EQ(set_->GetPolicies().size(), 1u);
}

// Init fails on a file that the watch would merely pass over once running.
TEST_F(PolicySetTest, AFileThatDoesNotLoadFailsStartUpNamingIt) {
  write("broken.yaml", "network: [");
  auto started = set_->Init();
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().Message().find("broken.yaml"), std::string::npos) << started.error().Message();
}

}  // namespace
}  // namespace ovrin::app
