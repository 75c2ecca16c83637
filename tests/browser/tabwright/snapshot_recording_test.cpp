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
    ASSERT_TRUE(info) << info.error().Message();
    auto reply = tab->CDP(ctx(), "Accessibility.getFullAXTree", "");
    ASSERT_TRUE(reply) << reply.error().Message();
    boost::json::object recorded{
        {"url", info->url}, {"title", info->title}, {"nodes", boost::json::parse(*reply).at("nodes")}};
    auto text = writeJSON(recorded, JSONStyle::Indented);
    ASSERT_TRUE(text);
    std::ofstream(fixturesDir() / "snapshot" / (std::string(page) + ".tree.json")) << *text << "\n";
  }
}

}  // namespace
}  // namespace ovrin::test
