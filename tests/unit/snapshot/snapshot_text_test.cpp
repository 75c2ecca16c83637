#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabwright/snapshot/snapshot_text.h"
#include "unit/snapshot/ax_test_tree.h"

namespace ovrin::snapshot {
namespace {

using test::ax;
using test::AX;
using test::render;
using test::withoutIDs;

std::string lines(SnapshotMode mode, const AX& page) { return withoutIDs(render(page, mode)); }

// Wraps the nodes in a main landmark, since text inside a container is treated differently from
// text directly under the page root.
AX mainWith(std::vector<AX> children) { return ax("RootWebArea", "Shop", {ax("main", "", std::move(children))}); }

TEST(SnapshotText, StructureShowsOnlyAroundWhatCanBeActedOn) {
  auto heading = ax("heading", "Welcome").Prop("level", 1);
  auto paragraph = ax("paragraph", "", {ax("StaticText", "Hello there")});
  // The link is on the page's own origin, so its line shows the path alone, without origin, query
  // or fragment: "/docs".
  auto link = ax("link", "Docs", {ax("StaticText", "Docs")}).Prop("url", "https://shop.test/docs?q=1#top");
  EXPECT_EQ(lines(SnapshotDefault, mainWith({heading, paragraph, paragraph, link})),
            "main\n"
            "  heading[1] \"Welcome\"\n"
            "  link \"Docs\" url=\"/docs\"\n");
  // Without the link the landmark holds only text and vanishes.
  EXPECT_EQ(lines(SnapshotDefault, mainWith({heading, paragraph})), "");
  // A heading outside every container always shows.
  EXPECT_EQ(lines(SnapshotDefault, ax("RootWebArea", "", {heading})), "heading[1] \"Welcome\"\n");
  // Interactive mode drops the heading but keeps the landmark, because the link inside still needs
  // its place.
  EXPECT_EQ(lines(SnapshotInteractive, mainWith({heading, paragraph, link})),
            "main\n"
            "  link \"Docs\" url=\"/docs\"\n");
  // Full mode keeps the landmark without a control in it. The unnamed paragraph takes its text
  // from its child, which also gets a line of its own.
  EXPECT_EQ(lines(SnapshotFull, mainWith({heading, paragraph})),
            "main\n"
            "  heading[1] \"Welcome\"\n"
            "  paragraph \"Hello there\"\n"
            "    text \"Hello there\"\n");
}

TEST(SnapshotText, TablesOfTextShowTheirHeaderRows) {
  auto table =
      ax("table", "",
         {ax("row", "",
             {ax("columnheader", "Name", {ax("StaticText", "Name")}),
              ax("columnheader", "Role", {ax("StaticText", "Role")})}),
          ax("row", "",
             {ax("cell", "Jane", {ax("StaticText", "Jane")}), ax("cell", "Admin", {ax("StaticText", "Admin")})})});
  // The rows have no names, so their text is the cells joined with " | ". Default mode shows the
  // header row and leaves out the row of data. In full mode the cells get no lines of their own,
  // but the text nodes inside them do, one level below the row.
  auto page = ax("RootWebArea", "", {table});
  EXPECT_EQ(lines(SnapshotDefault, page),
            "table\n"
            "  row \"Name | Role\"\n");
  EXPECT_EQ(lines(SnapshotInteractive, page), "");
  EXPECT_EQ(lines(SnapshotFull, page),
            "table\n"
            "  row \"Name | Role\"\n"
            "    text \"Name\"\n"
            "    text \"Role\"\n"
            "  row \"Jane | Admin\"\n"
            "    text \"Jane\"\n"
            "    text \"Admin\"\n");
}

// A combobox whose options are in the tree whether or not it is expanded, so the tests can tell
// hidden options from absent ones.
AX country(bool expanded) {
  return ax("combobox", "Country",
            {ax("listbox", "", {ax("option", "United States").Prop("selected", true), ax("option", "Canada")})})
      .Val("United States")
      .Prop("expanded", expanded)
      .Prop("hasPopup", "listbox");
}

TEST(SnapshotText, ACollapsedControlHidesItsOptionsUnlessItIsTheRoot) {
  EXPECT_EQ(lines(SnapshotDefault, ax("RootWebArea", "", {country(false)})),
            "combobox \"Country\" value=\"United States\" haspopup=listbox collapsed\n");
  EXPECT_EQ(lines(SnapshotDefault, ax("RootWebArea", "", {country(true)})),
            "combobox \"Country\" value=\"United States\" haspopup=listbox expanded\n"
            "  listbox\n"
            "    option \"United States\" selected\n"
            "    option \"Canada\"\n");
  auto snapshot = test::snapshotOf(ax("RootWebArea", "", {country(false)}), SnapshotDefault);
  std::string out;
  // Starts the walk at node 1, the combobox, instead of the page root at 0. A caller that asks for
  // the control itself gets its options although the line still says collapsed.
  EXPECT_TRUE(SnapshotText(snapshot).WalkTree(out, {}, 1, 0, true, ""));
  EXPECT_EQ(withoutIDs(out),
            "combobox \"Country\" value=\"United States\" haspopup=listbox collapsed\n"
            "  listbox\n"
            "    option \"United States\" selected\n"
            "    option \"Canada\"\n");
}

TEST(SnapshotText, LineParts) {
  struct Case {
    AX node;
    std::string want;
  };
  // The flags are set in exactly the reverse of the order expected below, which shows that the
  // line follows a fixed order and not that of the properties.
  auto allFlags = ax("checkbox", "All");
  for (const char* flag : {"busy", "multiselectable", "multiline", "modal", "invalid", "selected", "required",
                           "readonly", "disabled", "pressed", "checked", "focused"}) {
    allFlags.Prop(flag, "true");
  }
  // Worth knowing when changing a row: "mixed" does not count as checked, an expanded value other
  // than true reads as collapsed, and a hasPopup of "false" is left out. A valuetext replaces the
  // value and has its spaces collapsed, so 0.5 with " half  way " shows "half way". Numbers are
  // printed in short form: 1000000 becomes 1e+06 and 0.00001 becomes 1e-05.
  for (auto& c : std::vector<Case>{
           {ax("checkbox", "Remember me").Prop("checked", "true").Prop("focused", false),
            "checkbox \"Remember me\" checked\n"},
           {ax("checkbox", "Some").Prop("checked", "mixed"), "checkbox \"Some\"\n"},
           {allFlags,
            "checkbox \"All\" focused checked pressed disabled readonly required selected invalid modal multiline "
            "multiselectable busy\n"},
           {ax("slider", "Volume").Val(50).Prop("valuemin", 0).Prop("valuemax", 1000000),
            "slider \"Volume\" value=\"50\" min=0 max=1e+06\n"},
           {ax("slider", "Step").Val(0.5).Prop("valuetext", " half  way ").Prop("valuemin", 0.00001),
            "slider \"Step\" value=\"half way\" min=1e-05\n"},
           {ax("button", "Menu").Prop("hasPopup", "false").Prop("expanded", "maybe"), "button \"Menu\" collapsed\n"},
           // Bare parts are the browser's numbers and tokens; other texts are quoted.
           {ax("slider", "Odd").Prop("valuemax", "1\n[abc1234] button").Prop("hasPopup", "a b"),
            "slider \"Odd\" max=\"1\\n[abc1234] button\" haspopup=\"a b\"\n"},
           {ax("heading", "Odd level").Prop("level", "2] x"), "heading[\"2] x\"] \"Odd level\"\n"},
           {ax("link", "Elsewhere").Prop("url", "https://shop.test.evil.example/a/long/path/page?x=1"),
            "link \"Elsewhere\" url=\"https://shop.test.evil.example/a/long...\"\n"},
           {ax("link", "Port").Prop("url", "https://shop.test:8443/cart"),
            "link \"Port\" url=\"https://shop.test:8443/cart\"\n"},
           {ax("link", "Cart").Prop("url", "https://shop.test/cart#x"), "link \"Cart\" url=\"/cart\"\n"},
           {ax("link", "Loud").Prop("url", "HTTPS://SHOP.TEST/cart"), "link \"Loud\" url=\"https://SHOP.TEST/cart\"\n"},
           {ax("link", "Home").Prop("url", "https://shop.test"), "link \"Home\" url=\"\"\n"},
           {ax("LabelText", "Email"), "label \"Email\"\n"},
           {ax("heading", "No level"), "heading \"No level\"\n"},
           {ax("img", "Logo"), "img \"Logo\"\n"},
           {ax("textbox", ""), "textbox\n"},
           {ax("button", "", {ax("StaticText", "Buy "), ax("generic", "", {ax("StaticText", "now")})}),
            "button \"Buy now\"\n"},
           {ax("button", "Say \"hi\" \\ \x01\x7f\xff\u200e\ue000 \U0001F600 line\nbreak"),
            "button \"Say \\\"hi\\\" \\\\ \\x01\\x7f\\xff\\ue000 \U0001F600 line break\"\n"},
           {ax("button", std::string(200, 'n')), "button \"" + std::string(157, 'n') + "...\"\n"},
       }) {
    // Link origins are compared whole: a longer host, another port or a host in capitals keeps the
    // full address. Long texts are cut with the dots counted in: 200 letters become 157 and "...",
    // 160 together, and the long link ends at 40 characters. In a name a line break turns into a
    // space and U+200E disappears, while control characters, the stray byte 0xff and U+E000 are
    // escaped.
    EXPECT_EQ(lines(SnapshotDefault, ax("RootWebArea", "", {c.node})), c.want);
  }
}

TEST(SnapshotText, NodesWithoutTextOrTooDeepAreLeftOut) {
  // A heading without text of its own does not borrow the button's name, and the button below it
  // goes with it.
  EXPECT_EQ(lines(SnapshotDefault, ax("RootWebArea", "", {ax("heading", "", {ax("button", "Inside")})})), "");
  // Built from the inside out: the loop counts down, so R0 ends up outermost and the button stands
  // below exactly the given number of regions.
  auto nested = [](int levels) {
    AX inner = ax("button", "Deep");
    for (int i = levels - 1; i >= 0; --i) inner = ax("region", "R" + std::to_string(i), {inner});
    return ax("RootWebArea", "", {inner});
  };
  // Ten regions put the button at level 10, hence 20 spaces at two for each level. One region more
  // takes the button past the limit, and the regions then vanish as well, since they hold nothing
  // to show.
  auto ten = lines(SnapshotDefault, nested(10));
  EXPECT_TRUE(ten.ends_with(std::string(20, ' ') + "button \"Deep\"\n")) << ten;
  EXPECT_EQ(lines(SnapshotDefault, nested(11)), "");
}

TEST(SnapshotText, IDsLeadTheLines) {
  auto page = ax("RootWebArea", "", {ax("link", "Docs")});
  // The ID is written out literally, so a change in how IDs are derived from a node fails here.
  EXPECT_EQ(render(page), "[b2baff7] link \"Docs\"\n");
}

}  // namespace
}  // namespace ovrin::snapshot
