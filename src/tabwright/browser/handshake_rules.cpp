#include "tabwright/browser/handshake_rules.h"

#include <algorithm>
#include <set>
#include <utility>

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "devtools/glob.h"
#include "tabwright/browser/policy_router.h"

namespace ovrin::browser {

namespace {

// A rule's host pattern as host and port patterns ('*' any run), in the
// canonical form judging uses: no port means every port, and '?' (one
// character) widens to '*', which the browser's patterns know.
std::pair<std::string, std::string> hostAndPort(const policy::Rule& rule) {
  auto pattern = rule.GetHostPattern();
  auto widen = [](std::string text) {
    std::replace(text.begin(), text.end(), '?', '*');
    return text;
  };
  return {widen(pattern.host), pattern.port.empty() ? "*" : widen(pattern.port)};
}

// A plain character of a URLPattern component.
std::string escaped(std::string_view glob) {
  std::string out;
  for (char c : glob) {
    if (c != '*' && std::string_view("\\:(){}?+[]/#").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

bool hasOnlyHost(const policy::Rule& rule) {
  return rule.HasHost() && rule.Method().empty() && rule.Path().empty() && rule.Query().empty() &&
         rule.Header().empty() && rule.Body().empty();
}

}  // namespace

HandshakeRules::HandshakeRules(const policy::Policy* policy, const OwnSurface& own) {
  for (auto port : own.Ports()) entries_.push_back({"*", std::to_string(port), true, std::string(kOwnPagesRule)});
  if (policy && policy->network.IsEnabled()) addPolicy(policy->network);
}

void HandshakeRules::addPolicy(const policy::NetworkPolicy& network) {
  for (const auto& rule : network.allowList) {
    if (!hasOnlyHost(rule)) continue;
    auto [host, port] = hostAndPort(rule);
    entries_.push_back({std::move(host), std::move(port), false, rule.String()});
  }
  entries_.push_back({"*.", "*", true, "a host spelled otherwise than canonically"});
  entries_.push_back({"[::ffff:*]", "*", true, "a host spelled otherwise than canonically"});
  std::set<std::pair<std::string, std::string>> denied;
  for (const auto& rule : network.denyList) {
    if (!rule.HasHost() || rule.GetHostShape() == policy::HostShape::Any) {
      entries_.push_back({"*", "*", true, rule.String()});
      return;
    }
    denied.insert(hostAndPort(rule));
    // Past the limit, the rest of a long list need not be read at all.
    if (denied.size() > kMaxHandshakeHosts) {
      entries_.push_back(
          {"*", "*", true, fmt::format("any WebSocket while more than {} hosts are denied", kMaxHandshakeHosts)});
      return;
    }
  }
  for (const auto& rule : network.denyList) {
    auto [host, port] = hostAndPort(rule);
    if (denied.erase({host, port}) == 1) entries_.push_back({std::move(host), std::move(port), true, rule.String()});
  }
}

std::vector<devtools::HandshakeRule> HandshakeRules::BrowserRules() const {
  std::vector<devtools::HandshakeRule> rules;
  rules.reserve(entries_.size());
  for (const auto& entry : entries_) {
    rules.push_back({.urlPattern = fmt::format("ws{{s}}?://{}:{}/*", escaped(entry.host), escaped(entry.port)),
                     .block = entry.block});
  }
  return rules;
}

// The browser reports the URL in its canonical form, as it matched it.
std::optional<std::string> HandshakeRules::BlockedBy(std::string_view url) const {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return entries_.empty() ? std::nullopt : std::optional<std::string>("a WebSocket URL that cannot be read");
  const std::string host(parsed->encoded_host());  // an IPv6 literal in brackets
  const std::string port(parsed->port());
  for (const auto& entry : entries_) {
    if (!devtools::globMatch(entry.host, host) || !devtools::globMatch(entry.port, port)) continue;
    if (!entry.block) return std::nullopt;
    return entry.rule;
  }
  return std::nullopt;
}

}  // namespace ovrin::browser
