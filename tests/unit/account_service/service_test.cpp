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

// A reply reduced to what the tests compare. The default, status 0 with a null body, stands for an
// exchange that failed, so it can't equal a status a test expects.
struct Answer {
  int status = 0;
  json::value body;

  // Reads as empty when the body isn't an object, the member is absent or its value isn't a
  // string. A test can therefore ask any reply for its error, and an empty answer means that none
  // was given.
  std::string Member(std::string_view name) const {
    const auto* value = body.is_object() ? body.as_object().if_contains(name) : nullptr;
    return value != nullptr && value->is_string() ? std::string(value->get_string()) : "";
  }
  std::string Error() const { return Member("error"); }
  std::string Message() const { return Member("message"); }
};

// What a reply looks like in a failure message.
std::ostream& operator<<(std::ostream& out, const Answer& answer) {
  return out << answer.status << " " << json::serialize(answer.body);
}

// The serializer escapes the address, so even one with a line break in it arrives as valid JSON
// and is refused for the address itself.
std::string codeRequest(std::string_view email) { return json::serialize(json::object{{"email", email}}); }

std::string verification(std::string_view email, std::string_view code) {
  return json::serialize(json::object{{"email", email}, {"code", code}});
}

// The smallest entry POST /logs takes: leaving out either member is an invalid_request.
std::string entry(std::string_view ts, std::string_view actionName) {
  return json::serialize(json::object{{"ts", ts}, {"action_name", actionName}});
}

// Another six digits.
std::string wrong(std::string code) {
  // Changes only the first digit, so 482913 becomes 582913 and 982913 becomes 082913. The result
  // has the right form and always differs from the code, so it can only fail by not matching. The
  // code must not be empty.
  code[0] = code[0] == '9' ? '0' : static_cast<char>(code[0] + 1);
  return code;
}

// GoogleTest builds a new fixture for each test, so each has its own service_ and stops or
// restarts it without disturbing another. The helpers report failures with EXPECT, because ASSERT
// can't be used in a function that returns a value, and then return an empty result for the test
// to go on with.
class AccountServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { service_ = started(); }

  // Returns null after recording the failure when the service doesn't start. Extra arguments go to
  // the command line as they are.
  static std::unique_ptr<AccountService> started(std::vector<std::string> args = {}) {
    auto service = AccountService::Start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE, std::move(args));
    EXPECT_TRUE(service) << service.error().Message();
    return service ? std::move(*service) : nullptr;
  }

  // Sends one request below /api/v1 to the given service, or to service_ when none is named. An
  // empty token sends no Authorization header at all. A body that isn't JSON is a test failure
  // whatever the status, so error replies are held to the same form as good ones.
  Answer call(std::string method, std::string path, std::string body = "", std::string token = "",
              AccountService* service = nullptr) {
    service = service != nullptr ? service : service_.get();
    HTTPCall request{.method = std::move(method), .target = "/api/v1" + path, .headers = {}, .body = std::move(body)};
    if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
    auto reply = httpCall(service->Port(), request);
    EXPECT_TRUE(reply) << reply.error().Message();
    if (!reply) return {};
    boost::system::error_code ec;
    // With an error code to fill, parse doesn't throw: a bad body is reported by the next line and
    // the answer carries null.
    auto parsed = json::parse(reply->body, ec);
    EXPECT_FALSE(ec) << "not JSON: " << reply->body;
    return Answer{.status = reply->status, .body = std::move(parsed)};
  }

  // Signs in on service_ only. After a failure the token is empty, so later calls go out without
  // authorization.
  std::string signedIn(std::string_view email) {
    auto token = service_->SignIn(email);
    EXPECT_TRUE(token) << token.error().Message();
    return token.value_or("");
  }

  // Asks for a code first and then fetches it from the same service. Each call is a real code
  // request and counts towards the limit per address, so a fourth one for the same address within
  // a minute would get 429.
  std::string codeFor(std::string_view email, AccountService* service = nullptr) {
    service = service != nullptr ? service : service_.get();
    EXPECT_EQ(call("POST", "/device/code", codeRequest(email), "", service).status, 200);
    auto code = service->CodeFor(email);
    EXPECT_TRUE(code) << code.error().Message();
    return code.value_or("");
  }

  // The ids of GET /logs<query>, in the order given.
  std::vector<std::int64_t> entryIDs(const std::string& token, const std::string& query = "") {
    // The query is appended as it stands and must bring its own question mark.
    auto answer = call("GET", "/logs" + query, "", token);
    EXPECT_EQ(answer.status, 200) << answer;
    std::vector<std::int64_t> ids;
    if (answer.status != 200) return ids;
    for (const auto& read : answer.body.at("entries").as_array()) ids.push_back(read.at("id").as_int64());
    return ids;
  }

  // Posts an entry and finds out its id by listing the account again, since the reply is only
  // checked for its status. This relies on later entries getting greater ids and on the account
  // holding no more than 500 entries, the largest page the service allows. Returns 0 when nothing
  // is listed.
  std::int64_t postEntry(const std::string& token, std::string body) {
    auto answer = call("POST", "/logs", std::move(body), token);
    EXPECT_EQ(answer.status, 200) << answer;
    EXPECT_EQ(answer.Member("status"), "ok");
    auto ids = entryIDs(token, "?limit=500");
    // The first id listed would not do, because the list is ordered by ts. Once an entry for 09:59
    // is posted after one for 12:00, the list still begins with the older id.
    return ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
  }

  std::unique_ptr<AccountService> service_;
};

