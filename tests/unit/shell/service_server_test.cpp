/*
 * Runs a real ServiceServer on a local port and checks what it answers over HTTP: method calls
 * under /api, the event stream and the files of the built front end. The fixture starts a server
 * with four small methods before a test, and a test that needs other options calls start again,
 * which replaces that server. Most requests go through httpCall; where the exact bytes of the head
 * matter they are written out by hand. The expected page and its file names come from the
 * frontend_assets lookup, not from fixed names, so the tests follow a new build of the front end.
 */
#include "shell/service_server.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/quote.h"
#include "frontend_assets/frontend_assets.h"
#include "support/http_client.h"
#include "support/raw_client.h"

namespace ovrin::shell {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// A server with a few methods of the shapes the service registers.
class ServiceServerTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  // Assigning to server_ destroys the server that SetUp started, along with its port and secret.
  // The methods belong to the server object, so they have to be added again here. Streams and
  // ports taken before a second call no longer refer to the current server.
  void start(ServiceServerOptions options) {
    auto started = ServiceServer::Start(std::move(options));
    ASSERT_TRUE(started.has_value()) << started.error().Message();
    server_ = std::move(*started);
    server_->AddMethod("Add", [](const Context&, int a, int b) { return a + b; });
    // The Status shape: success carries no value and is answered as null, while the error text
    // reaches the client as the message of a 400.
    server_->AddMethod("ActivateTab", [](const Context&, std::string id) -> Status {
      if (id != "t1") return fail(fmt::format("no tab {}", quote(id)));
      return {};
    });
    server_->AddMethod("Tabs", [](const Context&) -> Result<std::vector<std::string>> {
      return std::vector<std::string>{"t1", "t2"};
    });
    // Takes one argument that is itself an array, so a call wraps it twice: [[1,2,3]] gives 6,
    // while [1,2,3] would be three arguments.
    server_->AddMethod("Sum", [](const Context&, std::vector<int> numbers) {
      int sum = 0;
      for (int n : numbers) sum += n;
      return sum;
    });
  }

  // Reads the secret from the current server_, so the pair must be built after the last call of
  // start; one kept from an earlier server holds that server's secret.
  std::pair<std::string, std::string> bearer() const { return {"Authorization", "Bearer " + server_->Secret()}; }

  // Sends a call with the secret. When no reply arrives at all, the failure is recorded and an
  // empty reply returned, so a table test can go on to its next case.
  test::HTTPReply post(std::string_view method, std::string body) {
    auto reply = test::httpCall(server_->Port(), {"POST", fmt::format("/api/{}", method), {bearer()}, std::move(body)});
    EXPECT_TRUE(reply.has_value()) << reply.error().Message();
    return reply.value_or(test::HTTPReply{});
  }

  // Unlike post, this adds no secret of its own: /api/events asks for it too, so callers pass
  // bearer() among the headers.
  test::StreamingReply subscribe(std::vector<std::pair<std::string, std::string>> headers) {
    auto reply = test::StreamingReply::Open(server_->Port(), {"GET", "/api/events", std::move(headers), ""});
    EXPECT_TRUE(reply.has_value()) << reply.error().Message();
    EXPECT_EQ(reply->Status(), 200);
    return std::move(reply.value());
  }

  std::unique_ptr<ServiceServer> server_;
};

// Expects the JSON object that refused calls carry. A body that is not JSON, or that has no string
// under "message", throws, which GoogleTest reports as a failure of the running test.
std::string messageOf(const test::HTTPReply& reply) {
  auto body = boost::json::parse(reply.body);
  return std::string(body.at("message").as_string());
}

// Returns an empty string when the assets hold no index.html. Callers that compare against it must
// rule that out first, or two empty bodies would count as a match.
std::string indexHTML() {
  auto index = frontend_assets::findAsset("/index.html");
  return index ? std::string(index->bytes) : std::string();
}

// The hashed files the built page loads: every quoted src or href under /assets/.
std::vector<std::string> filesThePageLoads() {
  // Matches from the equals sign on, so src and href are both found, and text that merely mentions
  // /assets/ without an attribute before it is not.
  constexpr std::string_view kReference = "=\"/assets/";
  const auto page = indexHTML();
  std::vector<std::string> paths;
  for (auto at = page.find(kReference); at != std::string::npos; at = page.find(kReference, at + 1)) {
    // Skips the equals sign and the opening quote. In src="/assets/a.js" the match starts at '=',
    // begin lands on the slash two characters later, end on the closing quote, and the path taken
    // is /assets/a.js.
    auto begin = at + 2;
    auto end = page.find('"', begin);
    // With no closing quote, end is npos and there is no path to cut out; no later reference could
    // be closed either.
    if (end == std::string::npos) break;
    paths.push_back(page.substr(begin, end - begin));
  }
  // In page order, with a file named twice listed twice. The result may be empty, in which case
  // the tests that take .at(0) throw and so fail.
  return paths;
}

