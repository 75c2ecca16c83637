// Snapshots of accessibility trees recorded from Chromium on the fixture
// pages under tests/fixtures/snapshot (see snapshot_recording_test.cpp).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <boost/json/parse.hpp>

#include "unit/snapshot/ax_test_tree.h"
#include "tabwright/snapshot/roles.h"

namespace ovrin::snapshot {
namespace {

namespace json = boost::json;

// Builds a snapshot from a recorded JSON file holding the page's url, title and nodes, always as
// document "D1" so that ids agree between calls. The fixture directory comes from the
// OVRIN_FIXTURES_DIR macro. A file that can't be opened reads as empty text, which json::parse
// rejects with an exception, ending the test.
PageSnapshot recorded(const std::string& page, SnapshotMode mode) {
  std::ifstream in(std::string(OVRIN_FIXTURES_DIR) + "/snapshot/" + page + ".tree.json");
  std::stringstream text;
  text << in.rdbuf();
  auto tree = json::parse(text.str());
  auto snapshot = newPageSnapshot(std::string(tree.at("url").as_string()), std::string(tree.at("title").as_string()),
                                  "D1", tree.at("nodes").as_array(), mode);
  EXPECT_TRUE(snapshot) << snapshot.error().Message();
  return std::move(snapshot).value();
}

// Pins the whole text of the page, so a change in wording, order or indentation fails here. List
// items and the row are labelled by their texts joined with " | ", a long url is shortened, and
// the collapsed combobox shows its value but no options.
TEST(RecordedSnapshot, ShopPageInTheDefaultMode) {
  auto snapshot = recorded("shop", SnapshotDefault);
  EXPECT_EQ(test::withoutIDs(snapshot.Filtered({})),
            "banner\n"
            "  navigation \"Main\"\n"
            "    link \"Home\" url=\"/snapshot/shop.html\"\n"
            "    link \"Deals\" url=\"/snapshot/shop.html\"\n"
            "    link \"Docs\" url=\"https://docs.example.test/a/very/long...\"\n"
            "main\n"
            "  heading[1] \"Snapshot shop\"\n"
            "  region \"Products\"\n"
            "    heading[2] \"Products\"\n"
            "    list\n"
            "      listitem \"Shoes | 49 EUR\"\n"
            "        button \"Add to cart\"\n"
            "      listitem \"Socks | 5 EUR\"\n"
            "        button \"Add to cart\"\n"
            "  form \"Checkout\"\n"
            "    label \"Email\"\n"
            "    textbox \"Email\" required\n"
            "    checkbox \"Remember me\" checked\n"
            "    combobox \"Country\" value=\"United States\" haspopup=menu collapsed\n"
            "    slider \"Volume\" value=\"500000\" min=0 max=1e+06\n"
            "    button \"Pay\" disabled\n"
            "    button \"More\" haspopup=menu collapsed\n"
            "  table\n"
            "    row \"Name | Role\"\n"
            "  status \"3 items in cart\"\n");
}

// Inside a collapsed control, whose options stay hidden.
bool insideCollapsed(const PageSnapshot& snapshot, NodeIndex node) {
  // Starts at the parent, so a collapsed control does not count as inside itself and is still
  // expected in the text. An ancestor without the "expanded" property is passed over, and the walk
  // ends above the root.
  for (NodeIndex at = snapshot.tree.parents[node]; at != kNoNode; at = snapshot.tree.parents[at]) {
    auto expanded = nodePropertyValue(snapshot.tree.nodes[at], "expanded");
    if (expanded && *expanded != "true") return true;
  }
  return false;
}

// Every interactive element of the page is on a line of its own, with the
// same id in every mode.
TEST(RecordedSnapshot, EveryInteractiveElementShowsWithOneIDInEveryMode) {
  auto full = recorded("shop", SnapshotFull);
  for (auto mode : {SnapshotDefault, SnapshotInteractive, SnapshotFull}) {
    auto snapshot = recorded("shop", mode);
    auto text = snapshot.Filtered({});
    // Compares ids index by index for all nodes, including those this mode leaves out of its text.
    // The full snapshot serves as the reference.
    EXPECT_EQ(snapshot.ids, full.ids);
    for (NodeIndex i = 0; i < snapshot.tree.nodes.size(); ++i) {
      const auto& node = snapshot.tree.nodes[i];
      if (node.ignored || !isInteractiveRole(node.role) || insideCollapsed(snapshot, i)) continue;
      // Stops the test here, because an empty id would turn the search below into one for "[] "
      // and the role.
      ASSERT_FALSE(snapshot.ids[i].empty()) << node.role << " " << node.name;
      // Searching for the id together with the role shows that the id stands on its own element's
      // line.
      EXPECT_NE(text.find("[" + snapshot.ids[i] + "] " + node.role), std::string::npos)
          << node.role << " " << node.name << " in mode " << mode << ":\n"
          << text;
    }
  }
}

TEST(RecordedSnapshot, InteractiveModeLeavesContentOutAndFullModeShowsIt) {
  auto interactive = recorded("shop", SnapshotInteractive).Filtered({});
  EXPECT_EQ(interactive.find("heading"), std::string::npos) << interactive;
  EXPECT_EQ(interactive.find("status"), std::string::npos) << interactive;
  EXPECT_NE(interactive.find("] listitem\n"), std::string::npos) << interactive;  // not named from its text
  auto full = recorded("shop", SnapshotFull).Filtered({});
  // The leading "] " ties each text to the start of an element, right after its id, and the
  // newline shows that nothing follows it. None of these lines appears in the default text pinned
  // above.
  for (const char* line : {"] paragraph \"Everything you need, shipped fast.\"\n", "] row \"Jane Doe | Admin\"\n",
                           "] article \"About us | We sell things.\"\n", "] text \"\u2022\"\n"}) {
    EXPECT_NE(full.find(line), std::string::npos) << line << " in:\n" << full;
  }
}

// The heading prints in the default mode, while the interactive mode leaves nothing, not even an
// empty line. The shop page at the end is the counter-check that HasInteractive can also be true.
TEST(RecordedSnapshot, StaticPageHasNothingToActOn) {
  auto snapshot = recorded("static", SnapshotDefault);
  EXPECT_FALSE(snapshot.HasInteractive());
  EXPECT_EQ(test::withoutIDs(snapshot.Filtered({})), "heading[1] \"Only text\"\n");
  EXPECT_EQ(recorded("static", SnapshotInteractive).Filtered({}), "");
  EXPECT_TRUE(recorded("shop", SnapshotDefault).HasInteractive());
}

}  // namespace
}  // namespace ovrin::snapshot
