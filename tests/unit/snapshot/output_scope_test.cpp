/*
 * Checks which parts of a page Filtered prints when a caller includes or excludes elements by id
 * or by "role:name" selector. The first tests cover parsing and matching of selectors alone. Most
 * of the others build the same shop page, take ids from it with idOf and compare the filtered
 * text, usually with ids stripped. The last ones call the root pruning, missing-id and node
 * selection steps directly. Frames matter throughout: they are separate snapshots held under the
 * index of their iframe node.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tabwright/snapshot/ax_selector.h"
#include "unit/snapshot/ax_test_tree.h"

namespace ovrin::snapshot {
namespace {

using test::ax;
using test::AX;
using test::idOf;
using test::snapshotOf;
using test::withoutIDs;

TEST(AXSelector, ParsesRoleAndOptionalName) {
  struct Case {
    std::string_view text;
    std::string_view role;
    std::string_view name;
    bool hasName;
  };
  // The first colon splits role from name, so "a:b:c" is role "a" and name "b:c". White space in
  // the name is trimmed and folded, no-break space included. hasName tells "navigation:", which
  // asks for an empty name, from "navigation", which accepts any name.
  const Case cases[] = {
      {"main", "main", "", false},
      {"region:About", "region", "About", true},
      {"region:  About \u00a0us ", "region", "About us", true},
      {"a:b:c", "a", "b:c", true},
      {"navigation:", "navigation", "", true},
      {" Main", " Main", "", false},  // the role is taken as written
  };
  for (const auto& c : cases) {
    auto s = parseAXSelector(c.text);
    EXPECT_EQ(s.role, c.role) << c.text;
    EXPECT_EQ(s.name, c.name) << c.text;
    EXPECT_EQ(s.hasName, c.hasName) << c.text;
  }
}

AXNode nodeOf(std::string role, std::string name) {
  AXNode node;
  node.role = std::move(role);
  node.name = std::move(name);
  return node;
}

TEST(AXSelector, RolesAndNamesMatchExactly) {
  auto about = nodeOf("region", " About\u200b ");
  EXPECT_TRUE(parseAXSelector("region:About").Matches(about));
  EXPECT_TRUE(parseAXSelector("region").Matches(about));
  EXPECT_FALSE(parseAXSelector("region:about").Matches(about));
  EXPECT_FALSE(parseAXSelector("Region:About").Matches(about));
  EXPECT_FALSE(parseAXSelector("region:").Matches(about));
  EXPECT_TRUE(parseAXSelector("region:").Matches(nodeOf("region", "")));
}

// A shop page: navigations at the top and bottom, a main landmark with a
// region, a form holding a collapsed combobox, and a captured frame with a
// navigation of its own.
struct Shop {
  PageSnapshot top;
  std::string frameID;
};

Shop shop() {
  auto page = ax("RootWebArea", "Shop",
                 {ax("navigation", "Main", {ax("link", "Home")}),
                  ax("main", "",
                     {ax("heading", "Pricing").Prop("level", 2),
                      ax("region", "About", {ax("button", "Contact")}),
                      ax("form", "Checkout",
                         {ax("combobox", "Country", {ax("listbox", "", {ax("option", "Canada")})})
                              .Prop("expanded", false),
                          ax("button", "Pay")})}),
                  ax("navigation", "Footer", {ax("link", "Terms")}),
                  ax("Iframe", "Help")});
  Shop s{snapshotOf(page, SnapshotDefault), {}};
  auto frame = ax("RootWebArea", "", {ax("navigation", "Inside", {ax("link", "FAQ")})});
  // The Iframe has no children and is written last, so depth-first order puts it at the end. A
  // node added after it in the page would break this.
  auto iframe = s.top.tree.nodes.size() - 1;
  // The key is the iframe's node index in the parent, and the map owns the frame's snapshot.
  s.top.childFrames[iframe] = std::make_unique<PageSnapshot>(snapshotOf(frame, SnapshotDefault, "https://shop.test/help"));
  s.frameID = s.top.ids[iframe];
  return s;
}

std::string filtered(PageSnapshot& snapshot, const OutputFilter& filter) { return withoutIDs(snapshot.Filtered(filter)); }

TEST(OutputScope, IncludeRootsInsideAnotherRootAreDropped) {
  auto s = shop();
  auto pay = idOf(s.top, "button", "Pay");
  auto mainOnly = filtered(s.top, {.includeAXScope = {"main"}});
  EXPECT_EQ(mainOnly,
            "main\n"
            "  heading[2] \"Pricing\"\n"
            "  region \"About\"\n"
            "    button \"Contact\"\n"
            "  form \"Checkout\"\n"
            "    combobox \"Country\" collapsed\n"
            "    button \"Pay\"\n");
  // Pay already lies below main, so naming it as well must not print it a second time.
  EXPECT_EQ(filtered(s.top, {.includeElementIDs = {pay}, .includeAXScope = {"main"}}), mainOnly);
  // Ids come first, then the selectors' nodes in document order.
  EXPECT_EQ(filtered(s.top, {.includeElementIDs = {pay}, .includeAXScope = {"navigation", "region:About"}}),
            "button \"Pay\"\n"
            "navigation \"Main\"\n"
            "  link \"Home\"\n"
            "region \"About\"\n"
            "  button \"Contact\"\n"
            "navigation \"Footer\"\n"
            "  link \"Terms\"\n");
}

TEST(OutputScope, IncludeLinesKeepTheirIDsAndFramesTheirPrefix) {
  auto s = shop();
  const auto& frame = *s.top.childFrames.begin()->second;
  // An element inside a frame is addressed as the iframe's id, a dot, then its id within the
  // frame's own snapshot. The printed line carries that same full id, so it can be passed back in
  // as it stands.
  auto faq = s.frameID + "." + idOf(frame, "link", "FAQ");
  EXPECT_EQ(s.top.Filtered({.includeElementIDs = {faq}}), fmt::format("[{}] link \"FAQ\"\n", faq));
}

TEST(OutputScope, UnmatchedOrExcludedRootsGiveNothing) {
  auto s = shop();
  // Three ways to miss: wrong letter case, a name used as a role, and a role the page lacks. The
  // result is empty text, not the whole page that an empty filter gives.
  EXPECT_EQ(s.top.Filtered({.includeAXScope = {"region:about", "Main", "banner"}}), "");
  // The selected region is itself excluded, and the exclusion wins.
  EXPECT_EQ(s.top.Filtered({.includeAXScope = {"region"}, .excludeAXScope = {"region:About"}}), "");
}

// Inside main the combobox prints as a single collapsed line, as mainOnly above shows. Asked for
// by its id, it becomes a root and its hidden options are listed.
TEST(OutputScope, AnIncludedCollapsedControlShowsItsOptions) {
  auto s = shop();
  auto country = idOf(s.top, "combobox", "Country");
  EXPECT_EQ(filtered(s.top, {.includeElementIDs = {country}}),
            "combobox \"Country\" collapsed\n"
            "  listbox\n"
            "    option \"Canada\"\n");
}

TEST(OutputScope, ExclusionsDropTopDocumentRegionsButNotFrameContent) {
  auto s = shop();
  auto text = filtered(s.top, {.excludeAXScope = {"navigation"}});
  EXPECT_EQ(text.find("navigation \"Main\""), std::string::npos) << text;
  EXPECT_EQ(text.find("navigation \"Footer\""), std::string::npos) << text;
  // The selector matches "Inside" by role too, but exclusions are looked up in the top document
  // alone, so the frame's navigation stays.
  EXPECT_NE(text.find("iframe \"Help\"\n  navigation \"Inside\"\n    link \"FAQ\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("button \"Pay\""), std::string::npos) << text;
  // Within an included region too; and the exclusions end with the rendering.
  EXPECT_EQ(filtered(s.top, {.includeAXScope = {"main"}, .excludeAXScope = {"form"}}),
            "main\n"
            "  heading[2] \"Pricing\"\n"
            "  region \"About\"\n"
            "    button \"Contact\"\n");
  // The same snapshot object rendered again without a filter must show the navigation, so an
  // exclusion may not leave a mark on it.
  EXPECT_NE(s.top.Filtered({}).find("navigation \"Main\""), std::string::npos);
}

TEST(OutputScope, PruneNestedRootsKeepsOuterRootsOncePerSnapshot) {
  auto s = shop();
  const auto* frame = s.top.childFrames.begin()->second.get();
  // Goes from role and name to the id and back to the node index, so the roots stay correct if the
  // shop page is rearranged. It needs an element that has an id.
  auto node = [&](std::string_view role, std::string_view name) {
    return s.top.byID.at(idOf(s.top, role, name));
  };
  auto root = [](const PageSnapshot* owner, NodeIndex n) { return IDResolution{.owner = owner, .node = n, .idPrefix = {}}; };
  auto pay = root(&s.top, node("button", "Pay"));
  auto form = root(&s.top, node("form", "Checkout"));
  auto footer = root(&s.top, node("navigation", "Footer"));
  auto iframe = root(&s.top, node("Iframe", "Help"));
  auto inside = root(frame, frame->byID.at(idOf(*frame, "link", "FAQ")));

  using Nodes = std::vector<std::pair<const PageSnapshot*, NodeIndex>>;
  auto nodes = [](const std::vector<IDResolution>& roots) {
    Nodes out;
    for (const auto& r : roots) out.emplace_back(r.owner, r.node);
    return out;
  };
  EXPECT_EQ(nodes(s.top.PruneNestedRoots({pay})), (Nodes{{&s.top, pay.node}}));
  // Pay drops out because form, given later, contains it. The repeated footer is kept once, and
  // the survivors stay in the order given: footer, then form.
  EXPECT_EQ(nodes(s.top.PruneNestedRoots({pay, footer, form, footer})),
            (Nodes{{&s.top, footer.node}, {&s.top, form.node}}));
  // Frames are documents of their own: their roots are not below the iframe's.
  EXPECT_EQ(nodes(s.top.PruneNestedRoots({inside, iframe})), (Nodes{{frame, inside.node}, {&s.top, iframe.node}}));
}

TEST(OutputScope, MissingIDsInTheOrderGiven) {
  auto s = shop();
  auto pay = idOf(s.top, "button", "Pay");
  // A framed id counts as missing when its last part is unknown, even though the iframe before the
  // dot exists. The iframe's id by itself is found.
  EXPECT_EQ(s.top.MissingIDs({"0000000", pay, s.frameID + ".1111111", s.frameID}),
            (std::vector<std::string>{"0000000", s.frameID + ".1111111"}));
  EXPECT_TRUE(s.top.MissingIDs({}).empty());
}

TEST(OutputScope, SelectNodesSearchesTheTopDocumentIgnoredNodesIncluded) {
  auto page = ax("RootWebArea", "", {ax("navigation", "A").Ignore(), ax("main"), ax("navigation", "B"), ax("Iframe")});
  auto top = snapshotOf(page, SnapshotDefault);
  top.childFrames[4] = std::make_unique<PageSnapshot>(snapshotOf(ax("RootWebArea", "", {ax("navigation")}), SnapshotDefault));
  // Indexes: ignored navigation 1, main 2, second navigation 3, Iframe 4. The result follows
  // document order although "main" is the first selector, and the navigation inside the frame adds
  // nothing.
  EXPECT_EQ(top.SelectNodes({"main", "navigation"}), (std::vector<NodeIndex>{1, 2, 3}));
  EXPECT_TRUE(top.SelectNodes({}).empty());
  EXPECT_TRUE(top.SelectSet({"banner"}).empty());
}

}  // namespace
}  // namespace ovrin::snapshot
