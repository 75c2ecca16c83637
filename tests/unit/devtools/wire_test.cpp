/*
 * Checks the JSON messages exchanged with the browser. Incoming text is parsed into one message
 * shape for replies, events and errors, which its id and error tell apart; outgoing requests are
 * encoded; and a reply's id can be read from the beginning of a message alone. The recycler that
 * keeps memory blocks for later parses is tested on its own, without a parser.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "devtools/block_recycler.h"
#include "devtools/protocol_error.h"
#include "devtools/wire.h"

namespace ovrin::devtools {
namespace {

namespace json = boost::json;

TEST(WireTest, RepliesEventsAndErrorsAreToldApart) {
  auto reply = parseMessage(R"({"id":7,"sessionId":"S","result":{"value":1}})");
  ASSERT_TRUE(reply) << reply.error().Message();
  EXPECT_EQ(reply->id, 7);
  EXPECT_EQ(reply->sessionID, "S");
  EXPECT_EQ(reply->body, json::parse(R"({"value":1})"));
  EXPECT_FALSE(reply->error);

  auto event = parseMessage(R"({"method":"Page.loadEventFired","params":{"timestamp":1.5},"sessionId":"S"})");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->id, 0);
  EXPECT_EQ(event->method, "Page.loadEventFired");
  EXPECT_EQ(event->body, json::parse(R"({"timestamp":1.5})"));

  auto zeroID = parseMessage(R"({"id":0,"method":"Target.targetCreated","params":{}})");
  ASSERT_TRUE(zeroID);
  EXPECT_EQ(zeroID->method, "Target.targetCreated") << "an id of 0 is an event";

  auto failed = parseMessage(R"({"id":3,"error":{"code":-32000,"message":"No node found","data":"at 1,2"}})");
  ASSERT_TRUE(failed);
  ASSERT_TRUE(failed->error);
  EXPECT_EQ(failed->error->Message(), "{-32000 No node found at 1,2}");
  EXPECT_EQ(*as<ProtocolError>(*failed->error), ProtocolError(-32000, "No node found", "at 1,2"));

  auto withoutData = parseMessage(R"({"id":4,"error":{"code":-32601,"message":"'X.y' wasn't found"}})");
  ASSERT_TRUE(withoutData && withoutData->error);
  // Without data the space that would precede it stays, so the text ends in "found }".
  EXPECT_EQ(withoutData->error->Message(), "{-32601 'X.y' wasn't found }");
  EXPECT_TRUE(hasProtocolMessage(*withoutData->error, "'X.y' wasn't found"));
  // Data counts in the comparison: the same code and message with different data are not equal.
  EXPECT_NE(*as<ProtocolError>(*withoutData->error), ProtocolError(-32601, "'X.y' wasn't found", "x"));

  EXPECT_FALSE(parseMessage("not json"));
  // Valid JSON is not enough: a message has to be an object.
  EXPECT_FALSE(parseMessage("[1]"));
}

// A code that no integer holds (found by fuzzing: the conversion was undefined).
TEST(WireTest, AnErrorCodePastTheIntegersCountsAsNone) {
  // The first two are valid doubles too large for a 64-bit integer, whose limit is about 9.22e18;
  // 1e400 is past the range of a double as well. The message still parses and keeps its error,
  // only with code 0.
  for (std::string_view code : {"-3.27778e+107", "9.3e18", "1e400"}) {
    auto failed = parseMessage(R"({"id":3,"error":{"code":)" + std::string(code) + R"(,"message":"m"}})");
    ASSERT_TRUE(failed && failed->error) << code;
    EXPECT_EQ(as<ProtocolError>(*failed->error)->code, 0) << code;
  }
  // A code written as a fraction still counts when its value is whole.
  auto fractional = parseMessage(R"({"id":3,"error":{"code":-32000.0,"message":"m"}})");
  ASSERT_TRUE(fractional && fractional->error);
  EXPECT_EQ(as<ProtocolError>(*fractional->error)->code, -32000);
}

TEST(WireTest, DeepRepliesParse) {
  // DOM.describeNode with depth -1 nests far past Boost.JSON's default of 32.
  std::string deep = R"({"id":1,"result":)";
  // Each round opens an object and an array, so 400 rounds nest 800 levels inside the reply. The
  // second loop must close exactly as many, before the last brace ends the reply itself.
  for (int i = 0; i < 400; ++i) deep += R"({"children":[)";
  deep += "{}";
  for (int i = 0; i < 400; ++i) deep += "]}";
  deep += "}";
  auto parsed = parseMessage(deep);
  ASSERT_TRUE(parsed) << parsed.error().Message();
  EXPECT_TRUE(parsed->body.is_object());
}

TEST(WireTest, PoolBlocksAreKeptForTheNextParseWhateverSizeTheyComeBackWith) {
  BlockRecycler recycler(1 << 20);
  void* first = recycler.allocate(1000, 16);
  recycler.deallocate(first, 968, 16);  // Boost.JSON's pool leaves out its own header
  // The same block serves 1000 bytes again although it came back as 968, so its real size must not
  // be taken from the size given on return.
  EXPECT_EQ(recycler.allocate(1000, 16), first);
  void* otherSize = recycler.allocate(2000, 16);
  // The first block is in use again at this point, so it must not be handed out twice.
  EXPECT_NE(otherSize, first);

  BlockRecycler keepsNothing(0);
  void* block = keepsNothing.allocate(64, 8);
  keepsNothing.deallocate(block, 64, 8);  // past the limit: freed at once
  // The first block was handed out a second time above, so it is returned a second time here.
  recycler.deallocate(first, 1000, 16);
  recycler.deallocate(otherSize, 2000, 16);
}

// Only the browser's own framing at the very start names a reply; an id-like
// text further in (page content) never does.
TEST(WireTest, AReplyIsKnownByItsHeadAlone) {
  struct Case {
    std::string_view head;
    std::optional<std::int64_t> id;
  };
  // An id counts only when the head opens with it, with no space before the brace, when it is
  // above zero, and when something follows the digits. After a bare 12 the next byte might be
  // another digit, and the reply would be credited to the wrong request.
  for (const auto& c : std::vector<Case>{
           {R"({"id":42,"result":{"result":{"type":"string","value":"xxx)", 42},
           {R"({"id":7})", 7},
           {R"({"method":"Page.loadEventFired","params":{"id":3,)", std::nullopt},
           {R"({"result":{"id":5,)", std::nullopt},
           {R"({"id":0,"result":)", std::nullopt},
           {R"({"id":-3,"result":)", std::nullopt},
           {R"({"id":12)", std::nullopt},  // cut inside the number
           {R"( {"id":1,)", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(replyIDFromHead(c.head), c.id) << c.head;
  }
}

TEST(WireTest, RequestsLeaveOutEmptySessionAndParams) {
  // Both sides are compared as parsed JSON, so member order and spacing do not matter.
  EXPECT_EQ(json::parse(encodeRequest(1, "", "Browser.getVersion", {})),
            json::parse(R"({"id":1,"method":"Browser.getVersion"})"));
  // The quotes inside the expression must be escaped when encoded and come back unchanged when
  // parsed.
  EXPECT_EQ(json::parse(encodeRequest(9, "S1", "Runtime.evaluate", {{"expression", "1 \"+\" 1"}})),
            json::parse(R"({"id":9,"sessionId":"S1","method":"Runtime.evaluate","params":{"expression":"1 \"+\" 1"}})"));
}

}  // namespace
}  // namespace ovrin::devtools
