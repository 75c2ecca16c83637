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
    service_ = test::AccountService::start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE).value();
    session_ = open();
  }
  std::unique_ptr<AccountSession> open() {
    return AccountSession::open(dir_.path() / "ovrin.json", service_->base_url(),
                                [this](std::string_view name, const boost::json::value& data) {
                                  if (name == "auth:unauthorized" && data.is_null()) ++unauthorized_;
                                })
        .value();
  }
  void signIn() {
    ASSERT_TRUE(session_->RequestSignInCode(Context::background(), std::string(kEmail)));
    auto code = service_->code_for(kEmail);
    ASSERT_TRUE(code) << code.error().message();
    ASSERT_TRUE(session_->VerifySignInCode(Context::background(), std::string(kEmail), *code));
  }
  std::string accountFile() const { return platform::read_file(dir_.path() / "ovrin.json").value_or("<missing>"); }
  std::string storedToken() const {
    auto stored = api::AccountConfig::Load(dir_.path() / "ovrin.json");
    return stored ? stored->DeviceToken : "";
  }

  test::TempDir dir_ = test::TempDir::create("ovrin-account").value();
  std::unique_ptr<test::AccountService> service_;
  std::atomic<int> unauthorized_ = 0;
  std::unique_ptr<AccountSession> session_;
};

TEST_F(AccountSessionTest, SigningInKeepsTheTokenAndFetchesTheUserSigningOutForgetsBoth) {
  EXPECT_FALSE(session_->IsLoggedIn());
  EXPECT_EQ(test::error_text(session_->requireToken()), "Sign in to Ovrin in the desktop app to use this tool");

  signIn();
  EXPECT_TRUE(session_->IsLoggedIn());
  EXPECT_TRUE(session_->requireToken());
  EXPECT_EQ(storedToken().size(), 64u);
  EXPECT_EQ(test::mode_of(dir_.path() / "ovrin.json"), fs::perms(0600));
  // The user is fetched beside the sign-in.
  EXPECT_TRUE(test::wait_until([&] { return session_->GetUser().has_value(); }, 20s));
  EXPECT_EQ(session_->GetUser()->user.email, kEmail);
  // The token outlives the program.
  EXPECT_TRUE(open()->IsLoggedIn());

  EXPECT_TRUE(session_->Logout(Context::background()));
  EXPECT_FALSE(session_->IsLoggedIn());
  EXPECT_FALSE(session_->GetUser());
  EXPECT_EQ(accountFile(), "{}");
  EXPECT_FALSE(open()->IsLoggedIn());
  EXPECT_EQ(unauthorized_, 0);
}

TEST_F(AccountSessionTest, AWrongCodeIsRefusedWithTheServicesReasonAndLeavesTheUserSignedOut) {
  ASSERT_TRUE(session_->RequestSignInCode(Context::background(), std::string(kEmail)));
  auto code = service_->code_for(kEmail).value();
  auto wrong =
      session_->VerifySignInCode(Context::background(), std::string(kEmail), code == "000000" ? "111111" : "000000");
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(is<api::InvalidCode>(wrong.error()));
  EXPECT_TRUE(wrong.error().message().starts_with("invalid or expired code: ")) << wrong.error().message();
  EXPECT_FALSE(session_->IsLoggedIn());
}

TEST_F(AccountSessionTest, ATokenTheServiceNoLongerTakesSignsOutOnceOnFetchingTheUser) {
  signIn();
  ASSERT_TRUE(test::wait_until([&] { return session_->GetUser().has_value(); }, 20s));
  // Revoked from elsewhere, as signing out on another screen would.
  auto revoked = net::send(Context::background(), {.method = "DELETE",
                                                   .url = service_->base_url() + "/device",
                                                   .headers = {{"Authorization", "Bearer " + storedToken()}}});
  ASSERT_TRUE(revoked && revoked->status == 200);

  auto fetched = session_->FetchUser(Context::background());
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(is<api::SessionExpired>(fetched.error()));
  EXPECT_FALSE(session_->IsLoggedIn());
  EXPECT_EQ(accountFile(), "{}");
  EXPECT_EQ(unauthorized_, 1);
}

TEST_F(AccountSessionTest, SigningOutWhileTheServiceIsDownStillSignsOutHere) {
  signIn();
  ASSERT_TRUE(service_->stop());
  auto out = session_->Logout(Context::background());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "connection error");
  EXPECT_FALSE(session_->IsLoggedIn());
  EXPECT_EQ(accountFile(), "{}");
}

// The real service never answers a code request with 401; a stand-in does.
TEST(AccountSession, A401OnRequestingACodeNeitherSignsOutNorTellsTheFrontEnd) {
  net::HttpServer stand_in([](const Context&, const net::HttpRequest&) {
    return net::HttpResponse::json(401, R"({"error":"unauthorized"})");
  });
  auto listener = net::TcpListener::open("127.0.0.1", 0).value();
  const auto base = "http://" + listener.address();
  std::jthread serving([&stand_in, l = std::move(listener)]() mutable { (void)stand_in.serve(std::move(l)); });
  auto dir = test::TempDir::create("ovrin-account").value();
  ASSERT_TRUE(api::AccountConfig{.DeviceToken = "kept"}.Save(dir.path() / "ovrin.json"));
  int events = 0;
  auto session = AccountSession::open(dir.path() / "ovrin.json", base, [&](std::string_view, const auto&) { ++events; }).value();

  auto refused = session->RequestSignInCode(Context::background(), "ada@example.com");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(is<api::SessionExpired>(refused.error()));
  EXPECT_TRUE(session->IsLoggedIn());
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(stand_in.shutdown(Context::background()));
}

// A front end that hangs up ends its request: the account service sees the
// code request it was waiting on go too, long before the client's own limit.
TEST(AccountSession, AnAbandonedFrontEndRequestEndsItsCallToTheService) {
  std::atomic<bool> arrived = false;
  std::atomic<bool> abandoned = false;
  net::HttpServer slow([&](const Context& ctx, const net::HttpRequest&) {
    arrived = true;
    abandoned = !ctx.sleep(20min);
    return net::HttpResponse::json(200, "{}");
  });
  auto listener = net::TcpListener::open("127.0.0.1", 0).value();
  const auto base = "http://" + listener.address();
  std::jthread serving([&slow, l = std::move(listener)]() mutable { (void)slow.serve(std::move(l)); });
  auto dir = test::TempDir::create("ovrin-account").value();
  auto session = AccountSession::open(dir.path() / "ovrin.json", base, {}, 10min).value();
  auto shell = shell::ServiceServer::start().value();
  session->registerMethods(*shell);

  auto front_end = std::make_unique<test::RawClient>(shell->port());
  constexpr std::string_view kBody = R"(["ada@example.com"])";
  ASSERT_TRUE(front_end->send(fmt::format("POST /api/RequestSignInCode HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n"
                                          "Authorization: Bearer {}\r\nContent-Length: {}\r\n\r\n{}",
                                          shell->port(), shell->secret(), kBody.size(), kBody)));
  ASSERT_TRUE(test::wait_until([&] { return arrived.load(); }, 20s));
  front_end.reset();
  EXPECT_TRUE(test::wait_until([&] { return abandoned.load(); }, 20s));
  // The stand-in first and at once: a call still waiting on it would hold
  // the shell's shutdown.
  (void)slow.shutdown(with_timeout(Context::background(), 0s).ctx);
  EXPECT_TRUE(shell->shutdown(Context::background()));
}

}  // namespace
}  // namespace ovrin::app
