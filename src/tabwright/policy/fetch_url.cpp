#include "tabwright/policy/fetch_url.h"

#include "net/http_client.h"

namespace ovrin::policy {

Result<std::string> fetchURL(const Context& ctx, const std::string& url) {
  const auto limited = with_timeout(ctx, kFetchTimeLimit);
  auto response = TRY(net::send(limited.ctx, {.method = "GET",
                                              .url = url,
                                              .headers = {},
                                              .body = {},
                                              .max_body = kPolicySizeLimit,
                                              .follow_redirects = true}));
  if (response.status != 200) return fail(response.status_text);
  return std::move(response.body);
}

}  // namespace ovrin::policy
