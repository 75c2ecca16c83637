/*
 * Keeps, per session and domain, whether the domain is enabled and how many waits need it. Two
 * overlapping waits on a disabled domain show the flow: the first hold returns true and the second
 * false, then the first release returns false and the last one true, so one enable and one disable
 * are asked for.
 */
#include "devtools/enabled_domains.h"

namespace ovrin::devtools {

// A method without a dot is returned whole, since substr accepts npos as a length.
std::string_view domain_of(std::string_view method) { return method.substr(0, method.find('.')); }

void EnabledDomains::on_command(std::string_view session_id, std::string_view method) {
  bool enable = method.ends_with(".enable");
  if (!enable && !method.ends_with(".disable")) return;
  std::lock_guard lock(mu_);
  auto& entry = entries_[Key(session_id, domain_of(method))];
  entry.enabled = enable;
  // After an explicit disable, the last release has nothing left to turn off and returns false.
  if (!enable) entry.enabled_for_waits = false;
}

bool EnabledDomains::is_enabled(std::string_view session_id, std::string_view domain) const {
  std::lock_guard lock(mu_);
  auto found = entries_.find(Key(session_id, domain));
  return found != entries_.end() && found->second.enabled;
}

bool EnabledDomains::hold(std::string_view session_id, std::string_view domain) {
  std::lock_guard lock(mu_);
  auto& entry = entries_[Key(session_id, domain)];
  // Counted even when the domain is already enabled, because release decrements in every case.
  ++entry.holders;
  if (entry.enabled) return false;
  entry.enabled = true;
  entry.enabled_for_waits = true;
  return true;
}

void EnabledDomains::abandon(std::string_view session_id, std::string_view domain) {
  std::lock_guard lock(mu_);
  auto& entry = entries_[Key(session_id, domain)];
  --entry.holders;
  if (entry.enabled_for_waits) entry.enabled = entry.enabled_for_waits = false;
}

bool EnabledDomains::release(std::string_view session_id, std::string_view domain) {
  std::lock_guard lock(mu_);
  auto& entry = entries_[Key(session_id, domain)];
  if (--entry.holders > 0 || !entry.enabled_for_waits) return false;
  entry.enabled = entry.enabled_for_waits = false;
  return true;
}

void EnabledDomains::forget_session(std::string_view session_id) {
  std::lock_guard lock(mu_);
  std::erase_if(entries_, [&](const auto& item) { return item.first.first == session_id; });
}

}  // namespace ovrin::devtools
