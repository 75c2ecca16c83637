/*
 * Compiles one network rule and tests requests against it. Compile turns the regex patterns into
 * RE2 matchers and splits the host pattern into a shape, a canonical host and a port; Matches then
 * asks for every pattern present to find its input in the RequestFields. What goes beyond a plain
 * host lives in Details, which copies of a rule share, so Compile prepares a new one and swaps it
 * in at the end instead of changing the old.
 */
#include "tabwright/policy/rule.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/quote.h"
#include "tabwright/policy/request_fields.h"

namespace ovrin::policy {

// A compiled pattern; RE2 matching is safe from many threads at once.
using Matcher = std::shared_ptr<const re2::RE2>;

struct Rule::Details {
  std::string method, path, query, header, body;  // as written
  Matcher methodRegex, pathRegex, queryRegex, headerRegex, bodyRegex;  // absent for empty patterns
  std::string hostKey;    // the canonical host part, when it is not the host as written
  std::string portWildcard;  // a port pattern with wildcards ("80*")

  bool Empty() const {
    return method.empty() && path.empty() && query.empty() && header.empty() && body.empty() && hostKey.empty() &&
           portWildcard.empty();
  }
};

namespace {

// The regex patterns, compiled in this order around the host.
struct RegexField {
  std::string_view name;
  std::string Rule::Details::*pattern;
  Matcher Rule::Details::*matcher;
};

// The method is compiled before the host and the others after it, which decides the error reported
// when several patterns are bad.
constexpr RegexField kMethod{"method", &Rule::Details::method, &Rule::Details::methodRegex};
constexpr RegexField kAfterHost[] = {
    {"path", &Rule::Details::path, &Rule::Details::pathRegex},
    {"query", &Rule::Details::query, &Rule::Details::queryRegex},
    {"header", &Rule::Details::header, &Rule::Details::headerRegex},
    {"body", &Rule::Details::body, &Rule::Details::bodyRegex},
};

Result<Matcher> compileRegex(const std::string& regex) {
  RE2::Options options;
  options.set_log_errors(false);  // the error goes back to the caller instead
  auto compiled = std::make_shared<const RE2>(regex, options);
  if (!compiled->ok()) return fail(compiled->error());
  return compiled;
}

Status compileField(Rule::Details& details, const RegexField& field) {
  const std::string& pattern = details.*field.pattern;
  // Cleared first because the details may be copied from an earlier compile.
  details.*field.matcher = nullptr;
  if (pattern.empty()) return {};
  // The flag makes "post" match "POST". It goes only into the compiled regex, so the error message
  // quotes the pattern as it was written.
  std::string regex = field.name == "method" ? "(?i)" + pattern : pattern;
  details.*field.matcher =
      TRY_WRAP(compileRegex(regex), fmt::format("invalid {} regex {}", field.name, quote(pattern)));
  return {};
}

// An absent matcher accepts any input. A rule must therefore be compiled before it is matched, or
// its regex patterns would restrict nothing.
bool finds(const Matcher& matcher, std::string_view input) {
  return !matcher || RE2::PartialMatch(input, *matcher);
}

// A named string rather than a literal: with "" the conditional in the accessors below would
// create a temporary std::string, and the returned view would outlive it.
const std::string kNone;

}  // namespace

Rule::Rule(Patterns patterns) : host_(std::move(patterns.host)) {
  Details details;
  details.method = std::move(patterns.method);
  details.path = std::move(patterns.path);
  details.query = std::move(patterns.query);
  details.header = std::move(patterns.header);
  details.body = std::move(patterns.body);
  if (!details.Empty()) details_ = std::make_shared<const Details>(std::move(details));
}

std::string_view Rule::Method() const { return details_ ? details_->method : kNone; }
std::string_view Rule::Path() const { return details_ ? details_->path : kNone; }
std::string_view Rule::Query() const { return details_ ? details_->query : kNone; }
std::string_view Rule::Header() const { return details_ ? details_->header : kNone; }
std::string_view Rule::Body() const { return details_ ? details_->body : kNone; }

std::string Rule::String() const {
  const std::pair<std::string_view, std::string_view> fields[] = {
      {"method", Method()}, {"host", Host()},     {"path", Path()},
      {"query", Query()},   {"header", Header()}, {"body", Body()},
  };
  std::string text;
  for (const auto& [name, pattern] : fields) {
    if (pattern.empty()) continue;
    if (!text.empty()) text += ' ';
    text += fmt::format("{}={}", name, pattern);
  }
  return text.empty() ? "deny all" : text;
}

Status Rule::Compile() {
  // Works on a copy, as other rules may share the old details. The patterns as written are carried
  // over; the parts derived from the host are cleared and worked out again.
  Details details = details_ ? *details_ : Details{};
  details.hostKey.clear();
  details.portWildcard.clear();
  TRY(compileField(details, kMethod));
  port_ = 0;
  shape_ = HostShape::Any;
  if (!host_.empty()) {
    auto pattern = TRY_WRAP(parseHostPattern(host_), fmt::format("invalid host pattern {}", quote(host_)));
    shape_ = pattern.shape;
    // For "example.com:443" the host part "example.com" differs from the written text and is
    // stored, with 443 going to port_. A host that is already canonical and has no port stores
    // nothing extra.
    if (pattern.host != host_) details.hostKey = std::move(pattern.host);
    if (pattern.port.find_first_of("*?") != std::string::npos) {
      details.portWildcard = std::move(pattern.port);
    } else if (!pattern.port.empty()) {
      port_ = static_cast<std::uint16_t>(std::stoul(pattern.port));
    }
  }
  for (const auto& field : kAfterHost) TRY(compileField(details, field));
  // Dropping empty details keeps host-only rules small and lets Matches take its short path.
  details_ = details.Empty() ? nullptr : std::make_shared<const Details>(std::move(details));
  return {};
}

// The view points into this rule or its details, so it must not be kept across another Compile.
std::string_view Rule::HostKey() const {
  if (details_ && !details_->hostKey.empty()) return details_->hostKey;
  return host_;
}

// Rebuilds the pattern from its compiled parts. Compile sets either a port wildcard or a port
// number, so the two assignments do not compete.
HostPattern Rule::GetHostPattern() const {
  HostPattern pattern{.shape = shape_, .host = std::string(HostKey()), .port = {}};
  if (details_ && !details_->portWildcard.empty()) pattern.port = details_->portWildcard;
  if (port_ != 0) pattern.port = std::to_string(port_);
  return pattern;
}

bool Rule::HasBodyPattern() const { return details_ && details_->bodyRegex; }

bool Rule::portMatches(const RequestFields& fields) const {
  if (details_ && !details_->portWildcard.empty()) {
    // Wildcards compare the port as decimal text, so "80*" accepts 8080. A request without a known
    // port fails.
    return fields.port && wildcardMatch(details_->portWildcard, std::to_string(*fields.port));
  }
  // A missing port never equals a set one, so a rule with a fixed port does not match such a
  // request.
  return port_ == 0 || fields.port == port_;
}

bool Rule::hostMatches(const RequestFields& fields) const {
  if (host_.empty()) return true;
  // With shape Any even a request without a usable host passes, and only the port is left to
  // check.
  if (shape_ != HostShape::Any) {
    if (!fields.host) return false;
    std::string_view host = *fields.host;
    std::string_view key = HostKey();
    switch (shape_) {
      case HostShape::Exact:
        if (host != key) return false;
        break;
      // The key "*.example.com" has 13 characters, so the host must be longer than 12 and end in
      // ".example.com". "a.example.com" passes; "example.com" is too short and "badexample.com"
      // lacks the dot.
      case HostShape::Suffix:
        // "*.example.com": one label or more before ".example.com".
        if (host.size() <= key.size() - 1 || !host.ends_with(key.substr(1))) return false;
        break;
      default:
        if (!wildcardMatch(key, host)) return false;
    }
  }
  return portMatches(fields);
}

// The cheap inputs are tried first.
bool Rule::Matches(RequestFields& fields) const {
  if (!details_) return hostMatches(fields);
  const Details& d = *details_;
  // The header matcher is tested before finds is called because evaluating HeaderBlock() would
  // serialise the headers even for a rule without a header pattern.
  return finds(d.methodRegex, fields.method) && hostMatches(fields) && finds(d.pathRegex, fields.path) &&
         finds(d.queryRegex, fields.query) && (!d.headerRegex || finds(d.headerRegex, fields.HeaderBlock())) &&
         finds(d.bodyRegex, fields.body);
}

Status compileRules(std::vector<Rule>& rules) {
  for (auto& rule : rules) TRY(rule.Compile());
  return {};
}

}  // namespace ovrin::policy