TEST_F(ServiceServerTest, CallsAnswerWithTheResultOrAMessageNamingTheFault) {
  struct Case {
    std::string method;
    std::string body;
    int status;
    std::string answer;  // the whole body when 200, else a part of the message
  };
  // The rows go from good calls, one for each result shape, to a fault raised by the method
  // itself, then an unknown name, a body that does not parse, a body that is no array, a wrong
  // count and a wrong type. Arguments are counted from 1 in the messages, and a bad element inside
  // an array is reported against the whole argument: [[1,"x"]] blames argument 1 of Sum.
  const Case cases[] = {
      {"Add", "[2,3]", 200, "5"},
      {"ActivateTab", R"(["t1"])", 200, "null"},
      {"Tabs", "[]", 200, R"(["t1","t2"])"},
      {"Sum", "[[1,2,3]]", 200, "6"},
      {"ActivateTab", R"(["t9"])", 400, R"(no tab "t9")"},
      {"Nope", "[]", 404, R"(unknown method "Nope")"},
      {"Add", "[2,", 400, "arguments of Add: not JSON"},
      {"Add", "", 400, "arguments of Add: not JSON"},
      {"Add", R"({"a":2})", 400, "arguments of Add: not a JSON array"},
      {"Add", "[2]", 400, "Add takes 2 arguments, got 1"},
      {"Tabs", "[1]", 400, "Tabs takes 0 arguments, got 1"},
      {"ActivateTab", "[5]", 400, "argument 1 of ActivateTab: expected a string"},
      {"Add", R"([2,"3"])", 400, "argument 2 of Add: expected an integer"},
      {"Sum", R"([[1,"x"]])", 400, "argument 1 of Sum: expected an array of integers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.body);
    auto reply = post(c.method, c.body);
    EXPECT_EQ(reply.status, c.status);
    // Checked before the status is looked at, because refused calls must stay out of caches just
    // as results do.
    EXPECT_EQ(reply.Header("Cache-Control"), "no-store");
    if (c.status == 200) {
      EXPECT_EQ(reply.body, c.answer);
    } else {
      // Just a part of the message is pinned, so its wording around that part may change without
      // breaking the table.
      EXPECT_THAT(messageOf(reply), HasSubstr(c.answer));
    }
  }
}

TEST_F(ServiceServerTest, OnlyRequestsFromThisServersOriginWithTheSecretGetThrough) {
  const std::string port = std::to_string(server_->Port());
  // As long as a real secret, so this row is refused for its content and not for its length; the
  // rows with a character missing or added cover length.
  const std::string otherSecret(64, 'a');
  // A file that exists, so the 403 expected for it below comes from the Host or Origin and cannot
  // be confused with a 404.
  const std::string asset = filesThePageLoads().at(0);
  struct Case {
    std::string what;
    test::HTTPCall call;
    int status;
  };
  // The rows fix which refusal wins. A foreign Host or Origin gives 403 even with the right
  // secret. A missing secret gives 401 even for a path under /api that does not exist, so 404 and
  // 405 there are seen by callers with the secret alone. The page and its files need no secret,
  // but the Host and Origin rules hold for them too.
  const Case cases[] = {
      {"the secret", {"POST", "/api/Add", {bearer()}, "[1,1]"}, 200},
      {"localhost as host and origin",
       {"POST", "/api/Add", {bearer(), {"Host", "localhost:" + port}, {"Origin", "http://localhost:" + port}}, "[1,1]"},
       200},
      {"no secret", {"POST", "/api/Add", {}, "[1,1]"}, 401},
      {"a wrong secret", {"POST", "/api/Add", {{"Authorization", "Bearer " + otherSecret}}, "[1,1]"}, 401},
      {"the secret cut short", {"POST", "/api/Add", {{"Authorization", "Bearer " + server_->Secret().substr(1)}}, "[1,1]"}, 401},
      {"a prefix of the secret",
       {"POST", "/api/Add", {{"Authorization", "Bearer " + server_->Secret().substr(0, 63)}}, "[1,1]"}, 401},
      {"the secret and a byte more", {"POST", "/api/Add", {{"Authorization", "Bearer " + server_->Secret() + "0"}}, "[1,1]"}, 401},
      {"no secret at all", {"POST", "/api/Add", {{"Authorization", "Bearer "}}, "[1,1]"}, 401},
      {"the secret in the query of a call", {"POST", "/api/Add?token=" + server_->Secret(), {}, "[1,1]"}, 401},
      {"the secret in the query of the events", {"GET", "/api/events?token=" + server_->Secret(), {}, ""}, 401},
      {"no secret for an unknown path under /api", {"GET", "/api/x/y", {}, ""}, 401},
      {"a foreign host", {"POST", "/api/Add", {bearer(), {"Host", "evil.example:" + port}}, "[1,1]"}, 403},
      {"another port", {"POST", "/api/Add", {bearer(), {"Host", "127.0.0.1:1"}}, "[1,1]"}, 403},
      {"a foreign origin", {"POST", "/api/Add", {bearer(), {"Origin", "http://evil.example"}}, "[1,1]"}, 403},
      {"an origin of another scheme", {"POST", "/api/Add", {bearer(), {"Origin", "https://127.0.0.1:" + port}}, "[1,1]"}, 403},
      {"the page", {"GET", "/", {}, ""}, 200},
      {"the page by localhost", {"GET", "/logs", {{"Host", "localhost:" + port}, {"Origin", "http://localhost:" + port}}, ""}, 200},
      {"the page from a foreign host", {"GET", "/", {{"Host", "evil.example"}}, ""}, 403},
      {"the page for a foreign origin", {"GET", "/", {{"Origin", "http://evil.example"}}, ""}, 403},
      {"a file of the page from a foreign host", {"GET", asset, {{"Host", "evil.example:" + port}}, ""}, 403},
      {"a file of the page for a foreign origin", {"GET", asset, {{"Origin", "http://127.0.0.1:1"}}, ""}, 403},
      {"a call by GET", {"GET", "/api/Add", {bearer()}, ""}, 405},
      {"events by POST", {"POST", "/api/events", {bearer()}, "[]"}, 405},
      {"a path deeper under /api", {"POST", "/api/Add/x", {bearer()}, "[1,1]"}, 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = test::httpCall(server_->Port(), c.call, 10s);
    // ASSERT, not EXPECT: reply is dereferenced next, and without a reply there is no status to
    // compare.
    ASSERT_TRUE(reply.has_value()) << reply.error().Message();
    EXPECT_EQ(reply->status, c.status);
  }
}

// What only a hand-written request carries: no Host, blanks after the
// secret (which the parsed header drops), a folded header.
TEST_F(ServiceServerTest, TheHostMustBeGivenAndTheSecretMatchAsSent) {
  // Ends in its own line break because the rows glue header fields together as raw text; a field
  // without one would run into the next.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server_->Port()) + "\r\n";
  const std::string secret = server_->Secret();
  struct Case {
    std::string what;
    std::string fields;
    int status;
  };
  // The scheme name is matched without regard to case, but the secret must be the exact rest of
  // the line: one trailing blank is enough for a 401.
  const Case cases[] = {
      {"the secret", host + "Authorization: Bearer " + secret + "\r\n", 200},
      {"the scheme in capitals", host + "Authorization: BEARER " + secret + "\r\n", 200},
      {"no Host", "Authorization: Bearer " + secret + "\r\n", 403},
      {"a space after the secret", host + "Authorization: Bearer " + secret + " \r\n", 401},
      {"a tab after the secret", host + "Authorization: Bearer " + secret + "\t\r\n", 401},
      {"the secret folded onto a line of its own", host + "Authorization: Bearer\r\n " + secret + "\r\n", 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Content-Length is 5 because the body [1,1] has five characters; a different body needs a
    // different number. Connection: close asks the server to hang up after its answer instead of
    // waiting for another request.
    auto answer = test::rawExchange(
        server_->Port(), "POST /api/Add HTTP/1.1\r\n" + c.fields + "Content-Length: 5\r\nConnection: close\r\n\r\n[1,1]");
    EXPECT_EQ(test::statusOf(answer), c.status) << answer;
  }
  // HTTP/1.0 allows a request without Host, but here it is refused like the others, even for the
  // page, which needs no secret.
  auto old = test::rawExchange(server_->Port(), "GET / HTTP/1.0\r\n\r\n");
  EXPECT_EQ(test::statusOf(old), 403) << old;
  // A refused HEAD is answered with a head alone, as any HEAD.
  auto head = test::rawExchange(server_->Port(), "HEAD / HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(test::statusOf(head), 403) << head;
  // The blank line that ends the head must be the last thing sent. A body after it would be taken
  // by a client for the start of the next answer.
  EXPECT_TRUE(head.ends_with("\r\n\r\n")) << head;
}

// A request is judged on its head: the refusal comes while the body it
// announces has not even begun, so a body that never comes holds nothing.
TEST_F(ServiceServerTest, RefusalsComeOnTheHeadBeforeAnyBody) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server_->Port()) + "\r\n";
  // Holds the blank line that ends the head, so it must come last in a request. The server is
  // promised 1000000 bytes of body and gets none of them.
  const std::string large = "Content-Length: 1000000\r\n\r\n";
  struct Case {
    std::string what;
    std::string head;
    int status;
  };
  // The first two are refused for the secret and the host. The last two are allowed requests
  // except for their body, which a file request may not have whether its length is announced or
  // chunked.
  const Case cases[] = {
      {"a call without the secret", "POST /api/Add HTTP/1.1\r\n" + host + large, 401},
      {"a call naming another host",
       "POST /api/Add HTTP/1.1\r\nHost: evil.example\r\nAuthorization: Bearer " + server_->Secret() + "\r\n" + large, 403},
      {"a file with a body", "GET / HTTP/1.1\r\n" + host + large, 413},
      {"a file with a chunked body", "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", 413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new connection for each case, since the previous one is still in the middle of a request
    // whose body was never sent.
    test::RawClient client(server_->Port());
    ASSERT_TRUE(client.Send(c.head));
    // Reads up to the closing brace of the JSON error instead of to the end of the connection, so
    // the test does not depend on when the server closes it.
    EXPECT_EQ(test::statusOf(client.ReadUntil("}")), c.status);
  }
}

TEST_F(ServiceServerTest, ThePagesRoutesAnswerWithIndexHTMLRevalidatedEachTime) {
  const std::string page = indexHTML();
  // Without this, a build lacking its page would pass whenever the server also answered with an
  // empty body.
  ASSERT_FALSE(page.empty());
  const std::string routes[] = {"/", "/index.html", "/logs", "/settings/agent", "/settings/agent/", "/logs?since=3",
                                "/%2e%2e/%2e%2e/etc/passwd"};  // a route like any other: nothing is opened
  for (const auto& route : routes) {
    SCOPED_TRACE(route);
    auto reply = test::httpCall(server_->Port(), {"GET", route, {}, ""});
    ASSERT_TRUE(reply.has_value()) << reply.error().Message();
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->Header("Content-Type"), "text/html; charset=utf-8");
    // no-cache lets a browser keep the page but makes it ask before using it again. The page names
    // the hashed files, so a stale copy would point at files a newer build no longer has.
    EXPECT_EQ(reply->Header("Cache-Control"), "no-cache");
    EXPECT_EQ(reply->body, page);
  }
}

TEST_F(ServiceServerTest, EveryFileThePageLoadsComesWithItsTypeCachedForGood) {
  const auto paths = filesThePageLoads();
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(paths.empty()) << "index.html names no file under /assets/";
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    auto reply = test::httpCall(server_->Port(), {"GET", path, {}, ""});
    ASSERT_TRUE(reply.has_value()) << reply.error().Message();
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->Header("Content-Type"), std::string(frontend_assets::contentTypeOf(path)));
    // The line above compares with the same contentTypeOf lookup, so it would also hold for a type
    // unknown to it. This line makes sure the extension is really known, which matters because
    // nosniff stops browsers from guessing.
    EXPECT_NE(reply->Header("Content-Type"), "application/octet-stream");
    // 31536000 seconds is 365 days. Such a long life suits these files because a changed file gets
    // a new hashed name, so a cached copy never stands for different content.
    EXPECT_EQ(reply->Header("Cache-Control"), "public, max-age=31536000, immutable");
    auto asset = frontend_assets::findAsset(path);
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(reply->body, asset->bytes);
  }
}

