#include <memory>

#include "tabwright/policy/policy.h"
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

}  // namespace ovrin::policy
