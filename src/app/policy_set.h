#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/folder_watcher.h"
#include "tabwright/browser/browser.h"
#include "tabwright/config/config_store.h"
#include "tabwright/policy/policy.h"

namespace ovrin::shell {
class ServiceServer;
}

namespace ovrin::app {

// One policy file of the user's folder and its switch.
struct PolicyEntry {
  policy::PolicyPtr policy;  // the loaded file; not sent to the front end
  std::string path;
  std::string displayName;
  bool enabled = false;
};

// The description, else the file's base name without its extension, with
// "-" and "_" as spaces and every word's first letter upper-cased.
std::string fmtDisplayName(const policy::Policy& policy);

// The user's policy folder, each file switched on or off (remembered in the
// settings), and the merge of those switched on in force in the browser.
// The folder is watched: a change reloads the whole set.
class PolicySet {
 public:
  struct Options {
    std::filesystem::path dir;
    std::filesystem::path configPath;
    std::shared_ptr<config::ConfigStore> settings;
    std::shared_ptr<browser::Browser> browser;
    std::function<void()> changed;  // after the folder changed and the set was rebuilt
  };
  explicit PolicySet(Options options) : options_(std::move(options)) {}
  // Stops watching first: the watch calls back into the set.
  ~PolicySet() { watcher_.reset(); }
  PolicySet(const PolicySet&) = delete;
  PolicySet& operator=(const PolicySet&) = delete;

  // Loads the folder (a file that does not load fails it), applies the set
  // and starts watching.
  Status Init();
  // The front end's GetPolicies, SetPolicyEnabled and OpenPolicyDir.
  void RegisterMethods(shell::ServiceServer& shell);
  std::vector<PolicyEntry> GetPolicies() const;
  // Switches the first entry of that path and applies the set; an unknown
  // path changes nothing.
  void SetPolicyEnabled(const std::string& path, bool enabled);

 private:
  void onFolderChange(Result<std::vector<policy::PolicyPtr>> loaded);
  std::vector<PolicyEntry> entriesFor(const std::vector<policy::PolicyPtr>& policies) const;
  // Under mu_: saves the switches into the settings and installs the merge.
  void reloadPolicy();

  const Options options_;
  mutable std::mutex mu_;  // guards entries_; held through each application of the set
  std::vector<PolicyEntry> entries_;
  std::unique_ptr<platform::FolderWatcher> watcher_;
};

}  // namespace ovrin::app
