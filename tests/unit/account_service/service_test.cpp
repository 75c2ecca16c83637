// The real ovrin-account-service, spoken to over HTTP on 127.0.0.1.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/digest.h"
#include "platform/files.h"
#include "platform/process.h"
#include "smtp_sink.h"
#include "support/account_service.h"
#include "support/http_client.h"
#include "support/temp_dir.h"

namespace ovrin::test {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

struct Answer {
  int status = 0;
  json::value body;

  std::string member(std::string_view name) const {
    const auto* value = body.is_object() ? body.as_object().if_contains(name) : nullptr;
    return value != nullptr && value->is_string() ? std::string(value->get_string()) : "";
  }
  std::string error() const { return member("error"); }
  std::string message() const { return member("message"); }
};

// What a reply looks like in a failure message.
std::ostream& operator<<(std::ostream& out, const Answer& answer) {
  return out << answer.status << " " << json::serialize(answer.body);
}

std::string code_request(std::string_view email) { return json::serialize(json::object{{"email", email}}); }

std::string verification(std::string_view email, std::string_view code) {
  return json::serialize(json::object{{"email", email}, {"code", code}});
}

std::string entry(std::string_view ts, std::string_view action_name) {
  return json::serialize(json::object{{"ts", ts}, {"action_name", action_name}});
}

// Another six digits.
std::string wrong(std::string code) {
  code[0] = code[0] == '9' ? '0' : static_cast<char>(code[0] + 1);
  return code;
}

class AccountServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { service_ = started(); }

  static std::unique_ptr<AccountService> started(std::vector<std::string> args = {}) {
    auto service = AccountService::start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE, std::move(args));
    EXPECT_TRUE(service) << service.error().message();
    return service ? std::move(*service) : nullptr;
  }

  Answer call(std::string method, std::string path, std::string body = "", std::string token = "",
              AccountService* service = nullptr) {
    service = service != nullptr ? service : service_.get();
    HttpCall request{.method = std::move(method), .target = "/api/v1" + path, .headers = {}, .body = std::move(body)};
    if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
    auto reply = http_call(service->port(), request);
    EXPECT_TRUE(reply) << reply.error().message();
    if (!reply) return {};
    boost::system::error_code ec;
    auto parsed = json::parse(reply->body, ec);
    EXPECT_FALSE(ec) << "not JSON: " << reply->body;
    return Answer{.status = reply->status, .body = std::move(parsed)};
  }

  std::string signed_in(std::string_view email) {
    auto token = service_->sign_in(email);
    EXPECT_TRUE(token) << token.error().message();
    return token.value_or("");
  }

  std::string code_for(std::string_view email, AccountService* service = nullptr) {
    service = service != nullptr ? service : service_.get();
    EXPECT_EQ(call("POST", "/device/code", code_request(email), "", service).status, 200);
    auto code = service->code_for(email);
    EXPECT_TRUE(code) << code.error().message();
    return code.value_or("");
  }

  // The ids of GET /logs<query>, in the order given.
  std::vector<std::int64_t> entry_ids(const std::string& token, const std::string& query = "") {
    auto answer = call("GET", "/logs" + query, "", token);
    EXPECT_EQ(answer.status, 200) << answer;
    std::vector<std::int64_t> ids;
    if (answer.status != 200) return ids;
    for (const auto& read : answer.body.at("entries").as_array()) ids.push_back(read.at("id").as_int64());
    return ids;
  }

  std::int64_t post_entry(const std::string& token, std::string body) {
    auto answer = call("POST", "/logs", std::move(body), token);
    EXPECT_EQ(answer.status, 200) << answer;
    EXPECT_EQ(answer.member("status"), "ok");
    auto ids = entry_ids(token, "?limit=500");
    return ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
  }

  std::unique_ptr<AccountService> service_;
};