TEST_F(ServiceServerTest, HeadAnswersLikeGetWithoutTheBody) {
  const std::string paths[] = {"/", "/settings/agent", filesThePageLoads().at(0)};
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    auto get = test::httpCall(server_->Port(), {"GET", path, {}, ""});
    auto head = test::httpCall(server_->Port(), {"HEAD", path, {}, ""});
    ASSERT_TRUE(get.has_value() && head.has_value());
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->Header("Content-Type"), get->Header("Content-Type"));
    EXPECT_EQ(head->Header("Cache-Control"), get->Header("Cache-Control"));
    // The length must be the one GET would send, although no body follows; a 0 here would tell
    // clients that the file is empty.
    EXPECT_EQ(head->Header("Content-Length"), std::to_string(get->body.size()));
    EXPECT_EQ(head->body, "");
  }
}

TEST_F(ServiceServerTest, NamesOfNoFileOfTheBuildAreNotFound) {
  // A front-end route answers with the page, so these rows mark where that stops: a missing file
  // must give 404, not HTML that the browser would then try to run as a script.
  const std::string paths[] = {
      "/assets/index-00000000.js",           // a file no build of this version wrote
      "/assets/no-extension",                // under /assets there are only files
      "/robots.txt",
      "/index.html/x.js",
      "/assets/%2e%2e/%2e%2e/etc/passwd",    // paths are looked up, never opened
      "/assets/..%2f..%2fCMakeLists.txt",
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    auto reply = test::httpCall(server_->Port(), {"GET", path, {}, ""});
    ASSERT_TRUE(reply.has_value()) << reply.error().Message();
    EXPECT_EQ(reply->status, 404);
    EXPECT_EQ(reply->Header("X-Content-Type-Options"), "nosniff");
  }
}

