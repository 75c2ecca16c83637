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
  void on_command(std::string_view session_id, std::string_view method);

  bool is_enabled(std::string_view session_id, std::string_view domain) const;

  // A wait starts needing the domain; true when the caller must enable it.
  bool hold(std::string_view session_id, std::string_view domain);
  // The enable a hold asked for failed: the hold is void.
  void abandon(std::string_view session_id, std::string_view domain);
  // A wait stops needing the domain; true when the caller must disable it.
  bool release(std::string_view session_id, std::string_view domain);

  // The session has gone: nothing of it is enabled any more.
  void forget_session(std::string_view session_id);

 private:
  struct Entry {
    bool enabled = false;
    bool enabled_for_waits = false;  // only waits wanted it: the last one disables it
    int holders = 0;
  };
  using Key = std::pair<std::string, std::string>;  // session, domain

  mutable std::mutex mu_;
  std::map<Key, Entry> entries_;
};

// "Page" for "Page.lifecycleEvent".
std::string_view domain_of(std::string_view method);

}  // namespace ovrin::devtools