// Follows one address through several spellings. The code is asked for with capitals and looked up
// in lower case, which works only if the service brings both to one form.
TEST_F(AccountServiceTest, SignInMakesTheAccountOnceAndKnowsTheDevice) {
  auto asked = call("POST", "/device/code", codeRequest("Ann@Example.COM"));
  EXPECT_EQ(asked.status, 200) << asked;
  EXPECT_EQ(asked.Member("status"), "sent");
  auto code = service_->CodeFor("ann@example.com");
  ASSERT_TRUE(code) << code.error().Message();
  EXPECT_THAT(*code, MatchesRegex("[0-9]{6}"));

  // The three device members are optional: the second verification below leaves them out and
  // succeeds too.
  auto verified = call("POST", "/device/verify",
                       json::serialize(json::object{{"email", "ann@example.com"},
                                                    {"code", *code},
                                                    {"platform", "linux"},
                                                    {"device_name", "desk"},
                                                    {"fingerprint", std::string(64, 'f')}}));
  ASSERT_EQ(verified.status, 200) << verified;
  const auto token = verified.Member("device_token");
  EXPECT_THAT(token, MatchesRegex("[0-9a-f]{64}"));
  const auto userID = verified.body.at("user_id").as_int64();

  auto me = call("GET", "/me", "", token);
  ASSERT_EQ(me.status, 200) << me;
  // Compares the whole object, so an additional member in user would fail here; the order of
  // members doesn't matter.
  EXPECT_EQ(me.body.at("user"), (json::object{{"id", userID}, {"email", "ann@example.com"}}));

  // Another device of the same address, written otherwise: the same account.
  auto second = call("POST", "/device/verify", verification("ANN@example.com", codeFor("ann@EXAMPLE.com")));
  ASSERT_EQ(second.status, 200) << second;
  EXPECT_EQ(second.body.at("user_id").as_int64(), userID);
  // A token belongs to one sign-in and not to the account, which is what lets a single device be
  // signed out.
  EXPECT_NE(second.Member("device_token"), token);
}