TEST_F(AccountServiceTest, SignInMakesTheAccountOnceAndKnowsTheDevice) {
  auto asked = call("POST", "/device/code", code_request("Ann@Example.COM"));
  EXPECT_EQ(asked.status, 200) << asked;
  EXPECT_EQ(asked.member("status"), "sent");
  auto code = service_->code_for("ann@example.com");
  ASSERT_TRUE(code) << code.error().message();
  EXPECT_THAT(*code, MatchesRegex("[0-9]{6}"));

  auto verified = call("POST", "/device/verify",
                       json::serialize(json::object{{"email", "ann@example.com"},
                                                    {"code", *code},
                                                    {"platform", "linux"},
                                                    {"device_name", "desk"},
                                                    {"fingerprint", std::string(64, 'f')}}));
  ASSERT_EQ(verified.status, 200) << verified;
  const auto token = verified.member("device_token");
  EXPECT_THAT(token, MatchesRegex("[0-9a-f]{64}"));
  const auto user_id = verified.body.at("user_id").as_int64();

  auto me = call("GET", "/me", "", token);
  ASSERT_EQ(me.status, 200) << me;
  EXPECT_EQ(me.body.at("user"), (json::object{{"id", user_id}, {"email", "ann@example.com"}}));

  // Another device of the same address, written otherwise: the same account.
  auto second = call("POST", "/device/verify", verification("ANN@example.com", code_for("ann@EXAMPLE.com")));
  ASSERT_EQ(second.status, 200) << second;
  EXPECT_EQ(second.body.at("user_id").as_int64(), user_id);
  EXPECT_NE(second.member("device_token"), token);
}

TEST_F(AccountServiceTest, EntriesComeBackNewestFirstInPages) {
  const auto token = signed_in("pages@example.com");
  // Posted out of order; two share a time written with other offsets and
  // precisions, so arrival decides between them.
  const auto noon = post_entry(token, entry("2024-05-01T12:00:00Z", "open"));
  const auto early = post_entry(token, entry("2024-05-01T09:59:59.999999999Z", "click"));
  const auto late = post_entry(token, entry("2024-05-01T14:00:00.5+02:00", "type"));
  const auto late_again = post_entry(token, entry("2024-05-01T12:00:00.500Z", "key"));
  const auto latest = post_entry(token, entry("2024-05-02T00:00:00Z", "scroll"));

  EXPECT_THAT(entry_ids(token), ::testing::ElementsAre(latest, late_again, late, noon, early));
  EXPECT_THAT(entry_ids(token, "?limit=2"), ::testing::ElementsAre(latest, late_again));
  EXPECT_THAT(entry_ids(token, fmt::format("?limit=2&before={}", late_again)), ::testing::ElementsAre(late, noon));
  EXPECT_THAT(entry_ids(token, fmt::format("?before={}", noon)), ::testing::ElementsAre(early));
  EXPECT_THAT(entry_ids(token, fmt::format("?before={}", early)), ::testing::IsEmpty());

  // Another account sees none of them, and cannot page from them.
  const auto stranger = signed_in("stranger@example.com");
  EXPECT_THAT(entry_ids(stranger), ::testing::IsEmpty());
  EXPECT_EQ(call("GET", fmt::format("/logs?before={}", noon), "", stranger).error(), "invalid_request");
}

TEST_F(AccountServiceTest, EntryComesBackWithItsMembersAndNoOthers) {
  const auto token = signed_in("members@example.com");
  const json::object full{{"ts", "2024-05-01T12:00:00.123Z"},
                          {"version", "0.6.0"},
                          {"action_name", "click"},
                          {"target", "#buy"},
                          {"url", "https://shop.example/"},
                          {"data", "x"},
                          {"error", {{"kind", "Obscured"}, {"n", 3}}},
                          {"reason", "the agent asked"},
                          {"unknown", "ignored"}};
  const auto full_id = post_entry(token, json::serialize(full));
  const auto bare_id = post_entry(token, entry("2024-05-01T11:00:00Z", "open"));

  auto answer = call("GET", "/logs", "", token);
  ASSERT_EQ(answer.status, 200) << answer;
  json::object expected_full = full;
  expected_full.erase("unknown");
  expected_full["id"] = full_id;
  const auto& entries = answer.body.at("entries").as_array();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], expected_full);
  EXPECT_EQ(entries[1], (json::object{{"id", bare_id}, {"ts", "2024-05-01T11:00:00Z"}, {"action_name", "open"}}));
}

