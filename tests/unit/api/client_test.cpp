#include "api/client.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "api/base_url.h"
#include "api/errors.h"
#include "net/http_server.h"
#include "support/ports.h"
#include "support/scoped_env.h"

namespace ovrin::api {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

// Plays the account service on 127.0.0.1 with answers the test chooses, and
// keeps the requests it got.
class CannedService {
 public:
  explicit CannedService(net::HTTPHandler answer)
      : server_([this, answer = std::move(answer)](const Context& ctx, const net::HTTPRequest& request) {
          {
            std::lock_guard lock(mu_);
            requests_.push_back(request);
          }
          return answer(ctx, request);
        }) {
    auto listener = net::TCPListener::Open("127.0.0.1", 0).value();
    port_ = listener.Port();
    serving_ = std::jthread([this, l = std::move(listener)]() mutable { EXPECT_TRUE(server_.Serve(std::move(l))); });
  }
  ~CannedService() { (void)server_.Shutdown(Context::Background()); }

  std::string URL() const { return fmt::format("http://127.0.0.1:{}/api/v1", port_); }
  std::vector<net::HTTPRequest> Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<net::HTTPRequest> requests_;
  net::HTTPServer server_;
  int port_ = 0;
  std::jthread serving_;  // last: joined before the server goes
};

net::HTTPHandler answering(int status, std::string body) {
  return [status, body](const Context&, const net::HTTPRequest&) { return net::HTTPResponse::JSON(status, body); };
}

class ClientTest : public ::testing::Test {
 protected:
  const Context& ctx() const { return deadline_.ctx; }

  CancelableContext deadline_ = withTimeout(Context::Background(), 30s);
};

TEST_F(ClientTest, SendsTheBearerOnlyWithATokenAndTheContentTypeOnlyWithABody) {
  CannedService service(answering(200, R"({"status":"sent","user":{"email":"a@example.test"}})"));
  Client client(service.URL());
  ASSERT_TRUE(client.RequestDeviceCode(ctx(), "a@example.test"));
  client.SetToken("t0k3n");
  ASSERT_TRUE(client.GetUser(ctx()));

  auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/v1/device/code");
  EXPECT_EQ(requests[0].body, R"({"email":"a@example.test"})");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].Header("Authorization"), std::nullopt);
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, "/api/v1/me");
  EXPECT_EQ(requests[1].Header("Content-Type"), std::nullopt);
  EXPECT_EQ(requests[1].Header("Authorization"), "Bearer t0k3n");
}

TEST_F(ClientTest, EachOperationSendsItsRequestAndReadsItsAnswer) {
  CannedService service([](const Context&, const net::HTTPRequest& request) {
    auto route = request.method + " " + request.target;
    if (route == "POST /api/v1/device/verify") return net::HTTPResponse::JSON(200, R"({"device_token":"d","user_id":7,"new":true})");
    if (route == "GET /api/v1/me") return net::HTTPResponse::JSON(200, R"({"user":{"id":7,"email":"a@example.test"}})");
    if (route == "DELETE /api/v1/device") return net::HTTPResponse::JSON(200, R"({"status":"signed_out"})");
    if (route == "POST /api/v1/logs") return net::HTTPResponse::JSON(200, R"({"status":"ok"})");
    if (route == "GET /api/v1/logs") {
      return net::HTTPResponse::JSON(
          200, R"({"entries":[{"id":3,"ts":"2023-11-14T22:13:20.5Z","action_name":"open","url":"https://example.test/"},)"
               R"({"id":2,"ts":"2023-11-14T23:13:20+01:00","action_name":"click","error":{"kind":"other"}}]})");
    }
    return net::HTTPResponse::JSON(404, R"({"error":"not_found"})");
  });
  Client client(service.URL());

  auto verified = client.VerifyDeviceCode(ctx(), "a@example.test", "123456", "linux", "box", "f1");
  ASSERT_TRUE(verified) << verified.error().Message();
  EXPECT_EQ(verified->deviceToken, "d");
  EXPECT_EQ(verified->userID, 7);
  ASSERT_TRUE(client.VerifyDeviceCode(ctx(), "a@example.test", "123456", "", "", ""));

  auto user = client.GetUser(ctx());
  ASSERT_TRUE(user) << user.error().Message();
  EXPECT_EQ(user->user.email, "a@example.test");

  ASSERT_TRUE(client.Logout(ctx()));

  LogEntryInput entry;
  entry.ts = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  entry.actionName = "open";
  entry.reason = "read it";
  auto posted = client.PostLog(ctx(), entry);
  ASSERT_TRUE(posted) << posted.error().Message();
  EXPECT_EQ(posted->status, "ok");

  auto logs = client.GetLogs(ctx());
  ASSERT_TRUE(logs) << logs.error().Message();
  ASSERT_EQ(logs->entries.size(), 2u);
  EXPECT_EQ(logs->entries[0].actionName, "open");
  EXPECT_EQ(logs->entries[0].url, "https://example.test/");
  EXPECT_EQ(logs->entries[0].ts, entry.ts + std::chrono::milliseconds(500));
  EXPECT_EQ(logs->entries[1].ts, entry.ts);  // the same moment written an hour east
  EXPECT_EQ(logs->entries[1].error, json::parse(R"({"kind":"other"})").as_object());

  auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(json::parse(requests[0].body),
            json::parse(R"({"email":"a@example.test","code":"123456","platform":"linux","device_name":"box","fingerprint":"f1"})"));
  EXPECT_EQ(json::parse(requests[1].body), json::parse(R"({"email":"a@example.test","code":"123456"})"));
  EXPECT_EQ(requests[4].body, R"({"ts":"2023-11-14T22:13:20Z","action_name":"open","reason":"read it"})");
}