TEST_F(ServiceServerTest, TheFrontEndIsOnlyRead) {
  // /missing.js is here to show that the method is judged before the path: even a name that does
  // not exist gives 405, not 404.
  const std::string paths[] = {"/", "/logs", filesThePageLoads().at(0), "/missing.js"};
  for (const auto& method : {"POST", "PUT", "DELETE"}) {
    for (const auto& path : paths) {
      SCOPED_TRACE(fmt::format("{} {}", method, path));
      auto reply = test::httpCall(server_->Port(), {method, path, {}, ""});
      ASSERT_TRUE(reply.has_value()) << reply.error().Message();
      EXPECT_EQ(reply->status, 405);
      // HTTP requires a 405 to name the methods that are allowed, and HEAD is allowed wherever GET
      // is.
      EXPECT_EQ(reply->Header("Allow"), "GET, HEAD");
    }
  }
}

TEST_F(ServiceServerTest, EveryFrontEndAnswerKeepsThePageToItsOwnOrigin) {
  const std::string paths[] = {"/", "/settings/agent", filesThePageLoads().at(0), "/missing.js"};
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    auto reply = test::httpCall(server_->Port(), {"GET", path, {}, ""});
    ASSERT_TRUE(reply.has_value()) << reply.error().Message();
    EXPECT_EQ(reply->Header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(reply->Header("Referrer-Policy"), "no-referrer");
    // A missing header becomes an empty policy, which then fails on each directive below instead
    // of ending the test at once.
    auto policy = reply->Header("Content-Security-Policy").value_or("");
    // The semicolon after 'self' pins the end of the source list: script-src 'self'
    // 'unsafe-inline'; would not match. Whatever the policy does not name falls back to
    // default-src 'none'.
    for (const auto* directive : {"default-src 'none'", "script-src 'self';", "connect-src 'self';",
                                  "img-src 'self' data:;", "frame-ancestors 'none'"}) {
      EXPECT_THAT(policy, HasSubstr(directive));
    }
    EXPECT_THAT(policy, Not(HasSubstr("unsafe-eval")));
  }
}