TEST_F(AccountServiceTest, EntriesComeBackNewestFirstInPages) {
  const auto token = signedIn("pages@example.com");
  // Posted out of order; two share a time written with other offsets and
  // precisions, so arrival decides between them.
  const auto noon = postEntry(token, entry("2024-05-01T12:00:00Z", "open"));
  // Nine digits of fraction, one nanosecond before 10:00. It gets a greater id than noon but an
  // earlier time, so ordering by id would misplace it.
  const auto early = postEntry(token, entry("2024-05-01T09:59:59.999999999Z", "click"));
  // 14:00:00.5 at +02:00 is 12:00:00.5 UTC, the same instant as the next entry. Compared as text,
  // T14 would rank above T12 and put this entry ahead of lateAgain, so the expected order holds
  // only if instants are compared.
  const auto late = postEntry(token, entry("2024-05-01T14:00:00.5+02:00", "type"));
  const auto lateAgain = postEntry(token, entry("2024-05-01T12:00:00.500Z", "key"));
  const auto latest = postEntry(token, entry("2024-05-02T00:00:00Z", "scroll"));

  // Newest time first, and within the shared instant the later arrival first.
  EXPECT_THAT(entryIDs(token), ::testing::ElementsAre(latest, lateAgain, late, noon, early));
  EXPECT_THAT(entryIDs(token, "?limit=2"), ::testing::ElementsAre(latest, lateAgain));
  // The entry named by before is left out and the page goes on right behind it. Since late has the
  // same instant as lateAgain, a cut by time alone would lose it.
  EXPECT_THAT(entryIDs(token, fmt::format("?limit=2&before={}", lateAgain)), ::testing::ElementsAre(late, noon));
  // The id of early is greater than that of noon, yet it follows noon in the list: before names a
  // place in the time order and isn't a bound on ids.
  EXPECT_THAT(entryIDs(token, fmt::format("?before={}", noon)), ::testing::ElementsAre(early));
  // Paging from the oldest entry is a valid request with an empty page, so a client can page until
  // nothing comes back.
  EXPECT_THAT(entryIDs(token, fmt::format("?before={}", early)), ::testing::IsEmpty());

  // Another account sees none of them, and cannot page from them.
  const auto stranger = signedIn("stranger@example.com");
  EXPECT_THAT(entryIDs(stranger), ::testing::IsEmpty());
  // The id exists but belongs to the first account. It gets the same error as an id that no entry
  // has.
  EXPECT_EQ(call("GET", fmt::format("/logs?before={}", noon), "", stranger).Error(), "invalid_request");
}

TEST_F(AccountServiceTest, EntryComesBackWithItsMembersAndNoOthers) {
  const auto token = signedIn("members@example.com");
  // Has every member the service stores and one it doesn't know, which must neither cause a
  // refusal nor come back.
  const json::object full{{"ts", "2024-05-01T12:00:00.123Z"},
                          {"version", "0.6.0"},
                          {"action_name", "click"},
                          {"target", "#buy"},
                          {"url", "https://shop.example/"},
                          {"data", "x"},
                          {"error", {{"kind", "Obscured"}, {"n", 3}}},
                          {"reason", "the agent asked"},
                          {"unknown", "ignored"}};
  const auto fullID = postEntry(token, json::serialize(full));
  // An hour earlier than the full entry, so it is second in the list although it was posted last.
  const auto bareID = postEntry(token, entry("2024-05-01T11:00:00Z", "open"));

  auto answer = call("GET", "/logs", "", token);
  ASSERT_EQ(answer.status, 200) << answer;
  json::object expectedFull = full;
  expectedFull.erase("unknown");
  // The id is the one member the service adds. Everything else must return as it was sent,
  // including the text of ts and the nested error object.
  expectedFull["id"] = fullID;
  const auto& entries = answer.body.at("entries").as_array();
  // Must stop the test when it fails, as the next lines index both entries.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], expectedFull);
  // Members that weren't sent are absent from the reply, not null or empty.
  EXPECT_EQ(entries[1], (json::object{{"id", bareID}, {"ts", "2024-05-01T11:00:00Z"}, {"action_name", "open"}}));
}

TEST_F(AccountServiceTest, WrongCodeIsInvalidCodeAndFiveSpendIt) {
  struct Case {
    int wrongTries;
    int then;  // the status of the right code after them
  };
  // After four wrong tries the right code is the fifth attempt and still works. After five it is
  // refused, so the limit lies on wrong tries.
  const Case cases[] = {{0, 200}, {1, 200}, {4, 200}, {5, 400}};
  for (const auto& c : cases) {
    // An address for each case keeps the codes and wrong tries of one from affecting the next.
    const auto email = fmt::format("tries{}@example.com", c.wrongTries);
    const auto code = codeFor(email);
    for (int i = 0; i < c.wrongTries; ++i) {
      auto answer = call("POST", "/device/verify", verification(email, wrong(code)));
      EXPECT_EQ(answer.status, 400) << answer;
      EXPECT_EQ(answer.Error(), "invalid_code");
      EXPECT_FALSE(answer.Message().empty());
    }
    auto right = call("POST", "/device/verify", verification(email, code));
    EXPECT_EQ(right.status, c.then) << c.wrongTries << " wrong tries: " << right;
    if (c.then != 200) {
      // A spent code gets the same error as a wrong one, so the reply doesn't tell that the guess
      // was right.
      EXPECT_EQ(right.Error(), "invalid_code");
    }
  }
}

