/*
 * Runs scripts in a browser page and checks what comes back: a JSON value, a typed error with its
 * message, or a fresh attempt after the document was replaced. The first two tests evaluate in a
 * page that stays put. The last two change the document between evaluations and wait for its load
 * event, so the next evaluation meets handles that died with the old one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <boost/json/parse.hpp>

#include "browser/browser_fixture.h"
#include "browser/recording_transport.h"
#include "devtools/element.h"
#include "devtools/errors.h"
#include "devtools/json_fields.h"
#include "devtools/page_navigation.h"

namespace ovrin::test {
namespace {

namespace json = boost::json;
using devtools::valueArg;
using ::testing::HasSubstr;

using EvaluateTest = DevtoolsTest;

TEST_F(EvaluateTest, ValuesComeBackAsTheScriptMadeThem) {
  auto page = open("/devtools/blank.html");
  struct Case {
    std::string script;
    json::array args;
    std::string expected;  // JSON
  };
  // The row with stray semicolons and blanks around the function must still evaluate to its value.
  // A promise is expected as what it resolves to, and undefined as null, since JSON has no
  // undefined.
  const std::vector<Case> cases = {
      {"() => 1 + 1", {}, "2"},
      {" ;\n() => 'text';; \t", {}, R"("text")"},
      {"() => ({ b: [1, null], a: true })", {}, R"({"b":[1,null],"a":true})"},
      {"(a, b) => a + b", {valueArg(40), valueArg(2)}, "42"},
      {"function() { return this === window; }", {}, "true"},
      {"() => new Promise(resolve => setTimeout(() => resolve('later'), 10))", {}, R"("later")"},
      {"() => document.getElementById('text').textContent", {}, R"("Nothing to see")"},
      {"() => undefined", {}, "null"},
  };
  for (const auto& c : cases) {
    auto value = page.Eval(c.script, c.args);
    ASSERT_TRUE(value) << c.script << ": " << value.error().Message();
    // Compares parsed values, not text, so the order of an object's keys makes no difference.
    EXPECT_EQ(*value, json::parse(c.expected)) << c.script;
  }
}

TEST_F(EvaluateTest, ThrownErrorsBecomeEvalErrors) {
  auto page = open("/devtools/blank.html");
  auto thrown = page.Eval("() => { throw new Error('boom'); }");
  ASSERT_FALSE(thrown);
  const auto* error = as<devtools::EvalError>(thrown.error());
  ASSERT_NE(error, nullptr) << thrown.error().Message();
  // Only the start is compared, because the description of a thrown Error goes on with its stack
  // trace.
  EXPECT_THAT(thrown.error().Message(), ::testing::StartsWith("eval js error: Error: boom"));
  EXPECT_TRUE(error->exceptionDetails.contains("exception"));

  auto plain = page.Eval("() => { throw 'plain'; }");
  ASSERT_FALSE(plain);
  // A thrown string has no stack, so the whole message can be compared, the two spaces after the
  // colon included.
  EXPECT_EQ(plain.error().Message(), "eval js error:  plain");
}

TEST_F(EvaluateTest, EvaluationAfterThePageNavigatedItselfRetriesInTheNewDocument) {
  auto recorder = std::make_unique<RecordingTransport>(dial());
  // The transport is moved into the client below; this raw pointer is kept to read the sent
  // messages and is good only while the transport lives.
  auto* recording = recorder.get();
  auto client = connect(std::move(recorder));
  ASSERT_TRUE(client);
  auto created = client->CreatePage(ctx(), url("/devtools/blank.html"));
  ASSERT_TRUE(created) << created.error().Message();
  auto page = created->WithContext(ctx());
  ASSERT_TRUE(page.Navigation().WaitLoad());

  // The page leaves on its own, so the client's cached window belongs to a
  // destroyed context when the next evaluation starts.
  auto load = page.Navigation().WaitNavigation("load");
  // The wait above is set up before the script leaves the page, so a fast load cannot finish
  // unnoticed.
  ASSERT_TRUE(page.Eval("() => { location.href = '/hello.html'; }"));
  ASSERT_TRUE(load.Wait());

  auto value = page.Eval("() => document.title");
  ASSERT_TRUE(value) << value.error().Message();
  EXPECT_EQ(*value, "Hello");
  // Matches the serialized text of the lookup. One match would mean the second document never got
  // its own window, three or more that the lookup was repeated within a document.
  auto windowLookups = std::ranges::count_if(recording->Sent(), [](const std::string& message) {
    return message.find(R"("expression":"window")") != std::string::npos;
  });
  EXPECT_EQ(windowLookups, 2) << "one for each document";
}

TEST_F(EvaluateTest, ReceiverGoneWithItsDocumentIsObjectNotFound) {
  auto page = open("/devtools/blank.html");
  auto text = page.Evaluate({.script = "() => document.getElementById('text')"});
  ASSERT_TRUE(text) << text.error().Message();
  // The script returns a DOM node, so the reply carries a handle to it, not a JSON copy.
  auto objectID = devtools::stringField(*text, "objectId");

  auto load = page.Navigation().WaitNavigation("load");
  auto navigation = page.Navigation().NavigateWithResult(url("/hello.html"));
  ASSERT_TRUE(navigation && load.Wait(navigation->loaderID));

  // A plain function, not an arrow: only that takes its this from the receiver passed along.
  auto stale = page.Evaluate({.script = "function() { return this.id; }", .thisObjectID = objectID});
  ASSERT_FALSE(stale);
  const auto* error = as<devtools::ObjectNotFoundError>(stale.error());
  ASSERT_NE(error, nullptr) << stale.error().Message();
  EXPECT_EQ(error->objectID, objectID);
  EXPECT_EQ(stale.error().Message(), "cannot find object: {\"objectId\":\"" + objectID + "\"}");
}

}  // namespace
}  // namespace ovrin::test
