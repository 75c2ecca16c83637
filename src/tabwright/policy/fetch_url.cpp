/*
 * Fetches a body with one GET, bounded in time by a context derived from the caller's and in size
 * by maxBody.
 */
#include "tabwright/policy/fetch_url.h"

#include "net/http_client.h"

namespace ovrin::policy {

Result<std::string> fetchURL(const Context& ctx, const std::string& url) {
  const auto limited = withTimeout(ctx, kFetchTimeLimit);
  auto response = TRY(net::send(limited.ctx, {.method = "GET",
                                              .url = url,
                                              .headers = {},
                                              .body = {},
                                              .maxBody = kPolicySizeLimit,
                                              .followRedirects = true}));
  // Success means exactly 200: even a 204 fails, with its status text as the message.
  if (response.status != 200) return fail(response.statusText);
  return std::move(response.body);
}

}  // namespace ovrin::policy