TEST_F(AccountServiceTest, WrongCodeIsInvalidCodeAndFiveSpendIt) {
  struct Case {
    int wrong_tries;
    int then;  // the status of the right code after them
  };
  const Case cases[] = {{0, 200}, {1, 200}, {4, 200}, {5, 400}};
  for (const auto& c : cases) {
    const auto email = fmt::format("tries{}@example.com", c.wrong_tries);
    const auto code = code_for(email);
    for (int i = 0; i < c.wrong_tries; ++i) {
      auto answer = call("POST", "/device/verify", verification(email, wrong(code)));
      EXPECT_EQ(answer.status, 400) << answer;
      EXPECT_EQ(answer.error(), "invalid_code");
      EXPECT_FALSE(answer.message().empty());
    }
    auto right = call("POST", "/device/verify", verification(email, code));
    EXPECT_EQ(right.status, c.then) << c.wrong_tries << " wrong tries: " << right;
    if (c.then != 200) {
      EXPECT_EQ(right.error(), "invalid_code");
    }
  }
}

TEST_F(AccountServiceTest, CodeWorksOnceAndOnlyForItsAddress) {
  const auto code = code_for("once@example.com");
  EXPECT_EQ(call("POST", "/device/verify", verification("other@example.com", code)).error(), "invalid_code");
  EXPECT_EQ(call("POST", "/device/verify", verification("once@example.com", code)).status, 200);
  auto again = call("POST", "/device/verify", verification("once@example.com", code));
  EXPECT_EQ(again.status, 400) << again;
  EXPECT_EQ(again.error(), "invalid_code");
}

TEST_F(AccountServiceTest, CodeExpiresAfterItsLifetime) {
  auto short_lived = started({"--code-lifetime", "1"});
  ASSERT_TRUE(short_lived);
  const auto code = code_for("slow@example.com", short_lived.get());
  std::this_thread::sleep_for(1500ms);
  auto late = call("POST", "/device/verify", verification("slow@example.com", code), "", short_lived.get());
  EXPECT_EQ(late.status, 400) << late;
  EXPECT_EQ(late.error(), "invalid_code");
}

TEST_F(AccountServiceTest, FourthCodeRequestWithinAMinuteIsTooMany) {
  for (const char* email : {"busy@example.com", "Busy@example.com", "BUSY@example.com"}) {
    EXPECT_EQ(call("POST", "/device/code", code_request(email)).status, 200) << email;
  }
  auto fourth = call("POST", "/device/code", code_request("busy@EXAMPLE.com"));
  EXPECT_EQ(fourth.status, 429) << fourth;
  EXPECT_EQ(fourth.error(), "too_many_requests");
  EXPECT_FALSE(fourth.message().empty());
  // Other addresses are not held up.
  EXPECT_EQ(call("POST", "/device/code", code_request("calm@example.com")).status, 200);
}

TEST_F(AccountServiceTest, SignOutRevokesOnlyThePresentedToken) {
  const auto token = signed_in("leaving@example.com");
  const auto other_device = signed_in("leaving@example.com");
  auto out = call("DELETE", "/device", "", token);
  EXPECT_EQ(out.status, 200) << out;
  EXPECT_EQ(out.member("status"), "signed_out");
  for (const auto& [method, path] : {std::pair{"GET", "/me"}, {"GET", "/logs"}, {"DELETE", "/device"}}) {
    auto refused = call(method, path, "", token);
    EXPECT_EQ(refused.status, 401) << method << " " << path << ": " << refused;
    EXPECT_EQ(refused.error(), "unauthorized");
  }
  EXPECT_EQ(call("GET", "/me", "", other_device).status, 200);
}

