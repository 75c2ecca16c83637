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
  if (!policy.Description.empty()) return policy.Description;
  std::string name = std::filesystem::path(policy.Path).filename().string();
  if (auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  bool word_start = true;
  for (char& c : name) {
    if (c == '-' || c == '_') c = ' ';
    const auto byte = static_cast<unsigned char>(c);
    if (word_start && std::isalpha(byte)) c = static_cast<char>(std::toupper(byte));
    word_start = !(std::isalnum(byte) || c == '_');
  }
  return name;
}

Status PolicySet::init() {
  auto loaded = TRY(policy::LoadDir(options_.dir));
  {
    std::lock_guard lock(mu_);
    entries_ = entriesFor(loaded);
    reloadPolicy();
  }
  watcher_ = TRY(policy::WatchDir(options_.dir, [this](auto reloaded) { onFolderChange(std::move(reloaded)); }));
  return {};
}

void PolicySet::registerMethods(shell::ServiceServer& shell) {
  shell.add_method("GetPolicies", [this](const Context&) {
    boost::json::array entries;
    for (const auto& entry : GetPolicies()) {
      entries.push_back(
          boost::json::object{{"path", entry.Path}, {"displayName", entry.DisplayName}, {"enabled", entry.Enabled}});
    }
    return entries;
  });
  shell.add_method("SetPolicyEnabled", [this](const Context&, std::string path, bool enabled) {
    SetPolicyEnabled(path, enabled);
  });
  shell.add_method("OpenPolicyDir", [this](const Context&) { return platform::open_folder(options_.dir.string()); });
}

std::vector<PolicyEntry> PolicySet::GetPolicies() const {
  std::lock_guard lock(mu_);
  return entries_;
}

void PolicySet::SetPolicyEnabled(const std::string& path, bool enabled) {
  std::lock_guard lock(mu_);
  for (auto& entry : entries_) {
    if (entry.Path == path) {
      entry.Enabled = enabled;
      break;
    }
  }
  reloadPolicy();
}

void PolicySet::onFolderChange(Result<std::vector<policy::PolicyPtr>> loaded) {
  if (!loaded) {
    logf("policy watch error: {}", loaded.error().message());
    return;
  }
  {
    std::lock_guard lock(mu_);
    entries_ = entriesFor(*loaded);
    reloadPolicy();
  }
  if (options_.changed) options_.changed();
}

// A file without a remembered switch is on.
std::vector<PolicyEntry> PolicySet::entriesFor(const std::vector<policy::PolicyPtr>& policies) const {
  const auto settings = options_.settings->current();
  std::vector<PolicyEntry> entries;
  for (const auto& loaded : policies) {
    PolicyEntry entry{.policy = loaded, .Path = loaded->Path, .DisplayName = fmtDisplayName(*loaded), .Enabled = true};
    for (const auto& state : settings->Policies) {
      if (state.Path == entry.Path) {
        entry.Enabled = state.Enabled;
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
    states.push_back({.Path = entry.Path, .Enabled = entry.Enabled});
    if (entry.Enabled) enabled.push_back(entry.policy);
  }
  options_.settings->update([&](config::Config& config) { config.Policies = std::move(states); });
  if (auto saved = options_.settings->Save(options_.config_path); !saved) {
    logf("policy config save error: {}", saved.error().message());
  }
  if (enabled.empty()) {
    (void)options_.browser->ReloadPolicy(nullptr);
    return;
  }
  auto merged = policy::Merge(enabled);
  if (!merged) {
    logf("policy merge error: {}", merged.error().message());
    return;
  }
  (void)options_.browser->ReloadPolicy(std::move(*merged));
}

}  // namespace ovrin::app
