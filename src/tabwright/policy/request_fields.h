#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/url/url.hpp>

#include "tabwright/policy/request.h"

namespace ovrin::policy {

// What rules look at, taken from the request once per judgement. The header
// block is built only when a rule with a header pattern is reached.
class RequestFields {
 public:
  RequestFields(const Request& request, const boost::urls::url& url, std::string body);

  const std::string& HeaderBlock();

  const std::string_view method;
  const std::optional<std::string> host;   // canonical; absent when the URL has none that is one
  const std::optional<std::uint16_t> port;  // the URL's, else its scheme's default
  const std::string path;                   // percent-decoded
  const std::string_view query;             // raw, without "?"
  const std::string body;

  // The host and port the URL's authority gives.
  struct Authority {
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
  };

 private:
  static Authority authorityOf(const boost::urls::url& url);
  RequestFields(const Request& request, const boost::urls::url& url, Authority authority, std::string body);

  const HeaderMap& headers_;
  std::optional<std::string> headerBlock_;
};

}  // namespace ovrin::policy