TEST_F(AccountServiceTest, RequestsWithoutAKnownTokenAreUnauthorized) {
  const auto token = signed_in("known@example.com");
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  const Case cases[] = {
      {"no header", {}},
      {"unknown token", {{"Authorization", "Bearer " + std::string(64, 'a')}}},
      {"another scheme", {{"Authorization", "Basic " + token}}},
      {"token cut short", {{"Authorization", "Bearer " + token.substr(1)}}},
      {"token in capitals", {{"Authorization", "Bearer " + std::string(64, 'A')}}},
  };
  const std::pair<std::string, std::string> routes[] = {
      {"GET", "/me"}, {"GET", "/logs"}, {"POST", "/logs"}, {"DELETE", "/device"}};
  for (const auto& c : cases) {
    for (const auto& [method, path] : routes) {
      auto reply = http_call(service_->port(), {.method = method,
                                                .target = "/api/v1" + path,
                                                .headers = c.headers,
                                                .body = entry("2024-05-01T12:00:00Z", "open")});
      ASSERT_TRUE(reply) << reply.error().message();
      EXPECT_EQ(reply->status, 401) << c.name << ": " << method << " " << path;
      EXPECT_THAT(reply->body, HasSubstr(R"("error":"unauthorized")")) << c.name;
    }
  }
}

TEST_F(AccountServiceTest, MalformedOrOversizedRequestsAreInvalid) {
  const auto token = signed_in("limits@example.com");
  const auto with = [](json::object body, std::string_view name, const auto& value) {
    body[name] = value;
    return json::serialize(body);
  };
  const json::object verify{{"email", "limits@example.com"}, {"code", "000000"}};
  const json::object log{{"ts", "2024-05-01T12:00:00Z"}, {"action_name", "open"}};
  const auto bytes = [](std::size_t n) { return std::string(n, 'x'); };
  const auto error_of = [](std::size_t n) {
    // {"m":"..."} is n bytes as JSON.
    return json::object{{"m", std::string(n - 8, 'x')}};
  };

  struct Case {
    std::string name;
    std::string method;
    std::string path;
    std::string body;
    std::string error;  // answered with 400; none: 200
  };
  const Case cases[] = {
      {"code: not JSON", "POST", "/device/code", "{email", "invalid_request"},
      {"code: not an object", "POST", "/device/code", R"(["a@b"])", "invalid_request"},
      {"code: no email", "POST", "/device/code", "{}", "invalid_request"},
      {"code: email not a string", "POST", "/device/code", R"({"email":7})", "invalid_request"},
      {"code: not an address", "POST", "/device/code", code_request("nobody"), "invalid_request"},
      {"code: two addresses", "POST", "/device/code", code_request("a@b.c, d@e.f"), "invalid_request"},
      {"code: address with a line break", "POST", "/device/code", code_request("a@b.c\r\nBcc: d@e.f"),
       "invalid_request"},
      {"code: address over 254 bytes", "POST", "/device/code", code_request(bytes(243) + "@example.com"),
       "invalid_request"},
      {"code: body over 64 KiB", "POST", "/device/code", with({{"email", "a@b.c"}}, "pad", bytes(64 * 1024)),
       "invalid_request"},
      {"verify: no code", "POST", "/device/verify", code_request("limits@example.com"), "invalid_request"},
      {"verify: platform over 32 bytes", "POST", "/device/verify", with(verify, "platform", bytes(33)),
       "invalid_request"},
      {"verify: device_name over 200 bytes", "POST", "/device/verify", with(verify, "device_name", bytes(201)),
       "invalid_request"},
      {"verify: fingerprint over 128 bytes", "POST", "/device/verify", with(verify, "fingerprint", bytes(129)),
       "invalid_request"},
      {"log: not JSON", "POST", "/logs", "", "invalid_request"},
      {"log: no ts", "POST", "/logs", R"({"action_name":"open"})", "invalid_request"},
      {"log: ts not RFC 3339", "POST", "/logs", with(log, "ts", "2024-05-01 12:00:00"), "invalid_request"},
      {"log: ts of no day", "POST", "/logs", with(log, "ts", "2024-02-30T12:00:00Z"), "invalid_request"},
      {"log: no action_name", "POST", "/logs", R"({"ts":"2024-05-01T12:00:00Z"})", "invalid_request"},
      {"log: action_name over 100 bytes", "POST", "/logs", with(log, "action_name", bytes(101)), "invalid_request"},
      {"log: target over 8 KiB", "POST", "/logs", with(log, "target", bytes(8193)), "invalid_request"},
      {"log: url over 8 KiB", "POST", "/logs", with(log, "url", bytes(8193)), "invalid_request"},
      {"log: data over 8 KiB", "POST", "/logs", with(log, "data", bytes(8193)), "invalid_request"},
      {"log: data not a string", "POST", "/logs", with(log, "data", json::object{}), "invalid_request"},
      {"log: reason over 1000 bytes", "POST", "/logs", with(log, "reason", bytes(1001)), "invalid_request"},
      {"log: error not an object", "POST", "/logs", with(log, "error", "oops"), "invalid_request"},
      {"log: error over 16 KiB", "POST", "/logs", with(log, "error", error_of(16 * 1024 + 1)), "invalid_request"},
      {"log: body over 64 KiB", "POST", "/logs", with(log, "pad", bytes(64 * 1024)), "invalid_request"},
      {"logs: limit 0", "GET", "/logs?limit=0", "", "invalid_request"},
      {"logs: limit 501", "GET", "/logs?limit=501", "", "invalid_request"},
      {"logs: limit not a number", "GET", "/logs?limit=ten", "", "invalid_request"},
      {"logs: before no entry", "GET", "/logs?before=999999", "", "invalid_request"},
      // At the limits.
      {"log: action_name of 100 bytes", "POST", "/logs", with(log, "action_name", bytes(100)), ""},
      {"log: data of 8 KiB", "POST", "/logs", with(log, "data", bytes(8192)), ""},
      {"log: reason of 1000 bytes", "POST", "/logs", with(log, "reason", bytes(1000)), ""},
      {"log: error of 16 KiB", "POST", "/logs", with(log, "error", error_of(16 * 1024)), ""},
      {"logs: limit 500", "GET", "/logs?limit=500", "", ""},
      {"code: address of 254 bytes", "POST", "/device/code", code_request(bytes(242) + "@example.com"), ""},
      // Only the code is wrong.
      {"verify: device members at their limits", "POST", "/device/verify",
       json::serialize(json::object{{"email", "limits@example.com"},
                                    {"code", "000000"},
                                    {"platform", bytes(32)},
                                    {"device_name", bytes(200)},
                                    {"fingerprint", bytes(128)}}),
       "invalid_code"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.method, c.path, c.body, token);
    EXPECT_EQ(answer.status, c.error.empty() ? 200 : 400) << c.name << ": " << answer;
    EXPECT_EQ(answer.error(), c.error) << c.name;
    if (!c.error.empty()) {
      EXPECT_FALSE(answer.message().empty()) << c.name;
    }
  }
}

