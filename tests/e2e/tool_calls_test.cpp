#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "devtools/base64.h"
#include "base/text.h"
#include "devtools/jpeg.h"
#include "e2e/program_world.h"
#include "support/fenced_answer.h"
#include "support/wait.h"

// Tool calls through the real program to a connected Chromium, as an agent
// makes them over HTTP.
namespace ovrin::test {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using ::testing::EndsWith;

std::string field(const json::value& record, std::string_view key) {
  const auto* found = record.as_object().if_contains(key);
  return found != nullptr && found->is_string() ? std::string(found->get_string()) : "";
}

// A URL as a query's value.
std::string escaped(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// The answer's text, read as JSON with its fenced page texts as strings.
json::object answerOf(const json::object& result) {
  EXPECT_FALSE(result.contains("isError") && result.at("isError") == true) << json::serialize(result);
  auto parsed = parseFencedAnswer(result.at("content").at(0).at("text").as_string());
  EXPECT_TRUE(parsed) << parsed.error().Message();
  return parsed.value_or(json::object{});
}

// Each action's error in a group's answer, "" for success.
std::vector<std::string> slotErrors(const json::value& group) {
  std::vector<std::string> errors;
  for (const auto& slot : group.at("results").as_array()) errors.push_back(field(slot, "error"));
  return errors;
}

// Waits until the program has read the settings file's timeout.
bool timeoutInForce(const OvrinProcess& program, std::chrono::seconds timeout) {
  const auto nanoseconds = std::chrono::nanoseconds(timeout).count();
  return waitUntil([&] { return json::parse(call(program, "GetConfig").body).at("Timeout") == nanoseconds; }, 30s);
}

// A page of one colour with its name as title and heading; a screenshot of
// it shows the colour at its centre.
void serveColour(FixtureServer& pages, std::string_view name, std::string_view rgb) {
  const auto html = fmt::format(
      "<!doctype html><html><head><title>{0}</title></head>"
      "<body style=\"margin:0;height:100vh;background:rgb({1})\"><h1>{0}</h1></body></html>",
      name, rgb);
  pages.AddRoute("/" + std::string(name), [html](const HTTPRequest&) {
    return HTTPResponse{.contentType = "text/html", .body = html};
  });
}

// The colour at the centre of a base64 JPEG: the name of the channel that
// stands out, or what was wrong with the image.
std::string centreColour(std::string_view base64) {
  auto jpeg = devtools::base64Decode(base64);
  if (!jpeg) return "not base64: " + jpeg.error().Message();
  auto image = devtools::decodeJPEG(*jpeg);
  if (!image) return "not a JPEG: " + image.error().Message();
  const auto at = (static_cast<std::size_t>(image->height / 2) * image->width + image->width / 2) * 3;
  const int r = image->pixels[at], g = image->pixels[at + 1], b = image->pixels[at + 2];
  if (r > 200 && g < 60 && b < 60) return "red";
  if (g > 200 && r < 60 && b < 60) return "green";
  if (b > 200 && r < 60 && g < 60) return "blue";
  return fmt::format("rgb({},{},{})", r, g, b);
}

TEST_F(ProgramWithBrowser, ACallDrivesTheBrowserAndReturnsItsImagesInTheOrderOfGroupsAndActions) {
  serveColour(*pages_, "red", "255,0,0");
  serveColour(*pages_, "green", "0,255,0");
  serveColour(*pages_, "blue", "0,0,255");
  // One group at a time, so each tab is in front when it is captured; which
  // group runs first is not ordered, the answer's order is.
  ASSERT_TRUE(prepareHome(home_, *chromium_, "max_workers: 1\n"));
  auto program = signedInProgram(home_, *accounts_);
  ASSERT_EQ(call(program, "Connect").status, 200);

  const auto result = toolResult(program, fmt::format(R"({{"tabs":[
      {{"tab":"new","output":"markdown","actions":[
        {{"action":"open","url":"{0}","reason":"r"}},{{"action":"screenshot","reason":"r"}},
        {{"action":"eval","js":"document.title","reason":"r"}},
        {{"action":"open","url":"{1}","reason":"r"}},{{"action":"screenshot","reason":"r"}}]}},
      {{"tab":"new","output":"none","actions":[
        {{"action":"open","url":"{2}","reason":"r"}},{{"action":"screenshot","reason":"r"}}]}}],
      "browser":[{{"action":"list","reason":"r"}}]}})",
                                                       pages_->URL("/red"), pages_->URL("/green"), pages_->URL("/blue")));
  const auto& content = result.at("content").as_array();
  ASSERT_EQ(content.size(), 4u) << json::serialize(result);
  std::vector<std::string> images;
  for (std::size_t i = 1; i < content.size(); ++i) {
    EXPECT_EQ(content[i].at("type"), "image");
    EXPECT_EQ(content[i].at("mimeType"), "image/jpeg");
    images.push_back(centreColour(content[i].at("data").as_string()));
  }
  EXPECT_EQ(images, (std::vector<std::string>{"red", "green", "blue"}));

  const auto answer = answerOf(result);
  const auto& groups = answer.at("tabs").as_array();
  ASSERT_EQ(groups.size(), 2u);
  const auto& first = groups[0];
  EXPECT_EQ(slotErrors(first), std::vector<std::string>(5, ""));
  EXPECT_EQ(field(first.at("results").at(1), "target"), "inline");
  EXPECT_EQ(field(first.at("results").at(2), "result"), "red");
  // Title, address and output are the page's at the group's end.
  EXPECT_EQ(field(first, "title"), "green");
  EXPECT_EQ(field(first, "url"), pages_->URL("/green"));
  EXPECT_NE(field(first, "output").find("# green"), std::string::npos) << field(first, "output");
  const auto& second = groups[1];
  EXPECT_EQ(slotErrors(second), std::vector<std::string>(2, ""));
  EXPECT_FALSE(second.as_object().contains("title"));
  EXPECT_FALSE(second.as_object().contains("output"));

  // The roster, taken after both groups, lists both new tabs.
  std::vector<std::string> listed;
  for (const auto& entry : answer.at("browser").at(0).at("tabs").as_array()) listed.push_back(field(entry, "tab"));
  for (const auto& group : groups) {
    EXPECT_EQ(field(group, "tab").size(), 7u);
    EXPECT_NE(std::ranges::find(listed, field(group, "tab")), listed.end()) << field(group, "tab");
  }
  EXPECT_EQ(program.Terminate(20s), 0);
}

