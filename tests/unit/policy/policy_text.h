#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tabwright/policy/policy.h"
#include "tabwright/policy/policy_yaml.h"

namespace ovrin::policy::test {

// Decodes and validates a policy written as YAML.
inline Result<Policy> policyFromYAML(std::string_view yaml) {
  Policy policy = TRY(parsePolicy(yaml, "reading policy"));
  TRY(policy.Validate());
  return policy;
}

// The same for policies a test expects to be valid.
inline PolicyPtr validPolicy(std::string_view yaml) {
  auto policy = policyFromYAML(yaml);
  if (!policy) {
    ADD_FAILURE() << "policy does not load: " << policy.error().Message() << "\n" << yaml;
    return std::make_shared<const Policy>();
  }
  return std::make_shared<const Policy>(*std::move(policy));
}

inline Request requestTo(std::string method, std::string_view url, HeaderMap headers = {}) {
  return Request{.method = std::move(method), .url = boost::urls::url(url), .headers = std::move(headers), .body = {}};
}

// The text form of a judgement's deciding rule; empty when none decided.
inline std::string ruleText(const Judgement& judgement) {
  return judgement.rule == nullptr ? std::string() : judgement.rule->String();
}

}  // namespace ovrin::policy::test
