#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace ovrin::devtools {

// Which domains are enabled on which session, as far as this client's own
// commands tell. Event waits that enable a domain share it: the last of them
// to finish disables it again, unless a command had enabled it already.
class EnabledDomains {
 public:
  // After a successful "<Domain>.enable" or "<Domain>.disable" command.
  void OnCommand(std::string_view sessionID, std::string_view method);

  bool IsEnabled(std::string_view sessionID, std::string_view domain) const;

  // A wait starts needing the domain; true when the caller must enable it.
  bool Hold(std::string_view sessionID, std::string_view domain);
  // The enable a hold asked for failed: the hold is void.
  void Abandon(std::string_view sessionID, std::string_view domain);
  // A wait stops needing the domain; true when the caller must disable it.
  bool Release(std::string_view sessionID, std::string_view domain);

  // The session has gone: nothing of it is enabled any more.
  void ForgetSession(std::string_view sessionID);

 private:
  struct Entry {
    bool enabled = false;
    bool enabledForWaits = false;  // only waits wanted it: the last one disables it
    int holders = 0;
  };
  using Key = std::pair<std::string, std::string>;  // session, domain

  mutable std::mutex mu_;
  std::map<Key, Entry> entries_;
};

// "Page" for "Page.lifecycleEvent".
std::string_view domainOf(std::string_view method);

}  // namespace ovrin::devtools
