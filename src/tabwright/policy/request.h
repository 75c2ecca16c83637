#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/url/url.hpp>

#include "base/error.h"

namespace ovrin::policy {

class Rule;

// Header names as the producer reported them, each with its values in order.
using HeaderMap = std::map<std::string, std::vector<std::string>>;

// Reads the whole request body.
using BodyReader = std::function<Result<std::string>()>;

// One request as the network judgement sees it: what a paused browser
// request reports (method, URL, headers, post data), nothing more.
struct Request {
  std::string method;
  std::optional<boost::urls::url> url;  // absent when the producer had none it could parse
  HeaderMap headers;
  BodyReader body;  // empty: a request without a body
};

// The outcome of a judged request. rule points into the policy that judged
// it, so it lives as long as that policy.
struct Judgement {
  bool allowed = false;
  const Rule* rule = nullptr;  // the deciding rule: the allow rule that let it through, or the deny rule
};

}  // namespace ovrin::policy