// A step that hangs costs its own slot the step timeout and no more; the
// timeout is read from the settings file at each call.
TEST_F(ProgramWithBrowser, AHungStepFailsInItsSlotAtTheTimeoutOfTheSettingsAndTheGroupGoesOn) {
  ASSERT_TRUE(prepareHome(home_, *chromium_, "timeout: 60s\n"));
  auto program = signedInProgram(home_, *accounts_);
  ASSERT_EQ(call(program, "Connect").status, 200);
  const auto page = pages_->URL("/tabwright/page.html");
  const auto opened = answerOf(toolResult(
      program, fmt::format(R"({{"tabs":[{{"tab":"new","output":"none","actions":[{{"action":"open","url":"{}","reason":"r"}}]}}]}})",
                           page)));
  const auto tab = field(opened.at("tabs").at(0), "tab");
  ASSERT_EQ(tab.size(), 7u) << json::serialize(opened);

  ASSERT_TRUE(prepareHome(home_, *chromium_, "timeout: 5s\n"));
  ASSERT_TRUE(timeoutInForce(program, 5s));
  // A promise that never settles, then a wait longer than a step may take,
  // then a step that needs no time.
  const auto group = answerOf(toolResult(program, fmt::format(R"JSON({{"tabs":[{{"tab":"{}","output":"none","actions":[
      {{"action":"eval","js":"new Promise(() => {{}})","reason":"hang"}},
      {{"action":"wait","duration":"6s","reason":"outlast the step"}},
      {{"action":"eval","js":"document.title","reason":"still there"}}]}}]}})JSON",
                                                              tab)))
                         .at("tabs")
                         .at(0);
  // The hung evaluation is cut off by the step deadline, whichever layer
  // notices it first.
  const auto errors = slotErrors(group);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_THAT(errors[0], EndsWith("context deadline exceeded"));
  EXPECT_EQ(errors[1], "context deadline exceeded");
  EXPECT_EQ(errors[2], "");
  EXPECT_EQ(field(group.at("results").at(2), "result"), "Fixture page");

  // A longer timeout lets the same wait finish.
  ASSERT_TRUE(prepareHome(home_, *chromium_, "timeout: 60s\n"));
  ASSERT_TRUE(timeoutInForce(program, 60s));
  const auto waited = answerOf(toolResult(program, fmt::format(R"({{"tabs":[{{"tab":"{}","output":"none","actions":[
      {{"action":"wait","duration":"6s","reason":"outlast the old step"}}]}}]}})",
                                                               tab)))
                          .at("tabs")
                          .at(0);
  EXPECT_EQ(slotErrors(waited), std::vector<std::string>{""});
  EXPECT_EQ(field(waited.at("results").at(0), "target"), "6s");
  EXPECT_EQ(program.Terminate(20s), 0);
}

