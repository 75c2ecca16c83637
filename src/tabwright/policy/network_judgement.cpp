#include <algorithm>
#include <optional>

#include <re2/re2.h>

#include "tabwright/policy/header_block.h"
#include "tabwright/policy/policy.h"

namespace ovrin::policy {

namespace {

// What rules look at, taken from the request once per judgement. The header
// block is built only when a rule with a header pattern is reached.
class RequestFields {
 public:
  RequestFields(const Request& request, const boost::urls::url& url, std::string body)
      : method(request.method),
        host(url.encoded_host_and_port()),
        path(url.path()),
        query(url.encoded_query()),
        body(std::move(body)),
        headers_(request.headers) {}

  const std::string& headerBlock() {
    if (!headerBlock_) headerBlock_ = serializeHeader(headers_);
    return *headerBlock_;
  }

  const std::string_view method;
  const std::string_view host;  // with the port when the URL has one
  const std::string path;       // percent-decoded
  const std::string_view query;  // raw, without "?"
  const std::string body;

 private:
  const HeaderMap& headers_;
  std::optional<std::string> headerBlock_;
};

bool finds(const Matcher& matcher, std::string_view input) { return RE2::PartialMatch(input, *matcher); }

// Absent matchers match anything; the cheap inputs are tried first.
bool ruleMatches(const Rule& rule, RequestFields& fields) {
  if (rule.methodRegex && !finds(rule.methodRegex, fields.method)) return false;
  if (rule.hostRegex && !finds(rule.hostRegex, fields.host)) return false;
  if (rule.pathRegex && !finds(rule.pathRegex, fields.path)) return false;
  if (rule.queryRegex && !finds(rule.queryRegex, fields.query)) return false;
  if (rule.headerRegex && !finds(rule.headerRegex, fields.headerBlock())) return false;
  if (rule.bodyRegex && !finds(rule.bodyRegex, fields.body)) return false;
  return true;
}

const Rule* matchRules(const std::vector<Rule>& rules, RequestFields& fields) {
  for (const auto& rule : rules) {
    if (ruleMatches(rule, fields)) return &rule;
  }
  return nullptr;
}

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

bool NetworkPolicy::needsBody() const {
  auto hasBodyPattern = [](const Rule& rule) { return rule.bodyRegex != nullptr; };
  return std::any_of(DenyList.begin(), DenyList.end(), hasBodyPattern) ||
         std::any_of(AllowList.begin(), AllowList.end(), hasBodyPattern);
}

Result<Judgement> NetworkPolicy::IsAllowed(Request& request) const {
  TRY(checkRequest(request));
  std::string body;
  if (needsBody()) body = TRY(readBody(request));
  RequestFields fields(request, *request.url, std::move(body));

  const Rule* deny = matchRules(DenyList, fields);
  if (deny == nullptr) return Judgement{.allowed = true};
  if (const Rule* allow = matchRules(AllowList, fields)) return Judgement{.allowed = true, .rule = allow};
  return Judgement{.allowed = false, .rule = deny};
}

}  // namespace ovrin::policy