TEST_F(ServiceServerTest, EveryStreamReceivesEachEventInSSEFraming) {
  // Both streams are open before the first Emit, so both are due the same two events in the same
  // order.
  auto first = subscribe({bearer()});
  auto second = subscribe({bearer()});
  EXPECT_EQ(first.Header("Content-Type"), "text/event-stream");
  EXPECT_EQ(first.Header("Cache-Control"), "no-cache");

  // The line break in the title is the point: JSON writes it as backslash and n, so data stays on
  // one line. A raw one would end the field in the SSE format.
  ASSERT_TRUE(server_->Emit("TabsChanged", boost::json::object{{"id", "t1"}, {"title", "a\nb"}}).has_value());
  ASSERT_TRUE(server_->Emit("Ping", nullptr).has_value());
  for (auto* stream : {&first, &second}) {
    // The value arrives wrapped in an array, and a null value as [null]. The blank line that ends
    // an event is the delimiter, so each read takes exactly one event.
    EXPECT_EQ(stream->ReadUntil("\n\n").value_or(""), "event: TabsChanged\ndata: [{\"id\":\"t1\",\"title\":\"a\\nb\"}]\n\n");
    EXPECT_EQ(stream->ReadUntil("\n\n").value_or(""), "event: Ping\ndata: [null]\n\n");
  }
}

