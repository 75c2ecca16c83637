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
  request.body = [bytes]() -> Result<std::string> { return *bytes; };
  return *bytes;
}

}  // namespace

bool NetworkPolicy::IsEnabled() const { return !DenyList.empty() || !AllowList.empty(); }

Status NetworkPolicy::Compile() {
  denyIndex_ = {};
  allowIndex_ = {};
  TRY_WRAP(compileRules(DenyList), "deny rule");
  TRY_WRAP(compileRules(AllowList), "allow rule");
  denyIndex_ = RuleIndex(DenyList);
  allowIndex_ = RuleIndex(AllowList);
  denyPatterns_ = denyPatternsOf(DenyList);
  auto hasBodyPattern = [](const Rule& rule) { return rule.hasBodyPattern(); };
  needsBody_ = std::any_of(DenyList.begin(), DenyList.end(), hasBodyPattern) ||
               std::any_of(AllowList.begin(), AllowList.end(), hasBodyPattern);
  return {};
}

Result<Judgement> NetworkPolicy::IsAllowed(Request& request) const {
  TRY(checkRequest(request));
  if (!denyIndex_.built(DenyList) || !allowIndex_.built(AllowList)) return fail("network rules are not compiled");
  std::string body;
  if (needsBody()) body = TRY(readBody(request));
  RequestFields fields(request, *request.url, std::move(body));

  const Rule* deny = denyIndex_.First(DenyList, fields);
  if (deny == nullptr) return Judgement{.allowed = true};
  if (const Rule* allow = allowIndex_.First(AllowList, fields)) return Judgement{.allowed = true, .rule = allow};
  return Judgement{.allowed = false, .rule = deny};
}

std::vector<std::string> NetworkPolicy::DenyPatterns() const {
  // Rules not compiled cannot be narrowed: pause everything, which judging
  // then refuses.
  if (!denyIndex_.built(DenyList)) return DenyList.empty() ? std::vector<std::string>{} : kEverything;
  return denyPatterns_;
}

}  // namespace ovrin::policy
