#include "app/account_session.h"

#include <gtest/gtest.h>

#include <atomic>

#include <fmt/format.h>

#include "api/errors.h"
#include "net/http_client.h"
#include "net/http_server.h"
#include "platform/files.h"
#include "shell/service_server.h"
#include "support/account_service.h"
#include "support/error_text.h"
#include "support/files.h"
#include "support/raw_client.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace ovrin::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kEmail = "ada@example.com";

// A session on a fresh account file against the real account service,
// counting the events it emits.
class AccountSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = test::AccountService::Start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE).value();
    session_ = open();
  }
  std::unique_ptr<AccountSession> open() {
    return AccountSession::Open(dir_.Path() / "ovrin.json", service_->BaseURL(),
                                [this](std::string_view name, const boost::json::value& data) {
                                  if (name == "auth:unauthorized" && data.is_null()) ++unauthorized_;
                                })
        .value();
  }
  void signIn() {
    ASSERT_TRUE(session_->RequestSignInCode(Context::Background(), std::string(kEmail)));
    auto code = service_->CodeFor(kEmail);
    ASSERT_TRUE(code) << code.error().Message();
    ASSERT_TRUE(session_->VerifySignInCode(Context::Background(), std::string(kEmail), *code));
  }
  std::string accountFile() const { return platform::readFile(dir_.Path() / "ovrin.json").value_or("<missing>"); }
  std::string storedToken() const {
    auto stored = api::AccountConfig::Load(dir_.Path() / "ovrin.json");
    return stored ? stored->deviceToken : "";
  }

  test::TempDir dir_ = test::TempDir::Create("ovrin-account").value();
  std::unique_ptr<test::AccountService> service_;
  std::atomic<int> unauthorized_ = 0;
  std::unique_ptr<AccountSession> session_;
};

TEST_F(AccountSessionTest, SigningInKeepsTheTokenAndFetchesTheUserSigningOutForgetsBoth) {
  EXPECT_FALSE(session_->IsLoggedIn());
  EXPECT_EQ(test::errorText(session_->RequireToken()), "Sign in to Ovrin in the desktop app to use this tool");

  signIn();
  EXPECT_TRUE(session_->IsLoggedIn());
  EXPECT_TRUE(session_->RequireToken());
  EXPECT_EQ(storedToken().size(), 64u);
  EXPECT_EQ(test::modeOf(dir_.Path() / "ovrin.json"), fs::perms(0600));
  // The user is fetched beside the sign-in.
  EXPECT_TRUE(test::waitUntil([&] { return session_->GetUser().has_value(); }, 20s));
  EXPECT_EQ(session_->GetUser()->user.email, kEmail);
  // The token outlives the program.
  EXPECT_TRUE(open()->IsLoggedIn());

  EXPECT_TRUE(session_->Logout(Context::Background()));
  EXPECT_FALSE(session_->IsLoggedIn());
  EXPECT_FALSE(session_->GetUser());
  EXPECT_EQ(accountFile(), "{}");
  EXPECT_FALSE(open()->IsLoggedIn());
  EXPECT_EQ(unauthorized_, 0);
}

TEST_F(AccountSessionTest, AWrongCodeIsRefusedWithTheServicesReasonAndLeavesTheUserSignedOut) {
  ASSERT_TRUE(session_->RequestSignInCode(Context::Background(), std::string(kEmail)));
  auto code = service_->CodeFor(kEmail).value();
  auto wrong =
      session_->VerifySignInCode(Context::Background(), std::string(kEmail), code == "000000" ? "111111" : "000000");
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(is<api::InvalidCode>(wrong.error()));
  EXPECT_TRUE(wrong.error().Message().starts_with("invalid or expired code: ")) << wrong.error().Message();
  EXPECT_FALSE(session_->IsLoggedIn());
}

