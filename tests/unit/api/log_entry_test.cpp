/*
 * Checks the step that turns an audit entry into the record sent to the account service. The first
 * test follows the fields across, including an error that becomes a JSON object; the second pins
 * down how a long reason is cut.
 */
#include "api/log_entry.h"

#include <gtest/gtest.h>

namespace ovrin::api {
namespace {

using namespace std::chrono;

TEST(ToAPIEntry, CarriesTheAuditEntryWithItsErrorAndTheVersion) {
  logger::Entry entry{.Time = system_clock::time_point(seconds(1700000000)),
                      .Action = "click",
                      .Target = "e12",
                      .URL = "https://example.test/",
                      .Data = "abc1234",
                      .Reason = "submit the form",
                      .Error = Error("element is obscured")};
  auto input = toAPIEntry(entry, "0.6.0");
  ASSERT_TRUE(input) << input.error().message();
  EXPECT_EQ(input->ts, *entry.Time);
  EXPECT_EQ(input->version, "0.6.0");
  EXPECT_EQ(input->action_name, "click");
  EXPECT_EQ(input->target, "e12");
  EXPECT_EQ(input->url, "https://example.test/");
  EXPECT_EQ(input->data, "abc1234");
  EXPECT_EQ(input->reason, "submit the form");
  EXPECT_EQ(input->error, (boost::json::object{{"kind", "other"}, {"message", "element is obscured"}}));

  // Without an error the object stays empty, which the JSON writer then leaves out.
  entry.Error.reset();
  EXPECT_TRUE(toAPIEntry(entry, "0.6.0").value().error.empty());
}

TEST(ToAPIEntry, CutsTheReasonOnACharacterBoundary) {
  const std::string ascii(600, 'a');
  // The limit is 500 bytes, not characters. Here it falls between the two bytes of the é, so the
  // cut steps back to 499 rather than leave half a UTF-8 sequence.
  const std::string straddling = std::string(499, 'a') + "\xc3\xa9" + std::string(10, 'b');  // é at bytes 499-500
  const std::pair<std::string, std::string> cases[] = {
      {ascii, ascii.substr(0, 500)},
      {straddling, std::string(499, 'a')},
      {"short", "short"},
  };
  for (const auto& [reason, want] : cases) {
    logger::Entry entry{.Time = system_clock::time_point(seconds(1700000000)), .Action = "open", .Reason = reason};
    EXPECT_EQ(toAPIEntry(entry, "").value().reason, want);
  }
}

}  // namespace
}  // namespace ovrin::api
