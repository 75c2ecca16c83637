// Any DevToolsActivePort text gives an endpoint on the loopback address or
// an error, never a crash; the same bytes as a configured browser URL give a
// URL or an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <boost/url/parse.hpp>

#include "tabwright/browser/endpoint.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto url = ovrin::browser::parseDevToolsActivePort(text)) {
    auto parsed = boost::urls::parse_uri(*url);
    if (parsed && (parsed->host() != "127.0.0.1" || parsed->has_userinfo())) std::abort();
  }
  (void)ovrin::browser::normalizeURL(text);
  return 0;
}