TEST_F(AccountServiceTest, UnknownPathsAndMethodsAreRefused) {
  auto unknown = call("GET", "/nothing");
  EXPECT_EQ(unknown.status, 404) << unknown;
  EXPECT_EQ(unknown.error(), "not_found");
  auto reply = http_call(service_->port(), {.method = "PUT", .target = "/api/v1/logs", .headers = {}, .body = ""});
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->status, 405);
  EXPECT_THAT(reply->body, HasSubstr(R"("error":"method_not_allowed")"));
  EXPECT_EQ(reply->header("Allow"), "POST, GET");
}

TEST_F(AccountServiceTest, DatabaseKeepsNeitherCodesNorTokens) {
  const auto code = code_for("secret@example.com");
  auto verified = call("POST", "/device/verify", verification("secret@example.com", code));
  ASSERT_EQ(verified.status, 200) << verified;
  const auto token = verified.member("device_token");

  // The database with its write-ahead log, as they are on disk now.
  std::string stored;
  for (const auto& file : fs::directory_iterator(service_->database().parent_path())) {
    if (file.path().filename().string().starts_with(service_->database().filename().string())) {
      stored += platform::read_file(file.path()).value_or("");
    }
  }
  EXPECT_THAT(stored, HasSubstr(sha256_hex(token))) << "the files read are not where the service wrote";
  EXPECT_THAT(stored, ::testing::Not(HasSubstr(token)));
  EXPECT_THAT(stored, ::testing::Not(HasSubstr(code)));
}

