/*
 * Keeps the list of policy files with their switches and puts the merge of the enabled ones in
 * force in the browser. Loading, a folder change and a flipped switch all end in reloadPolicy,
 * which saves the switches and installs the result. All three hold mu_ until that is done, so the
 * saved switches and the browser's policy follow the same order of changes.
 */
#include "app/policy_set.h"

#include <cctype>

#include "base/log.h"
#include "platform/launch.h"
#include "shell/service_server.h"
#include "tabwright/policy/load.h"
#include "tabwright/policy/merge.h"
#include "tabwright/policy/watch_dir.h"

namespace ovrin::app {

std::string fmtDisplayName(const policy::Policy& policy) {
  if (!policy.description.empty()) return policy.description;
  std::string name = std::filesystem::path(policy.path).filename().string();
  // Cuts at the last dot only: "block-ads_v2.json" becomes "block-ads_v2" and ends as "Block Ads
  // V2".
  if (auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  bool wordStart = true;
  for (char& c : name) {
    if (c == '-' || c == '_') c = ' ';
    // The character functions are undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (wordStart && std::isalpha(byte)) c = static_cast<char>(std::toupper(byte));
    wordStart = !(std::isalnum(byte) || c == '_');
  }
  return name;
}

Status PolicySet::Init() {
  auto loaded = TRY(policy::loadDir(options_.dir));
  {
    std::lock_guard lock(mu_);
    entries_ = entriesFor(loaded);
    reloadPolicy();
  }
  // Watching starts only once the first set is in place.
  watcher_ = TRY(policy::watchDir(options_.dir, [this](auto reloaded) { onFolderChange(std::move(reloaded)); }));
  return {};
}

void PolicySet::RegisterMethods(shell::ServiceServer& shell) {
  shell.AddMethod("GetPolicies", [this](const Context&) {
    boost::json::array entries;
    for (const auto& entry : GetPolicies()) {
      entries.push_back(
          boost::json::object{{"path", entry.path}, {"displayName", entry.displayName}, {"enabled", entry.enabled}});
    }
    return entries;
  });
  shell.AddMethod("SetPolicyEnabled", [this](const Context&, std::string path, bool enabled) {
    SetPolicyEnabled(path, enabled);
  });
  shell.AddMethod("OpenPolicyDir", [this](const Context&) { return platform::openFolder(options_.dir.string()); });
}

std::vector<PolicyEntry> PolicySet::GetPolicies() const {
  std::lock_guard lock(mu_);
  return entries_;
}

void PolicySet::SetPolicyEnabled(const std::string& path, bool enabled) {
  std::lock_guard lock(mu_);
  for (auto& entry : entries_) {
    if (entry.path == path) {
      entry.enabled = enabled;
      break;
    }
  }
  reloadPolicy();
}

void PolicySet::onFolderChange(Result<std::vector<policy::PolicyPtr>> loaded) {
  if (!loaded) {
    // A folder that fails to load leaves the entries and the policy in force as they were.
    logf("policy watch error: {}", loaded.error().Message());
    return;
  }
  {
    std::lock_guard lock(mu_);
    entries_ = entriesFor(*loaded);
    reloadPolicy();
  }
  // Called after mu_ is released, so the callback may call GetPolicies; under the non-recursive
  // lock that would deadlock.
  if (options_.changed) options_.changed();
}

// A file without a remembered switch is on.
std::vector<PolicyEntry> PolicySet::entriesFor(const std::vector<policy::PolicyPtr>& policies) const {
  // Switches come from the settings, where reloadPolicy keeps them, so a rebuild does not lose
  // them.
  const auto settings = options_.settings->Current();
  std::vector<PolicyEntry> entries;
  for (const auto& loaded : policies) {
    PolicyEntry entry{.policy = loaded, .path = loaded->path, .displayName = fmtDisplayName(*loaded), .enabled = true};
    for (const auto& state : settings->policies) {
      if (state.path == entry.path) {
        entry.enabled = state.enabled;
        break;
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

void PolicySet::reloadPolicy() {
  std::vector<config::PolicyState> states;
  std::vector<policy::PolicyPtr> enabled;
  for (const auto& entry : entries_) {
    // The saved list is rebuilt from the present entries, so the switch of a deleted file is
    // forgotten and the file is on if it returns later.
    states.push_back({.path = entry.path, .enabled = entry.enabled});
    if (entry.enabled) enabled.push_back(entry.policy);
  }
  options_.settings->Update([&](config::Config& config) { config.policies = std::move(states); });
  // A failed save is only logged; the new switches still take effect for this run.
  if (auto saved = options_.settings->Save(options_.configPath); !saved) {
    logf("policy config save error: {}", saved.error().Message());
  }
  if (enabled.empty()) {
    (void)options_.browser->ReloadPolicy(nullptr);
    return;
  }
  auto merged = policy::merge(enabled);
  if (!merged) {
    logf("policy merge error: {}", merged.error().Message());
    return;
  }
  (void)options_.browser->ReloadPolicy(std::move(*merged));
}

}  // namespace ovrin::app