TEST_F(AccountServiceTest, CodeWorksOnceAndOnlyForItsAddress) {
  const auto code = codeFor("once@example.com");
  // Comes before the good verification to show that trying the code under another address fails
  // and doesn't use it up for its own.
  EXPECT_EQ(call("POST", "/device/verify", verification("other@example.com", code)).Error(), "invalid_code");
  EXPECT_EQ(call("POST", "/device/verify", verification("once@example.com", code)).status, 200);
  // The very same request as the one that just succeeded, now refused because success spends the
  // code.
  auto again = call("POST", "/device/verify", verification("once@example.com", code));
  EXPECT_EQ(again.status, 400) << again;
  EXPECT_EQ(again.Error(), "invalid_code");
}

TEST_F(AccountServiceTest, CodeExpiresAfterItsLifetime) {
  // Runs beside the service_ that SetUp started. Both the code request and the verification have
  // to name this one, or they would go to the service with the ordinary lifetime.
  auto shortLived = started({"--code-lifetime", "1"});
  ASSERT_TRUE(shortLived);
  const auto code = codeFor("slow@example.com", shortLived.get());
  // Has to outlast the one-second lifetime; the extra half second is the margin.
  std::this_thread::sleep_for(1500ms);
  auto late = call("POST", "/device/verify", verification("slow@example.com", code), "", shortLived.get());
  EXPECT_EQ(late.status, 400) << late;
  EXPECT_EQ(late.Error(), "invalid_code");
}

TEST_F(AccountServiceTest, FourthCodeRequestWithinAMinuteIsTooMany) {
  // Three spellings of one address, each still accepted. The fourth request below uses yet
  // another, so it is refused only if the count is kept per address without regard to case.
  for (const char* email : {"busy@example.com", "Busy@example.com", "BUSY@example.com"}) {
    EXPECT_EQ(call("POST", "/device/code", codeRequest(email)).status, 200) << email;
  }
  auto fourth = call("POST", "/device/code", codeRequest("busy@EXAMPLE.com"));
  EXPECT_EQ(fourth.status, 429) << fourth;
  EXPECT_EQ(fourth.Error(), "too_many_requests");
  EXPECT_FALSE(fourth.Message().empty());
  // Other addresses are not held up.
  EXPECT_EQ(call("POST", "/device/code", codeRequest("calm@example.com")).status, 200);
}

TEST_F(AccountServiceTest, SignOutRevokesOnlyThePresentedToken) {
  const auto token = signedIn("leaving@example.com");
  // A second sign-in for the same account, used at the end to show that its token outlives the
  // other.
  const auto otherDevice = signedIn("leaving@example.com");
  auto out = call("DELETE", "/device", "", token);
  EXPECT_EQ(out.status, 200) << out;
  EXPECT_EQ(out.Member("status"), "signed_out");
  // Signing out again with the revoked token is refused like any other use of it, not answered as
  // if it had worked.
  for (const auto& [method, path] : {std::pair{"GET", "/me"}, {"GET", "/logs"}, {"DELETE", "/device"}}) {
    auto refused = call(method, path, "", token);
    EXPECT_EQ(refused.status, 401) << method << " " << path << ": " << refused;
    EXPECT_EQ(refused.Error(), "unauthorized");
  }
  EXPECT_EQ(call("GET", "/me", "", otherDevice).status, 200);
}

