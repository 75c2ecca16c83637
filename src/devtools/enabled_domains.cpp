#include "devtools/enabled_domains.h"

namespace ovrin::devtools {

std::string_view domainOf(std::string_view method) { return method.substr(0, method.find('.')); }

void EnabledDomains::OnCommand(std::string_view sessionID, std::string_view method) {
  bool enable = method.ends_with(".enable");
  if (!enable && !method.ends_with(".disable")) return;
  std::lock_guard lock(mu_);
  auto& entry = entries_[Key(sessionID, domainOf(method))];
  entry.enabled = enable;
  if (!enable) entry.enabledForWaits = false;
}

bool EnabledDomains::IsEnabled(std::string_view sessionID, std::string_view domain) const {
  std::lock_guard lock(mu_);
  auto found = entries_.find(Key(sessionID, domain));
  return found != entries_.end() && found->second.enabled;
}

bool EnabledDomains::Hold(std::string_view sessionID, std::string_view domain) {
  std::lock_guard lock(mu_);
  auto& entry = entries_[Key(sessionID, domain)];
  ++entry.holders;
  if (entry.enabled) return false;
  entry.enabled = true;
  entry.enabledForWaits = true;
  return true;
}

void EnabledDomains::Abandon(std::string_view sessionID, std::string_view domain) {
  std::lock_guard lock(mu_);
  auto& entry = entries_[Key(sessionID, domain)];
  --entry.holders;
  if (entry.enabledForWaits) entry.enabled = entry.enabledForWaits = false;
}

bool EnabledDomains::Release(std::string_view sessionID, std::string_view domain) {
  std::lock_guard lock(mu_);
  auto& entry = entries_[Key(sessionID, domain)];
  if (--entry.holders > 0 || !entry.enabledForWaits) return false;
  entry.enabled = entry.enabledForWaits = false;
  return true;
}

void EnabledDomains::ForgetSession(std::string_view sessionID) {
  std::lock_guard lock(mu_);
  std::erase_if(entries_, [&](const auto& item) { return item.first.first == sessionID; });
}

}  // namespace ovrin::devtools
