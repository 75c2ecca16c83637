#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/handshake_block.h"
#include "tabwright/browser/own_surface.h"
#include "tabwright/policy/policy.h"

namespace ovrin::browser {

// Which WebSocket handshakes of an attached tab fail. The browser cannot
// pause a handshake for judging, so the rules go by host and port alone, in
// this order, the first that matches deciding: Ovrin's own ports on any host
// fail; a host that an allow rule with no other condition names goes (the
// full judgement would let any request to it through too); a host spelled
// otherwise than canonically (a trailing dot, an IPv4-mapped IPv6 address)
// fails while anything is denied; so does every host some deny rule's host
// could match, whatever that rule's other conditions, and past
// kMaxHandshakeHosts such hosts, every host.
class HandshakeRules {
 public:
  // Beyond this many deny hosts, the browser's matching (each rule in turn,
  // for every request) would cost each request more than blocking every
  // WebSocket costs pages.
  static constexpr std::size_t kMaxHandshakeHosts = 1000;

  HandshakeRules(const policy::Policy* policy, const OwnSurface& own);

  // The rules as the browser takes them.
  std::vector<devtools::HandshakeRule> BrowserRules() const;
  // The text of the rule a handshake to url fails by; none when it goes.
  std::optional<std::string> BlockedBy(std::string_view url) const;
  bool Empty() const { return entries_.empty(); }

 private:
  // host and port: wildcard patterns, '*' being any run.
  struct Entry {
    std::string host;
    std::string port;
    bool block;
    std::string rule;
  };

  void addPolicy(const policy::NetworkPolicy& network);

  std::vector<Entry> entries_;
};

}  // namespace ovrin::browser
