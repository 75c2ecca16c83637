#include "api/records.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "base/json_writer.h"

namespace ovrin::api {
namespace {

namespace json = boost::json;
using namespace std::chrono;

const system_clock::time_point kTime = system_clock::time_point(seconds(1700000000)) + nanoseconds(120);

std::string written(const json::object& object) { return writeJSON(object, JSONStyle::Compact).value(); }

TEST(LogEntryJSON, MembersInOrderAndEmptyOnesLeftOut) {
  LogEntryInput full;
  full.ts = kTime;
  full.version = "0.6.0";
  full.actionName = "open";
  full.target = "https://example.test/";
  full.url = "https://example.test/start";
  full.data = "abc1234";
  full.error = {{"kind", "other"}, {"message", "boom"}};
  full.reason = "read it";
  EXPECT_EQ(written(logEntryInputToJSON(full)),
            R"({"ts":"2023-11-14T22:13:20.00000012Z","version":"0.6.0","action_name":"open",)"
            R"("target":"https://example.test/","url":"https://example.test/start","data":"abc1234",)"
            R"("error":{"kind":"other","message":"boom"},"reason":"read it"})");
  EXPECT_EQ(written(logEntryToJSON(full)),
            R"({"ts":"2023-11-14T22:13:20.00000012Z","version":"0.6.0","action_name":"open",)"
            R"("target":"https://example.test/","url":"https://example.test/start","data":"abc1234",)"
            R"("error":{"kind":"other","message":"boom"}})");

  LogEntryInput bare;
  bare.ts = kTime;
  EXPECT_EQ(written(logEntryInputToJSON(bare)), R"({"ts":"2023-11-14T22:13:20.00000012Z","action_name":""})");
}

TEST(LogEntryJSON, ReadsBackWhatItWritesAndIgnoresUnknownMembers) {
  LogEntryInput input;
  input.ts = kTime;
  input.version = "0.6.0";
  input.actionName = "click";
  input.data = "abc1234";
  input.error = {{"kind", "timeout"}};
  input.reason = "submit";
  auto object = logEntryInputToJSON(input);
  object["id"] = 41;
  auto back = logEntryInputFromJSON(object);
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(logEntryInputToJSON(*back), logEntryInputToJSON(input));

  EXPECT_FALSE(logEntryFromJSON(json::parse(R"({"action_name":7})")));
  EXPECT_FALSE(logEntryFromJSON(json::parse(R"({"ts":"yesterday"})")));
  EXPECT_FALSE(logEntryFromJSON(json::parse(R"({"error":"boom"})")));
  EXPECT_FALSE(logEntryFromJSON(json::parse(R"(["open"])")));
}

}  // namespace
}  // namespace ovrin::api
