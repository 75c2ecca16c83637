/*
 * Checks which route a request takes when the environment names a proxy. The proxy and the direct
 * servers all run on this machine and answer with different bodies, so a reply's body tells which
 * one was reached. The proxy also records its targets, which shows what it was asked for.
 */
#include "net/http_client.h"

#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/served_http.h"

namespace ovrin::net {
namespace {

using namespace std::chrono_literals;

// A request to this machine carries the bearer token to ourselves: a proxy
// the user set for everything else must never see it.
TEST(HTTPClient, RequestsToThisMachineBypassTheUsersProxyAndOthersStillUseIt) {
  // The proxy's handler runs on the server's side while the test body runs here, so the list is
  // locked on both.
  std::mutex mu;
  std::vector<std::string> proxied;  // the targets the proxy was asked for
  test::ServedHTTP proxy([&](const Context&, const HTTPRequest& request) {
    std::lock_guard lock(mu);
    proxied.push_back(request.target);
    return HTTPResponse::Text(200, "proxy");
  });
  auto direct = [](const Context&, const HTTPRequest&) { return HTTPResponse::Text(200, "direct"); };
  test::ServedHTTP v4(direct);
  test::ServedHTTP v6(direct, {}, "::1");
  const auto proxyURL = fmt::format("http://127.0.0.1:{}", proxy.port);
  test::ScopedEnv httpProxy("http_proxy", proxyURL.c_str());
  test::ScopedEnv allProxy("ALL_PROXY", proxyURL.c_str());
  // Both spellings are cleared, since an exemption inherited from the environment could send the
  // local requests direct and hide a missing bypass.
  test::ScopedEnv noProxy("no_proxy", nullptr);
  test::ScopedEnv noProxyUpper("NO_PROXY", nullptr);
  const auto deadline = withTimeout(Context::Background(), 30s);

  for (const auto& url : {fmt::format("http://127.0.0.1:{}/", v4.port), fmt::format("http://localhost:{}/", v4.port),
                          fmt::format("http://[::1]:{}/", v6.port)}) {
    auto reply = send(deadline.ctx, {.url = url});
    ASSERT_TRUE(reply) << url << ": " << reply.error().Message();
    EXPECT_EQ(reply->body, "direct") << url;
  }
  // Names under .invalid never resolve, so an answer can only have come through the proxy.
  auto elsewhere = send(deadline.ctx, {.url = "http://ovrin-test.invalid/page"});
  ASSERT_TRUE(elsewhere) << elsewhere.error().Message();
  EXPECT_EQ(elsewhere->body, "proxy");
  std::lock_guard lock(mu);
  // Exactly one entry: a local request that strayed to the proxy would add another.
  EXPECT_EQ(proxied, std::vector<std::string>{"http://ovrin-test.invalid/page"});
}

}  // namespace
}  // namespace ovrin::net
