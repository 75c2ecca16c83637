// Any policy YAML gives a policy or an error, never a crash; a policy that
// validates judges requests and actions.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <boost/url/parse.hpp>

#include "tabwright/policy/policy.h"
#include "tabwright/policy/policy_yaml.h"

namespace {

using namespace ovrin::policy;

// value() throws on a URL that does not parse, so pass only well-formed ones.
Request request(std::string_view url) {
  return {.method = "POST",
          .url = boost::urls::url(boost::urls::parse_uri(url).value()),
          .headers = {{"Content-Type", {"application/json"}}, {"Cookie", {"a=1", "b=2"}}},
          .body = [] { return ovrin::Result<std::string>(R"({"card":"4111 1111 1111 1111"})"); }};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto policy = parsePolicy(std::string_view(reinterpret_cast<const char*>(data), size), "reading policy file");
  // Only a policy that passes Validate goes on to judge requests.
  if (!policy || !policy->Validate()) return 0;
  // Between them these cover a query, a mixed-case host with a trailing dot and a port, and an
  // IPv6 host under the ws scheme.
  for (auto url : {"https://shop.test/checkout?x=1", "http://Tracker.Example.:8443/pixel.gif", "ws://[::1]:9/"}) {
    // A fresh request for each URL, so nothing carries over from one judgement to the next.
    auto judged = request(url);
    (void)policy->network.IsAllowed(judged);
  }
  (void)policy->network.DenyPatterns();
  (void)isActionAllowed(&*policy, "click");
  return 0;
}