TEST_F(AccountSessionTest, ATokenTheServiceNoLongerTakesSignsOutOnceOnFetchingTheUser) {
  signIn();
  ASSERT_TRUE(test::waitUntil([&] { return session_->GetUser().has_value(); }, 20s));
  // Revoked from elsewhere, as signing out on another screen would.
  auto revoked = net::send(Context::Background(), {.method = "DELETE",
                                                   .url = service_->BaseURL() + "/device",
                                                   .headers = {{"Authorization", "Bearer " + storedToken()}}});
  ASSERT_TRUE(revoked && revoked->status == 200);

  auto fetched = session_->FetchUser(Context::Background());
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(is<api::SessionExpired>(fetched.error()));
  EXPECT_FALSE(session_->IsLoggedIn());
  EXPECT_EQ(accountFile(), "{}");
  EXPECT_EQ(unauthorized_, 1);
}

TEST_F(AccountSessionTest, SigningOutWhileTheServiceIsDownStillSignsOutHere) {
  signIn();
  ASSERT_TRUE(service_->Stop());
  auto out = session_->Logout(Context::Background());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message(), "connection error");
  EXPECT_FALSE(session_->IsLoggedIn());
  EXPECT_EQ(accountFile(), "{}");
}

// The real service never answers a code request with 401; a stand-in does.
TEST(AccountSession, A401OnRequestingACodeNeitherSignsOutNorTellsTheFrontEnd) {
  net::HTTPServer standIn([](const Context&, const net::HTTPRequest&) {
    return net::HTTPResponse::JSON(401, R"({"error":"unauthorized"})");
  });
  auto listener = net::TCPListener::Open("127.0.0.1", 0).value();
  const auto base = "http://" + listener.Address();
  std::jthread serving([&standIn, l = std::move(listener)]() mutable { (void)standIn.Serve(std::move(l)); });
  auto dir = test::TempDir::Create("ovrin-account").value();
  ASSERT_TRUE(api::AccountConfig{.deviceToken = "kept"}.Save(dir.Path() / "ovrin.json"));
  int events = 0;
  auto session = AccountSession::Open(dir.Path() / "ovrin.json", base, [&](std::string_view, const auto&) { ++events; }).value();

  auto refused = session->RequestSignInCode(Context::Background(), "ada@example.com");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(is<api::SessionExpired>(refused.error()));
  EXPECT_TRUE(session->IsLoggedIn());
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(standIn.Shutdown(Context::Background()));
}

// A front end that hangs up ends its request: the account service sees the
// code request it was waiting on go too, long before the client's own limit.
TEST(AccountSession, AnAbandonedFrontEndRequestEndsItsCallToTheService) {
  std::atomic<bool> arrived = false;
  std::atomic<bool> abandoned = false;
  net::HTTPServer slow([&](const Context& ctx, const net::HTTPRequest&) {
    arrived = true;
    abandoned = !ctx.Sleep(20min);
    return net::HTTPResponse::JSON(200, "{}");
  });
  auto listener = net::TCPListener::Open("127.0.0.1", 0).value();
  const auto base = "http://" + listener.Address();
  std::jthread serving([&slow, l = std::move(listener)]() mutable { (void)slow.Serve(std::move(l)); });
  auto dir = test::TempDir::Create("ovrin-account").value();
  auto session = AccountSession::Open(dir.Path() / "ovrin.json", base, {}, 10min).value();
  auto shell = shell::ServiceServer::Start().value();
  session->RegisterMethods(*shell);

  auto frontEnd = std::make_unique<test::RawClient>(shell->Port());
  constexpr std::string_view kBody = R"(["ada@example.com"])";
  ASSERT_TRUE(frontEnd->Send(fmt::format("POST /api/RequestSignInCode HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n"
                                          "Authorization: Bearer {}\r\nContent-Length: {}\r\n\r\n{}",
                                          shell->Port(), shell->Secret(), kBody.size(), kBody)));
  ASSERT_TRUE(test::waitUntil([&] { return arrived.load(); }, 20s));
  frontEnd.reset();
  EXPECT_TRUE(test::waitUntil([&] { return abandoned.load(); }, 20s));
  // The stand-in first and at once: a call still waiting on it would hold
  // the shell's shutdown.
  (void)slow.Shutdown(withTimeout(Context::Background(), 0s).ctx);
  EXPECT_TRUE(shell->Shutdown(Context::Background()));
}

}  // namespace
}  // namespace ovrin::app