struct FailureCase {
  const char* name;
  int status;
  std::string body;
  std::string text;
  bool (*isKind)(const Error&);
};

TEST_F(ClientTest, FailureAnswersBecomeTheirErrors) {
  const std::string longMessage(10000, 'x');
  const FailureCase cases[] = {
      {"wrong code", 400, R"({"error":"invalid_code","message":"the code has expired"})",
       "invalid or expired code: the code has expired", is<InvalidCode>},
      {"wrong code, no message", 400, R"({"error":"invalid_code"})", "invalid or expired code", is<InvalidCode>},
      {"bad request, no body", 400, "", "invalid request", is<InvalidRequest>},
      {"message of another type", 400, R"({"error":"invalid_request","message":5})", "invalid request", is<InvalidRequest>},
      {"long message", 400, fmt::format(R"({{"error":"invalid_code","message":"{}"}})", longMessage),
       "invalid or expired code: " + longMessage.substr(0, 500), is<InvalidCode>},
      {"token revoked", 401, R"({"error":"unauthorized","message":"token revoked"})",
       "session expired, please sign in again: token revoked", is<SessionExpired>},
      {"no token", 401, R"({"error":"unauthorized"})", "session expired, please sign in again", is<SessionExpired>},
      {"too many", 429, R"({"error":"too_many_requests","message":"wait a minute"})",
       "too many requests, please try again shortly: wait a minute", is<TooManyRequests>},
      {"unavailable", 503, R"({"error":"unavailable","message":"database locked"})",
       "server error, please try again shortly", is<ServerError>},
      {"unknown path", 404, R"({"error":"not_found","message":"no such path"})", "server error, please try again shortly",
       is<ServerError>},
      {"success that is not JSON", 200, "<html>", "server error, please try again shortly", is<ServerError>},
      {"success of the wrong shape", 200, R"({"user":"a@example.test"})", "server error, please try again shortly",
       is<ServerError>},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CannedService service(answering(c.status, c.body));
    Client client(service.URL());
    auto user = client.GetUser(ctx());
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error().Message(), c.text);
    EXPECT_TRUE(c.isKind(user.error()));
  }
}

TEST_F(ClientTest, AVerifyAnswerWithoutAUsableTokenIsTheServersFault) {
  for (const char* body : {R"({"user_id":7})", R"({"device_token":"a\r\nX-Other: b","user_id":7})"}) {
    SCOPED_TRACE(body);
    CannedService service(answering(200, body));
    Client client(service.URL());
    auto verified = client.VerifyDeviceCode(ctx(), "a@example.test", "123456", "", "", "");
    ASSERT_FALSE(verified);
    EXPECT_TRUE(is<ServerError>(verified.error()));
  }
}

// Answers that take far longer than any time limit here: one whose head
// never comes, one whose body trickles in.
net::HTTPHandler stalling() {
  return [](const Context& ctx, const net::HTTPRequest&) {
    (void)ctx.Sleep(30s);
    return net::HTTPResponse::JSON(200, R"({"user":{"email":"a@example.test"}})");
  };
}

net::HTTPHandler trickling(std::function<void()> onRequest = [] {}) {
  return [onRequest](const Context&, const net::HTTPRequest&) {
    onRequest();
    return net::HTTPResponse{.stream = [](const Context& ctx, net::HTTPStream& out) {
      for (int i = 0; i < 1500 && out.Write(" ") && ctx.Sleep(20ms); ++i) {
      }
    }};
  };
}

TEST_F(ClientTest, NoAnswerInTimeIsAConnectionError) {
  auto closed = test::HeldPort::Refusing().value();
  Client nowhere(closed.URL("/api/v1"));
  auto refused = nowhere.GetUser(ctx());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "connection error");
  EXPECT_TRUE(is<ConnectionError>(refused.error()));

  for (const auto& slowAnswer : {stalling(), trickling()}) {
    CannedService slow(slowAnswer);
    Client impatient(slow.URL(), 100ms);
    auto late = impatient.GetUser(ctx());
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().Message(), "connection error");
    EXPECT_TRUE(is<ConnectionError>(late.error()));
    EXPECT_FALSE(is<DeadlineExceeded>(late.error()));
  }
}

TEST_F(ClientTest, TheCallersOwnCancellationStaysWhatItIs) {
  auto [call, cancel] = withCancel(ctx());
  CannedService slow(trickling([cancel] { cancel(); }));
  Client client(slow.URL());
  auto user = client.GetUser(call);
  ASSERT_FALSE(user);
  EXPECT_TRUE(is<Canceled>(user.error()));
  EXPECT_FALSE(is<ConnectionError>(user.error()));
}

TEST_F(ClientTest, TheEnvironmentPointsTheClientElsewhere) {
  CannedService service(answering(200, R"({"user":{"email":"a@example.test"}})"));
  {
    test::ScopedEnv api("OVRIN_API", service.URL().c_str());
    Client client(baseURL());
    ASSERT_TRUE(client.GetUser(ctx()));
  }
  EXPECT_EQ(service.Requests().size(), 1u);

  test::ScopedEnv empty("OVRIN_API", "");
  EXPECT_EQ(baseURL(), kBuiltInBaseURL);
}

}  // namespace
}  // namespace ovrin::api