TEST_F(AccountServiceTest, RestartKeepsAccountsAndDevices) {
  const auto token = signed_in("stays@example.com");
  const auto id = post_entry(token, entry("2024-05-01T12:00:00Z", "open"));
  ASSERT_EQ(service_->stop(), 0) << "a clean exit on SIGTERM\n" << service_->output();
  ASSERT_TRUE(service_->restart());
  EXPECT_EQ(call("GET", "/me", "", token).status, 200);
  EXPECT_THAT(entry_ids(token), ::testing::ElementsAre(id));
}

// The service mails its codes through an SMTP server on 127.0.0.1.
class AccountServiceMailTest : public AccountServiceTest {
 protected:
  void SetUp() override {
    auto sink = SmtpSink::start();
    ASSERT_TRUE(sink) << sink.error().message();
    sink_ = std::move(*sink);
    service_ = started(
        {"--smtp-url", fmt::format("smtp://127.0.0.1:{}", sink_->port()), "--mail-from", "accounts@ovrin.example"});
  }

  std::unique_ptr<SmtpSink> sink_;
};

TEST_F(AccountServiceMailTest, CodeArrivesByMailAndSignsIn) {
  ASSERT_TRUE(service_);
  auto asked = call("POST", "/device/code", code_request("Mail@Example.com"));
  ASSERT_EQ(asked.status, 200) << asked << "\n" << service_->output();
  auto mail = sink_->next_mail(30s);
  ASSERT_TRUE(mail) << service_->output();
  EXPECT_EQ(mail->from, "<accounts@ovrin.example>");
  EXPECT_THAT(mail->to, ::testing::ElementsAre("<mail@example.com>"));
  EXPECT_THAT(mail->data, HasSubstr("From: <accounts@ovrin.example>\r\nTo: <mail@example.com>\r\n"));
  EXPECT_THAT(mail->data, HasSubstr("Subject: Your Ovrin sign-in code\r\n"));
  EXPECT_THAT(mail->data, HasSubstr("@ovrin.example>\r\n"));  // the Message-ID, in the sender's domain

  const auto at = mail->data.find("code is ");
  ASSERT_NE(at, std::string::npos) << mail->data;
  const auto code = mail->data.substr(at + 8, 6);
  EXPECT_EQ(call("POST", "/device/verify", verification("mail@example.com", code)).status, 200);
  // Mailed codes are not printed as well.
  EXPECT_THAT(service_->output(), ::testing::Not(HasSubstr("sign-in code for")));
}

TEST_F(AccountServiceMailTest, UndeliverableCodeIsTheServicesOwnFailure) {
  ASSERT_TRUE(service_);
  sink_.reset();  // nothing listens where the mail should go
  auto asked = call("POST", "/device/code", code_request("lost@example.com"));
  EXPECT_EQ(asked.status, 500) << asked;
  EXPECT_EQ(asked.error(), "internal_error");
  EXPECT_EQ(asked.message(), "internal error");
}

TEST(AccountServiceCommandLine, MistakesExitWithStatusTwoAndTheUsage) {
  auto dir = TempDir::create("ovrin-account-service-args-");
  ASSERT_TRUE(dir);
  const auto log = dir->path() / "out.log";
  const std::vector<std::string> mistakes[] = {
      {},
      {"--db"},
      {"--db", "x.sqlite", "--listen", "localhost:8787"},
      {"--db", "x.sqlite", "--smtp-url", "smtp://127.0.0.1:25"},
      {"--db", "x.sqlite", "--frobnicate"},
  };
  for (const auto& args : mistakes) {
    fs::remove(log);
    auto process = platform::Process::start(
        {.program = OVRIN_ACCOUNT_SERVICE_EXECUTABLE, .args = args, .env = {}, .log_file = log});
    ASSERT_TRUE(process) << process.error().message();
    EXPECT_EQ(process->wait_exit(30s), 2) << fmt::format("{}", fmt::join(args, " "));
    EXPECT_THAT(platform::read_file(log).value_or(""), HasSubstr("Usage:"));
  }
}

}  // namespace
}  // namespace ovrin::test