TEST_F(ServiceServerTest, EventsThatCannotBeFramedAreRefused) {
  // A line break in the name would end the event line and let the rest pass as a data line, so
  // Emit must return an error instead of sending it.
  EXPECT_FALSE(server_->Emit("Tabs\ndata: forged", nullptr).has_value());
}

TEST_F(ServiceServerTest, AnIdleStreamGetsKeepAliveComments) {
  // Replaces the server from SetUp with one whose keep-alive interval is short enough to wait for.
  // A line starting with a colon is a comment in SSE, which clients ignore.
  start({.events = {.keepAlive = 50ms}});
  auto stream = subscribe({bearer()});
  EXPECT_EQ(stream.ReadUntil("\n\n").value_or(""), ": keep-alive\n\n");
}

TEST_F(ServiceServerTest, AStalledSubscriberNeitherBlocksEmitNorOthersAndIsDropped) {
  // Far more than the socket buffers and the queue hold between them.
  constexpr int kEvents = 160;
  const std::string payload(256 * 1024, 'x');
  // No keep-alive comments: a stream that is never dropped must not look alive.
  start({.events = {.queueLimit = 4, .keepAlive = std::chrono::hours(1)}});
  // Nothing is read from this stream until all events are sent, so its data piles up on the
  // server's side.
  auto stalled = subscribe({bearer()});
  auto reader = subscribe({bearer()});

  // The reader takes each event before the next is emitted, so its own queue does not fill up and
  // it must receive all 160. If Emit waited for the stalled stream, this loop would not finish.
  for (int i = 0; i < kEvents; ++i) {
    ASSERT_TRUE(server_->Emit("Big", boost::json::value(payload)).has_value());
    auto event = reader.ReadUntil("\n\n");
    ASSERT_TRUE(event.has_value()) << "event " << i << ": " << event.error().Message();
  }

  // Returns what was already on its way and then the end of the stream. That end comes from the
  // server dropping the subscriber, since nothing here stops the server.
  auto rest = stalled.ReadToEnd();
  ASSERT_TRUE(rest.has_value()) << rest.error().Message();
  int received = 0;
  for (auto at = rest->find("event: Big"); at != std::string::npos; at = rest->find("event: Big", at + 1)) ++received;
  // Fewer than 160 shows that the stream was cut off, not merely served late.
  EXPECT_LT(received, kEvents);
}

TEST_F(ServiceServerTest, ShutdownEndsOpenStreams) {
  auto stream = subscribe({bearer()});
  // An event stream has no end of its own, so Shutdown has to end it; merely waiting for it would
  // run into the 30 second limit and return an error.
  auto stopped = server_->Shutdown(withTimeout(Context::Background(), 30s).ctx);
  EXPECT_TRUE(stopped.has_value()) << stopped.error().Message();
  ASSERT_TRUE(stream.ReadToEnd().has_value());
  EXPECT_TRUE(stream.Complete());
}

TEST(ServiceServer, TakesTheCallersSecretOfTheRightForm) {
  const std::string secret(64, 'c');
  // Uses no fixture, since the secret must be given at the start and no methods are needed. The
  // port is still picked by the server, so the expected URL is built from Port().
  auto server = ServiceServer::Start({.secret = secret});
  ASSERT_TRUE(server.has_value()) << server.error().Message();
  EXPECT_EQ((*server)->Secret(), secret);
  EXPECT_EQ((*server)->BaseURL(), fmt::format("http://127.0.0.1:{}", (*server)->Port()));

  // A secret of the wrong form fails the start; the server does not fall back to one it makes
  // itself.
  EXPECT_FALSE(ServiceServer::Start({.secret = "short"}).has_value());
}

}  // namespace
}  // namespace ovrin::shell
