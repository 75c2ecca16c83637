/*
 * Compiles the deny and allow lists and judges requests against them. Compile builds one index per
 * list, the URL patterns to pause and the flag that tells whether bodies are needed; IsAllowed
 * refuses to judge unless both indexes are built. It asks the deny index first, and only a match
 * there leads on to the allow index.
 */
#include "tabwright/policy/network_policy.h"

#include <algorithm>
#include <memory>

#include "tabwright/policy/deny_patterns.h"
#include "tabwright/policy/request_fields.h"

namespace ovrin::policy {

namespace {

Status checkRequest(const Request& request) {
  if (!request.url) return fail("request has nil URL");
  return {};
}

// Reads the body and puts a reader over the same bytes back, so whoever
// reads the request after the judgement still sees the whole body.
Result<std::string> readBody(Request& request) {
  if (!request.body) return std::string();
  auto read = TRY_WRAP(request.body(), "reading request body");
  auto bytes = std::make_shared<const std::string>(std::move(read));
  // The closure shares ownership of the bytes, so it can be called repeatedly and outlive this
  // judgement.
  request.body = [bytes]() -> Result<std::string> { return *bytes; };
  return *bytes;
}

}  // namespace

bool NetworkPolicy::IsEnabled() const { return !denyList.empty() || !allowList.empty(); }

Status NetworkPolicy::Compile() {
  // Dropped first, so that a pattern that fails to compile leaves no index from an earlier run.
  denyIndex_ = {};
  allowIndex_ = {};
  TRY_WRAP(compileRules(denyList), "deny rule");
  TRY_WRAP(compileRules(allowList), "allow rule");
  // Indexing has to follow compiling, which sets the host shape and canonical host that the index
  // sorts rules by.
  denyIndex_ = RuleIndex(denyList);
  allowIndex_ = RuleIndex(allowList);
  denyPatterns_ = denyPatternsOf(denyList);
  auto hasBodyPattern = [](const Rule& rule) { return rule.HasBodyPattern(); };
  needsBody_ = std::any_of(denyList.begin(), denyList.end(), hasBodyPattern) ||
               std::any_of(allowList.begin(), allowList.end(), hasBodyPattern);
  return {};
}

Result<Judgement> NetworkPolicy::IsAllowed(Request& request) const {
  TRY(checkRequest(request));
  if (!denyIndex_.Built(denyList) || !allowIndex_.Built(allowList)) return fail("network rules are not compiled");
  std::string body;
  if (NeedsBody()) body = TRY(readBody(request));
  RequestFields fields(request, *request.url, std::move(body));

  const Rule* deny = denyIndex_.First(denyList, fields);
  // The allow list is not consulted here, and the judgement names no rule.
  if (deny == nullptr) return Judgement{.allowed = true};
  if (const Rule* allow = allowIndex_.First(allowList, fields)) return Judgement{.allowed = true, .rule = allow};
  return Judgement{.allowed = false, .rule = deny};
}

std::vector<std::string> NetworkPolicy::DenyPatterns() const {
  // Rules not compiled cannot be narrowed: pause everything, which judging
  // then refuses.
  if (!denyIndex_.Built(denyList)) return denyList.empty() ? std::vector<std::string>{} : kEverything;
  return denyPatterns_;
}

}  // namespace ovrin::policy
