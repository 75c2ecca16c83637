// Records the accessibility trees that the unit tests read, from the fixture
// pages as this Chromium builds them. Run by hand after changing a page:
//   tabwright_browser_test --gtest_also_run_disabled_tests --gtest_filter='*RecordTrees*'
#include <gtest/gtest.h>

#include <fstream>

#include <boost/json/parse.hpp>

#include "base/json_writer.h"
#include "browser/browser_fixture.h"

namespace ovrin::test {
namespace {

class SnapshotRecording : public TabwrightTest {};

TEST_F(SnapshotRecording, DISABLED_RecordTrees) {
  for (const char* page : {"shop", "static"}) {
    auto tab = open(std::string("/snapshot/") + page + ".html");
    ASSERT_TRUE(tab);
    auto info = tab->Info(ctx());
    ASSERT_TRUE(info) << info.error().message();
    auto reply = tab->CDP(ctx(), "Accessibility.getFullAXTree", "");
    ASSERT_TRUE(reply) << reply.error().message();
    boost::json::object recorded{
        {"url", info->URL}, {"title", info->Title}, {"nodes", boost::json::parse(*reply).at("nodes")}};
    auto text = write_json(recorded, JsonStyle::indented);
    ASSERT_TRUE(text);
    std::ofstream(fixtures_dir() / "snapshot" / (std::string(page) + ".tree.json")) << *text << "\n";
  }
}

}  // namespace
}  // namespace ovrin::test