// The front end and the tool endpoint are the program's own: a user's tab on
// the front end is no tab for agents, and neither is opened for one.
TEST_F(ProgramWithBrowser, TheFrontEndAndTheToolEndpointAreNoPagesForAgents) {
  auto program = signedInProgram(home_, *accounts_);
  ASSERT_EQ(call(program, "Connect").status, 200);
  const auto ui = program.UI();
  ASSERT_TRUE(ui && ui->contains("url")) << (ui ? json::serialize(*ui) : ui.error().Message());
  const auto frontEnd = std::string(ui->at("url").as_string());
  auto shown = httpCall(chromium_->Port(), {.method = "PUT", .target = "/json/new?" + escaped(frontEnd), .headers = {}, .body = ""});
  ASSERT_TRUE(shown && shown->status == 200) << (shown ? shown->body : shown.error().Message());
  const auto target = json::parse(shown->body);
  ASSERT_TRUE(target.is_object() && target.as_object().contains("id")) << shown->body;
  const auto frontTab = asciiLower(std::string(target.at("id").as_string()).substr(0, 7));

  const auto answer = answerOf(toolResult(program, fmt::format(R"JSON({{"tabs":[
      {{"tab":"{}","output":"none","actions":[{{"action":"eval","js":"location.hash","reason":"r"}}]}},
      {{"tab":"new","output":"none","actions":[{{"action":"open","url":"{}","reason":"r"}}]}},
      {{"tab":"new","output":"none","actions":[{{"action":"open","url":"{}","reason":"r"}}]}}],
      "browser":[{{"action":"list","reason":"r"}}]}})JSON",
                                                                 frontTab, frontEnd, program.ToolURL())));
  ASSERT_TRUE(answer.contains("tabs") && answer.contains("browser")) << json::serialize(answer);
  const auto& groups = answer.at("tabs").as_array();
  ASSERT_EQ(groups.size(), 3u) << json::serialize(answer);
  EXPECT_EQ(field(groups[0], "error"),
            fmt::format("tab {} shows one of Ovrin's own pages; agents cannot use it", frontTab));
  for (const auto* group : {&groups[1], &groups[2]}) {
    EXPECT_EQ(slotErrors(*group),
              std::vector<std::string>{"that address is one of Ovrin's own pages; agents cannot open it"});
  }
  EXPECT_EQ(slotErrors(groups[0]), std::vector<std::string>{"skipped"});
  // The roster is empty: the front end's tab was the only one.
  EXPECT_FALSE(answer.at("browser").at(0).as_object().contains("tabs")) << json::serialize(answer);
  EXPECT_EQ(program.Terminate(20s), 0);
}

// Requests for pages that each group opens, held so that the groups the
// program lets run at once overlap, and counted.
class Crowd {
 public:
  explicit Crowd(int groups) : groups_(groups) {}

  HTTPResponse Hold() {
    std::unique_lock lock(mu_);
    ++arrived_;
    peak_ = std::max(peak_, ++inFlight_);
    changed_.notify_all();
    // Waits for a partner, so that two may overlap; the last comes alone.
    changed_.wait_for(lock, 60s, [&] { return inFlight_ >= 2 || arrived_ == groups_; });
    // Gives one more, had the program let it run, the time to show up.
    changed_.wait_for(lock, 2s, [&] { return inFlight_ > 2; });
    --inFlight_;
    changed_.notify_all();
    return {.contentType = "text/html", .body = "<!doctype html><title>held</title><p>held</p>"};
  }

  int Peak() const {
    std::lock_guard lock(mu_);
    return peak_;
  }

 private:
  const int groups_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  int arrived_ = 0;
  int inFlight_ = 0;
  int peak_ = 0;
};

TEST_F(ProgramWithBrowser, NoMoreGroupsRunAtOnceThanMaxWorkersAllowsAndAnswersKeepTheirOrder) {
  constexpr int kGroups = 4;
  auto crowd = std::make_shared<Crowd>(kGroups);
  pages_->AddRoute("/held", [crowd](const HTTPRequest&) { return crowd->Hold(); });
  ASSERT_TRUE(prepareHome(home_, *chromium_, "timeout: 90s\nmax_workers: 2\n"));
  auto program = signedInProgram(home_, *accounts_);
  ASSERT_EQ(call(program, "Connect").status, 200);

  std::string groups;
  for (int i = 0; i < kGroups; ++i) {
    groups += fmt::format(R"({}{{"tab":"new","output":"none","actions":[{{"action":"open","url":"{}","reason":"r"}}]}})",
                          i > 0 ? "," : "", pages_->URL(fmt::format("/held?group={}", i)));
  }
  const auto answer = answerOf(toolResult(program, fmt::format(R"({{"tabs":[{}]}})", groups)));
  EXPECT_EQ(crowd->Peak(), 2);
  const auto& answered = answer.at("tabs").as_array();
  ASSERT_EQ(answered.size(), static_cast<std::size_t>(kGroups));
  for (int i = 0; i < kGroups; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(slotErrors(answered[i]), std::vector<std::string>{""});
    EXPECT_EQ(field(answered[i].at("results").at(0), "target"), pages_->URL(fmt::format("/held?group={}", i)));
  }
  EXPECT_EQ(program.Terminate(20s), 0);
}

}  // namespace
}  // namespace ovrin::test