TEST_F(AccountServiceTest, RequestsWithoutAKnownTokenAreUnauthorized) {
  const auto token = signedIn("known@example.com");
  // The headers are written out by hand because call() can only send a Bearer token or nothing.
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  // The Basic case carries a token that is valid at this point, so the scheme alone must cause the
  // refusal. The cut token has 63 characters, and the capitals have the right length but not the
  // lower case that tokens are issued in.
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
      // The body is an entry that POST /logs would accept, so only the authorization can be at
      // fault.
      auto reply = httpCall(service_->Port(), {.method = method,
                                                .target = "/api/v1" + path,
                                                .headers = c.headers,
                                                .body = entry("2024-05-01T12:00:00Z", "open")});
      ASSERT_TRUE(reply) << reply.error().Message();
      EXPECT_EQ(reply->status, 401) << c.name << ": " << method << " " << path;
      // Matches the raw text, so it also depends on the service writing JSON without spaces.
      EXPECT_THAT(reply->body, HasSubstr(R"("error":"unauthorized")")) << c.name;
    }
  }
}

TEST_F(AccountServiceTest, MalformedOrOversizedRequestsAreInvalid) {
  const auto token = signedIn("limits@example.com");
  // Takes the object by value, so the verify and log templates below stay unchanged from case to
  // case.
  const auto with = [](json::object body, std::string_view name, const auto& value) {
    body[name] = value;
    return json::serialize(body);
  };
  // The code is well formed but not expected to match. Overlong device members give
  // invalid_request, while the last case, with all of them at their limits, gives invalid_code:
  // lengths are judged before the code.
  const json::object verify{{"email", "limits@example.com"}, {"code", "000000"}};
  const json::object log{{"ts", "2024-05-01T12:00:00Z"}, {"action_name", "open"}};
  const auto bytes = [](std::size_t n) { return std::string(n, 'x'); };
  // The frame around the text takes 8 bytes, so 16 * 1024 + 1 gives 16377 letters and 16385 bytes
  // in all. n must be at least 8.
  const auto errorOf = [](std::size_t n) {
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
  // Limits are tried from both sides. As @example.com has 12 bytes, 243 letters make an address of
  // 255 bytes and 242 make one of 254. The pad member alone fills 64 KiB, so the rest of the
  // object pushes the body over. All cases share one service and account, and accepted entries
  // stay for the cases after them.
  const Case cases[] = {
      {"code: not JSON", "POST", "/device/code", "{email", "invalid_request"},
      {"code: not an object", "POST", "/device/code", R"(["a@b"])", "invalid_request"},
      {"code: no email", "POST", "/device/code", "{}", "invalid_request"},
      {"code: email not a string", "POST", "/device/code", R"({"email":7})", "invalid_request"},
      {"code: not an address", "POST", "/device/code", codeRequest("nobody"), "invalid_request"},
      {"code: two addresses", "POST", "/device/code", codeRequest("a@b.c, d@e.f"), "invalid_request"},
      {"code: address with a line break", "POST", "/device/code", codeRequest("a@b.c\r\nBcc: d@e.f"),
       "invalid_request"},
      {"code: address over 254 bytes", "POST", "/device/code", codeRequest(bytes(243) + "@example.com"),
       "invalid_request"},
      {"code: body over 64 KiB", "POST", "/device/code", with({{"email", "a@b.c"}}, "pad", bytes(64 * 1024)),
       "invalid_request"},
      {"verify: no code", "POST", "/device/verify", codeRequest("limits@example.com"), "invalid_request"},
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
      {"log: error over 16 KiB", "POST", "/logs", with(log, "error", errorOf(16 * 1024 + 1)), "invalid_request"},
      {"log: body over 64 KiB", "POST", "/logs", with(log, "pad", bytes(64 * 1024)), "invalid_request"},
      {"logs: limit 0", "GET", "/logs?limit=0", "", "invalid_request"},
      {"logs: limit 501", "GET", "/logs?limit=501", "", "invalid_request"},
      {"logs: limit not a number", "GET", "/logs?limit=ten", "", "invalid_request"},
      {"logs: before no entry", "GET", "/logs?before=999999", "", "invalid_request"},
      // At the limits.
      {"log: action_name of 100 bytes", "POST", "/logs", with(log, "action_name", bytes(100)), ""},
      {"log: data of 8 KiB", "POST", "/logs", with(log, "data", bytes(8192)), ""},
      {"log: reason of 1000 bytes", "POST", "/logs", with(log, "reason", bytes(1000)), ""},
      {"log: error of 16 KiB", "POST", "/logs", with(log, "error", errorOf(16 * 1024)), ""},
      {"logs: limit 500", "GET", "/logs?limit=500", "", ""},
      {"code: address of 254 bytes", "POST", "/device/code", codeRequest(bytes(242) + "@example.com"), ""},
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
    // The token goes along on every route, also where none is needed, so a missing authorization
    // can't be what gets a case refused.
    auto answer = call(c.method, c.path, c.body, token);
    EXPECT_EQ(answer.status, c.error.empty() ? 200 : 400) << c.name << ": " << answer;
    // For accepted cases the expected error is empty, which requires a reply without one.
    EXPECT_EQ(answer.Error(), c.error) << c.name;
    if (!c.error.empty()) {
      EXPECT_FALSE(answer.Message().empty()) << c.name;
    }
  }
}

TEST_F(AccountServiceTest, UnknownPathsAndMethodsAreRefused) {
  // Sent without a token: an unknown path is 404 and not 401.
  auto unknown = call("GET", "/nothing");
  EXPECT_EQ(unknown.status, 404) << unknown;
  EXPECT_EQ(unknown.Error(), "not_found");
  // Goes around call() because Answer doesn't keep the headers. There is no token here either, so
  // the method is refused before authorization is looked at.
  auto reply = httpCall(service_->Port(), {.method = "PUT", .target = "/api/v1/logs", .headers = {}, .body = ""});
  ASSERT_TRUE(reply) << reply.error().Message();
  EXPECT_EQ(reply->status, 405);
  EXPECT_THAT(reply->body, HasSubstr(R"("error":"method_not_allowed")"));
  // Compares the exact text, so the order of the methods counts.
  EXPECT_EQ(reply->Header("Allow"), "POST, GET");
}

// Reads the files of a running service after one full sign-in, when both the code and the token
// have passed through it.
TEST_F(AccountServiceTest, DatabaseKeepsNeitherCodesNorTokens) {
  const auto code = codeFor("secret@example.com");
  auto verified = call("POST", "/device/verify", verification("secret@example.com", code));
  ASSERT_EQ(verified.status, 200) << verified;
  const auto token = verified.Member("device_token");

  // The database with its write-ahead log, as they are on disk now.
  std::string stored;
  for (const auto& file : fs::directory_iterator(service_->Database().parent_path())) {
    // The write-ahead log lies next to the database and its name begins with the database's name.
    // Recent writes may be only there, so reading the main file alone could miss them.
    if (file.path().filename().string().starts_with(service_->Database().filename().string())) {
      stored += platform::readFile(file.path()).value_or("");
    }
  }
  // The hash of the token has to be found first. Without this check the two below would also pass
  // on files that were empty or couldn't be read.
  EXPECT_THAT(stored, HasSubstr(sha256Hex(token))) << "the files read are not where the service wrote";
  EXPECT_THAT(stored, ::testing::Not(HasSubstr(token)));
  EXPECT_THAT(stored, ::testing::Not(HasSubstr(code)));
}

TEST_F(AccountServiceTest, RestartKeepsAccountsAndDevices) {
  const auto token = signedIn("stays@example.com");
  const auto id = postEntry(token, entry("2024-05-01T12:00:00Z", "open"));
  // Stopping must succeed before the restart, so that what is read afterwards came from disk and
  // not from the memory of the first process.
  ASSERT_EQ(service_->Stop(), 0) << "a clean exit on SIGTERM\n" << service_->Output();
  ASSERT_TRUE(service_->Restart());
  // The token from before the restart is used without signing in again. call() asks for the port
  // each time, so the service may come back on another one.
  EXPECT_EQ(call("GET", "/me", "", token).status, 200);
  EXPECT_THAT(entryIDs(token), ::testing::ElementsAre(id));
}

// The service mails its codes through an SMTP server on 127.0.0.1.
class AccountServiceMailTest : public AccountServiceTest {
 protected:
  // Replaces the fixture's own SetUp, since the mail options have to be there when the service
  // starts. The sink comes first because its port is part of the URL.
  void SetUp() override {
    auto sink = SMTPSink::Start();
    ASSERT_TRUE(sink) << sink.error().Message();
    sink_ = std::move(*sink);
    service_ = started(
        {"--smtp-url", fmt::format("smtp://127.0.0.1:{}", sink_->Port()), "--mail-from", "accounts@ovrin.example"});
  }

  // Owned by the fixture so that a test can take the mail server away while the service runs.
  std::unique_ptr<SMTPSink> sink_;
};

TEST_F(AccountServiceMailTest, CodeArrivesByMailAndSignsIn) {
  // A failed start is recorded by started() without being fatal, so GoogleTest still runs the test
  // body and the null has to be caught here.
  ASSERT_TRUE(service_);
  auto asked = call("POST", "/device/code", codeRequest("Mail@Example.com"));
  ASSERT_EQ(asked.status, 200) << asked << "\n" << service_->Output();
  auto mail = sink_->NextMail(30s);
  ASSERT_TRUE(mail) << service_->Output();
  // The sink keeps the envelope address as it was sent, angle brackets included.
  EXPECT_EQ(mail->from, "<accounts@ovrin.example>");
  EXPECT_THAT(mail->to, ::testing::ElementsAre("<mail@example.com>"));
  EXPECT_THAT(mail->data, HasSubstr("From: <accounts@ovrin.example>\r\nTo: <mail@example.com>\r\n"));
  EXPECT_THAT(mail->data, HasSubstr("Subject: Your Ovrin sign-in code\r\n"));
  EXPECT_THAT(mail->data, HasSubstr("@ovrin.example>\r\n"));  // the Message-ID, in the sender's domain

  const auto at = mail->data.find("code is ");
  ASSERT_NE(at, std::string::npos) << mail->data;
  // The searched text is 8 characters long, so the six digits begin at at + 8.
  const auto code = mail->data.substr(at + 8, 6);
  EXPECT_EQ(call("POST", "/device/verify", verification("mail@example.com", code)).status, 200);
  // Mailed codes are not printed as well.
  EXPECT_THAT(service_->Output(), ::testing::Not(HasSubstr("sign-in code for")));
}

TEST_F(AccountServiceMailTest, UndeliverableCodeIsTheServicesOwnFailure) {
  ASSERT_TRUE(service_);
  // Destroying the sink closes its listening socket, while the service keeps the old URL.
  sink_.reset();  // nothing listens where the mail should go
  auto asked = call("POST", "/device/code", codeRequest("lost@example.com"));
  // The failure shows in the reply to the request itself, so the service tries delivery before it
  // answers.
  EXPECT_EQ(asked.status, 500) << asked;
  EXPECT_EQ(asked.Error(), "internal_error");
  // The client gets a fixed text without any detail about mail.
  EXPECT_EQ(asked.Message(), "internal error");
}

TEST(AccountServiceCommandLine, MistakesExitWithStatusTwoAndTheUsage) {
  auto dir = TempDir::Create("ovrin-account-service-args-");
  ASSERT_TRUE(dir);
  const auto log = dir->Path() / "out.log";
  // In order: no arguments, an option without its value, a listen address that isn't accepted, a
  // mail server without a sender, and an unknown option.
  const std::vector<std::string> mistakes[] = {
      {},
      {"--db"},
      {"--db", "x.sqlite", "--listen", "localhost:8787"},
      {"--db", "x.sqlite", "--smtp-url", "smtp://127.0.0.1:25"},
      {"--db", "x.sqlite", "--frobnicate"},
  };
  for (const auto& args : mistakes) {
    // Otherwise the usage text of the previous run could satisfy the check for this one.
    fs::remove(log);
    auto process = platform::Process::Start(
        {.program = OVRIN_ACCOUNT_SERVICE_EXECUTABLE, .args = args, .env = {}, .logFile = log});
    ASSERT_TRUE(process) << process.error().Message();
    // Waiting for the exit also makes sure that the output is complete before the log is read.
    EXPECT_EQ(process->WaitExit(30s), 2) << fmt::format("{}", fmt::join(args, " "));
    EXPECT_THAT(platform::readFile(log).value_or(""), HasSubstr("Usage:"));
  }
}

}  // namespace
}  // namespace ovrin::test
