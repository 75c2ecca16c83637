#include "tabwright/policy/request_fields.h"

#include <charconv>

#include "net/canonical_host.h"
#include "net/url_authority.h"
#include "tabwright/policy/header_block.h"

namespace ovrin::policy {

namespace {

// An empty port is the scheme's; one out of range matches no port pattern.
std::optional<std::uint16_t> portOf(const boost::urls::url& url, std::string_view port) {
  if (port.empty()) return net::defaultPort(url.scheme());
  unsigned number = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (ec != std::errc() || end != port.data() + port.size() || number == 0 || number > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(number);
}

std::optional<std::string> decoded(std::string_view text) {
  auto pct = boost::urls::make_pct_string_view(text);
  if (!pct) return std::nullopt;
  return pct->decode();
}

// Boost.URL 1.81 reads "http://1.2.3.4.example:81/x" as the IPv4 host
// 1.2.3.4 followed by the path ".example:81/x". Such a parse shows in its
// path, which after an authority begins with "/"; the authority is then read
// again from the text, and the path from its first "/".
bool misreadAuthority(const boost::urls::url& url) {
  return url.has_authority() && !url.encoded_path().empty() && !url.encoded_path().starts_with('/');
}

using Authority = RequestFields::Authority;

Authority authorityFromText(const boost::urls::url& url) {
  std::string_view text = url.buffer();
  auto start = text.find("//");
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start + 2);
  auto [host, port] = net::splitAuthority(text.substr(0, text.find_first_of("/?#")));
  auto name = decoded(host);
  return {.host = name ? net::canonicalHost(*name) : std::nullopt, .port = portOf(url, port)};
}

std::string pathOf(const boost::urls::url& url) {
  if (!misreadAuthority(url)) return url.path();
  std::string_view path = url.encoded_path();
  auto slash = path.find('/');
  return slash == std::string_view::npos ? std::string() : decoded(path.substr(slash)).value_or(std::string());
}

}  // namespace

RequestFields::Authority RequestFields::authorityOf(const boost::urls::url& url) {
  if (!url.has_authority()) return {};
  if (misreadAuthority(url)) return authorityFromText(url);
  auto host = url.host_type() == boost::urls::host_type::ipv6 ? net::canonicalHost("[" + url.host_address() + "]")
                                                              : net::canonicalHost(url.host());  // percent-decoded
  return {.host = std::move(host), .port = portOf(url, url.port())};
}

RequestFields::RequestFields(const Request& request, const boost::urls::url& url, std::string body)
    : RequestFields(request, url, authorityOf(url), std::move(body)) {}

RequestFields::RequestFields(const Request& request, const boost::urls::url& url, Authority authority,
                             std::string body)
    : method(request.method),
      host(std::move(authority.host)),
      port(authority.port),
      path(pathOf(url)),
      query(url.encoded_query()),
      body(std::move(body)),
      headers_(request.headers) {}

const std::string& RequestFields::HeaderBlock() {
  if (!headerBlock_) headerBlock_ = serializeHeader(headers_);
  return *headerBlock_;
}

}  // namespace ovrin::policy
