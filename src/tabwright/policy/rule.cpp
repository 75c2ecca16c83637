#include "tabwright/policy/rule.h"

#include <string_view>

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/quote.h"

namespace ovrin::policy {

namespace {

// The six patterns in the order they are compiled, printed and matched.
struct Field {
  std::string_view name;
  std::string_view kind;  // how a bad pattern is described
  std::string Rule::*pattern;
  Matcher Rule::*matcher;
};

constexpr Field kFields[] = {
    {"method", "regex", &Rule::Method, &Rule::methodRegex},
    {"host", "pattern", &Rule::Host, &Rule::hostRegex},
    {"path", "regex", &Rule::Path, &Rule::pathRegex},
    {"query", "regex", &Rule::Query, &Rule::queryRegex},
    {"header", "regex", &Rule::Header, &Rule::headerRegex},
    {"body", "regex", &Rule::Body, &Rule::bodyRegex},
};

Result<Matcher> compileRegex(const std::string& regex) {
  RE2::Options options;
  options.set_log_errors(false);  // the error goes back to the caller instead
  auto compiled = std::make_shared<const RE2>(regex, options);
  if (!compiled->ok()) return fail(compiled->error());
  return compiled;
}

// Without an escape character, these would let a pattern smuggle regex
// syntax (alternation, anchors) into the translation.
Status validateHostPattern(std::string_view pattern) {
  if (pattern.find_first_of("|\\^$") == std::string_view::npos) return {};
  return fail(fmt::format(
      "invalid host pattern in policy: {}. Regular expressions are not supported. Only wildcard characters * and ? "
      "are supported",
      quote(pattern)));
}

// * is any run of characters, ? exactly one, everything else itself; the
// whole host must match.
std::string wildcardToRegex(std::string_view pattern) {
  std::string regex = "(?s)^";
  std::string literal;
  for (char c : pattern) {
    if (c != '*' && c != '?') {
      literal += c;
      continue;
    }
    regex += RE2::QuoteMeta(literal);
    literal.clear();
    regex += c == '*' ? ".*" : ".";
  }
  regex += RE2::QuoteMeta(literal);
  regex += '$';
  return regex;
}

Result<Matcher> compileField(std::string_view name, const std::string& pattern) {
  if (name == "method") return compileRegex("(?i)" + pattern);
  if (name == "host") {
    TRY(validateHostPattern(pattern));
    return compileRegex(wildcardToRegex(pattern));
  }
  return compileRegex(pattern);
}

Status compileRule(Rule& rule) {
  for (const auto& field : kFields) {
    const std::string& pattern = rule.*field.pattern;
    if (pattern.empty()) {
      rule.*field.matcher = nullptr;
      continue;
    }
    rule.*field.matcher =
        TRY_WRAP(compileField(field.name, pattern), fmt::format("invalid {} {} {}", field.name, field.kind, quote(pattern)));
  }
  return {};
}

}  // namespace

std::string Rule::String() const {
  std::string text;
  for (const auto& field : kFields) {
    const std::string& pattern = this->*field.pattern;
    if (pattern.empty()) continue;
    if (!text.empty()) text += ' ';
    text += fmt::format("{}={}", field.name, pattern);
  }
  return text.empty() ? "deny all" : text;
}

Status compileRules(std::vector<Rule>& rules) {
  for (auto& rule : rules) TRY(compileRule(rule));
  return {};
}

}  // namespace ovrin::policy
