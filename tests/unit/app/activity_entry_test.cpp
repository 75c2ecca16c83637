#include "app/activity_entry.h"

#include <gtest/gtest.h>

#include "base/json_writer.h"

namespace ovrin::app {
namespace {

using namespace std::chrono;

TEST(ActivityEntry, CarriesTheAuditEntryWithItsErrorAndTheVersion) {
  logger::Entry entry{.time = system_clock::time_point(seconds(1700000000)),
                      .action = "click",
                      .target = "e12",
                      .url = "https://example.test/",
                      .data = "abc1234",
                      .reason = "submit the form",
                      .error = Error("element is obscured")};
  auto input = toActivityEntry(entry, "0.6.0");
  ASSERT_TRUE(input) << input.error().Message();
  EXPECT_EQ(input->ts, *entry.time);
  EXPECT_EQ(input->version, "0.6.0");
  EXPECT_EQ(input->actionName, "click");
  EXPECT_EQ(input->target, "e12");
  EXPECT_EQ(input->url, "https://example.test/");
  EXPECT_EQ(input->data, "abc1234");
  EXPECT_EQ(input->reason, "submit the form");
  EXPECT_EQ(input->error, (boost::json::object{{"kind", "other"}, {"message", "element is obscured"}}));

  entry.error.reset();
  EXPECT_TRUE(toActivityEntry(entry, "0.6.0").value().error.empty());
}

// The service and the spool's stored rows take these texts as they were when
// the entry went through its own JSON form first.
TEST(ActivityEntry, ReachesTheServiceAsTheSameJSON) {
  const auto time = system_clock::time_point(seconds(1700000000) + nanoseconds(120));
  const std::pair<logger::Entry, std::string> cases[] = {
      {{.time = time, .action = "list"}, R"({"ts":"2023-11-14T22:13:20.00000012Z","version":"0.6.0","action_name":"list"})"},
      {{.time = time,
        .action = "open",
        .target = "https://example.test/?a=<b>",
        .url = "https://example.test/",
        .data = "abc1234",
        .reason = "read it",
        .error = Error("boom")},
       R"({"ts":"2023-11-14T22:13:20.00000012Z","version":"0.6.0","action_name":"open",)"
       R"("target":"https://example.test/?a=\u003cb\u003e","url":"https://example.test/","data":"abc1234",)"
       R"("error":{"kind":"other","message":"boom"},"reason":"read it"})"},
      {{.time = time, .action = "type", .target = "e1\xff", .error = Error("bad \xc3")},
       "{\"ts\":\"2023-11-14T22:13:20.00000012Z\",\"version\":\"0.6.0\",\"action_name\":\"type\","
       "\"target\":\"e1\xef\xbf\xbd\",\"error\":{\"kind\":\"other\",\"message\":\"bad \xef\xbf\xbd\"}}"},
  };
  for (const auto& [entry, want] : cases) {
    auto input = toActivityEntry(entry, "0.6.0");
    ASSERT_TRUE(input) << input.error().Message();
    EXPECT_EQ(writeJSON(api::logEntryInputToJSON(*input), JSONStyle::Compact).value(), want);
  }
  EXPECT_FALSE(toActivityEntry({.action = "list"}, "0.6.0")) << "an entry without its time";
}

TEST(ActivityEntry, CutsTheReasonOnACharacterBoundary) {
  const std::string ascii(600, 'a');
  const std::string straddling = std::string(499, 'a') + "\xc3\xa9" + std::string(10, 'b');  // é at bytes 499-500
  const std::pair<std::string, std::string> cases[] = {
      {ascii, ascii.substr(0, 500)},
      {straddling, std::string(499, 'a')},
      {"short", "short"},
  };
  for (const auto& [reason, want] : cases) {
    logger::Entry entry{.time = system_clock::time_point(seconds(1700000000)), .action = "open", .reason = reason};
    EXPECT_EQ(toActivityEntry(entry, "").value().reason, want);
  }
}

}  // namespace
}  // namespace ovrin::app
