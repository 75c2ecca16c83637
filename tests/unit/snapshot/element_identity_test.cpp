/*
 * Checks how element ids are derived, from the hash up to whole snapshots. An id hashes the
 * document, role, name and nearest container, plus a count for look-alikes and a salt for
 * collisions. Some tests pin exact ids, while others compare two snapshots to show which page
 * changes move an id. The anchor and name helpers are also tested directly on an AXTree. Many
 * expectations use raw indexes, which follow the depth-first order of the nested ax() calls.
 */
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "unit/snapshot/ax_test_tree.h"
#include "tabwright/snapshot/element_identity.h"

namespace ovrin::snapshot {
namespace {

using test::ax;
using test::AX;
using test::idOf;
using test::snapshotOf;

// Rebuilds by hand the text that gets hashed. It starts with "D1", the document id snapshotOf
// passes, so the hashes of these keys can be compared with ids from a snapshot. The \x1f separator
// keeps the parts apart, and the escape ends at '{' because that is not a hex digit.
std::string key(std::string_view role, std::string_view name, std::string_view anchor) {
  return fmt::format("D1\x1f{}\x1f{}\x1f{}", role, name, anchor);
}

// Pinned values: a change to the hash, the key layout or the id length shows up here first. The
// other two arguments must each change the result on their own, as the first three lines show for
// one and the same key.
TEST(HashID, WorkedExample) {
  auto save = key("button", "Save", "form:Login");
  EXPECT_EQ(hashID(save, 0, 0), "8686e53");
  EXPECT_EQ(hashID(save, 1, 0), "07fa795");
  EXPECT_EQ(hashID(save, 0, 1), "ea81f76");
  EXPECT_EQ(hashID(key("link", "Docs", ""), 0, 0), "b2baff7");
}

// Save sits in an unnamed generic inside the form, yet its id equals the hash for "form:Login", so
// the generic is passed over. Docs has just the root above it and gets an empty anchor, although
// the root is named "Shop".
TEST(ComputeIdentities, KeyIsRoleNameAndNearestContainer) {
  auto page =
      ax("RootWebArea", "Shop", {ax("form", "Login", {ax("generic", "", {ax("button", "Save")})}), ax("link", "Docs")});
  auto snapshot = snapshotOf(page, SnapshotDefault);
  EXPECT_EQ(idOf(snapshot, "button", "Save"), "8686e53");
  EXPECT_EQ(idOf(snapshot, "link", "Docs"), "b2baff7");
  // A look-alike in the same container counts up: the worked example's
  // occurrence 1.
  auto twice = snapshotOf(ax("RootWebArea", "Shop", {ax("form", "Login", {ax("button", "Save"), ax("button", "Save")})}),
                          SnapshotDefault);
  // Depth-first indexes: root 0, form 1, the two buttons 2 and 3.
  EXPECT_EQ(twice.ids[2], "8686e53");
  EXPECT_EQ(twice.ids[3], "07fa795");
  // The mode of the snapshot does not matter.
  EXPECT_EQ(idOf(snapshotOf(page, SnapshotInteractive), "button", "Save"), "8686e53");
  // Find takes the node id, not the index: root 1, form 2, generic 3, button 4.
  EXPECT_EQ(snapshot.byID.at("8686e53"), snapshot.tree.Find("4"));
}

TEST(ComputeIdentities, LookAlikesCountUpAndShiftWhenOneGoes) {
  auto both = snapshotOf(ax("form", "", {ax("button", "Add to cart"), ax("button", "Add to cart")}), SnapshotDefault);
  EXPECT_NE(both.ids[1], both.ids[2]);
  // With the first one gone, the second takes its place and its id.
  auto one = snapshotOf(ax("form", "", {ax("button", "Add to cart")}), SnapshotDefault);
  EXPECT_EQ(one.ids[1], both.ids[1]);

  // In different list items the anchors already differ: a button keeps its
  // id whatever happens to the other item.
  auto item = [](std::string product) {
    return ax("listitem", "", {ax("StaticText", std::move(product)), ax("button", "Add to cart")});
  };
  auto listed = snapshotOf(ax("list", "", {item("Shoes"), item("Socks")}), SnapshotDefault);
  auto socksOnly = snapshotOf(ax("list", "", {item("Socks")}), SnapshotDefault);
  // Each item takes three slots after the list at 0: item 1, text 2, button 3, then item 4, text
  // 5, button 6. With Socks alone its button is at 3, so index 3 there is compared with index 6
  // here.
  EXPECT_NE(listed.ids[3], listed.ids[6]);
  EXPECT_EQ(socksOnly.ids[3], listed.ids[6]);
}

// Calls computeIdentities directly, so that the document id is the one thing that differs between
// the runs on the same tree.
TEST(ComputeIdentities, TheSamePageKeepsItsIDsAndANewDocumentChangesEveryOne) {
  auto page = ax("RootWebArea", "Shop",
                 {ax("navigation", "Main", {ax("link", "Home")}), ax("form", "Login", {ax("button", "Save")}),
                  ax("paragraph", "", {ax("StaticText", "Welcome")})});
  const auto tree = AXTree::From(test::nodesOf(page));
  const auto first = computeIdentities(tree, "D1");
  EXPECT_EQ(computeIdentities(tree, "D1").ids, first.ids);
  const auto reloaded = computeIdentities(tree, "D2");
  std::size_t withIDs = 0;
  for (std::size_t node = 0; node < first.ids.size(); ++node) {
    // Nodes without an id are empty in both runs and would fail the inequality below.
    if (first.ids[node].empty()) continue;
    ++withIDs;
    EXPECT_NE(reloaded.ids[node], first.ids[node]) << "node " << node;
  }
  // Without this bound the loop would also pass if no node had an id at all.
  EXPECT_GE(withIDs, 3u);  // the link, the button and the text at least
}

TEST(ComputeIdentities, ACollisionSaltsTheLaterNode) {
  // Two keys whose hashes share their first 7 characters (pinned).
  auto page = ax("RootWebArea", "", {ax("button", "B1073"), ax("button", "B3857")});
  auto snapshot = snapshotOf(page, SnapshotDefault);
  // The unsalted hash of B3857 is the id B1073 already holds as the earlier node, so B3857 has to
  // end up with a different one. The anchor is empty because the buttons sit directly under the
  // root.
  EXPECT_EQ(hashID(key("button", "B3857", ""), 0, 0), "bbb90ee");
  EXPECT_EQ(idOf(snapshot, "button", "B1073"), "bbb90ee");
  EXPECT_EQ(idOf(snapshot, "button", "B3857"), "0a72f51");
}

// Home is directly in the navigation and Help in the region inside it. Renaming the navigation
// therefore moves Home's id and leaves Help's, while renaming the region moves Help's.
TEST(ComputeIdentities, RenamingTheNearestContainerMovesIDsAnOuterOneDoesNot) {
  auto page = [](std::string outer, std::string inner) {
    return ax("navigation", std::move(outer),
              {ax("link", "Home"), ax("region", std::move(inner), {ax("link", "Help")})});
  };
  auto before = snapshotOf(page("Main", "Support"), SnapshotDefault);
  auto outerRenamed = snapshotOf(page("Primary", "Support"), SnapshotDefault);
  auto innerRenamed = snapshotOf(page("Main", "Assistance"), SnapshotDefault);
  // What lies beside an element does not count.
  EXPECT_EQ(idOf(snapshotOf(ax("navigation", "Main", {ax("link", "Home")}), SnapshotDefault), "link", "Home"),
            idOf(before, "link", "Home"));
  EXPECT_NE(idOf(outerRenamed, "link", "Home"), idOf(before, "link", "Home"));
  EXPECT_EQ(idOf(outerRenamed, "link", "Help"), idOf(before, "link", "Help"));
  EXPECT_NE(idOf(innerRenamed, "link", "Help"), idOf(before, "link", "Help"));
}

TEST(IdentityAnchor, SkipsIgnoredAndTransparentAncestorsAndCutsItsText) {
  struct Case {
    AX page;
    std::string want;
  };
  // 40 characters, to be cut to 32 in the group case. In the other cases an unnamed list still
  // anchors as "list:", an ignored form gives way to the navigation around it, and an unnamed
  // region yields nothing. The row is described by its cell texts joined with " | ", the double
  // space folded and the button's cell left out.
  std::string longName(40, 'x');
  for (auto& c : std::vector<Case>{
           {ax("list", "", {ax("button", "Go")}), "list:"},
           {ax("navigation", "Main", {ax("form", "Inner", {ax("button", "Go")}).Ignore()}), "navigation:Main"},
           {ax("region", "", {ax("button", "Go")}), ""},
           {ax("group", longName, {ax("button", "Go")}), "group:" + std::string(32, 'x')},
           {ax("table", "",
               {ax("row", "",
                   {ax("cell", "", {ax("StaticText", "Jane  Doe")}), ax("cell", "", {ax("StaticText", "Admin")}),
                    ax("cell", "", {ax("button", "Go")})})}),
            "row:Jane Doe | Admin"},
       }) {
    auto tree = AXTree::From(test::nodesOf(c.page));
    // The cache is built from one tree, so each case makes its own.
    AnchorCache cache(tree);
    NodeIndex button = kNoNode;
    for (NodeIndex i = 0; i < tree.nodes.size(); ++i) {
      if (tree.nodes[i].role == "button") button = i;
    }
    EXPECT_EQ(identityAnchor(tree, button, cache), c.want);
  }
}

TEST(IdentityName, FallsBackToTheTextInsideAndIsCut) {
  auto tree = AXTree::From(test::nodesOf(
      ax("RootWebArea", "",
         {ax("button", "", {ax("StaticText", "Buy "), ax("generic", "", {ax("StaticText", "now\u200b")})}),
          ax("listitem", "", {ax("StaticText", "Shoes"), ax("StaticText", "|"), ax("link", "Edit")}),
          ax("heading", std::string(200, 'h')), ax("navigation", "")})));
  // Indexes: button 1 with its contents at 2 to 4, listitem 5 with 6 to 8, heading 9, navigation
  // 10. The button's name joins text from two depths and loses the zero-width space. The list item
  // keeps neither the lone "|" nor the link's name. The heading is cut to 157 characters plus
  // "...", 160 in all.
  EXPECT_EQ(identityName(tree, 1, "button", KindInteractive), "Buy now");
  EXPECT_EQ(identityName(tree, 5, "listitem", KindContainer), "Shoes");
  EXPECT_EQ(identityName(tree, 9, "heading", KindContent), std::string(157, 'h') + "...");
  EXPECT_EQ(identityName(tree, 10, "navigation", KindContainer), "");
}

TEST(ComputeIdentities, OnlyShownKindsWithADOMNodeGetIDs) {
  auto page = ax("RootWebArea", "",
                 {ax("generic", "", {ax("StaticText", "Hello")}), ax("button", "Hidden").Ignore(),
                  ax("button", "Virtual").NoDOM(), ax("paragraph", "", {ax("StaticText", "Text")})});
  auto snapshot = snapshotOf(page, SnapshotDefault);
  EXPECT_EQ(snapshot.ids[0], "");  // RootWebArea
  EXPECT_EQ(snapshot.ids[1], "");  // generic
  EXPECT_NE(snapshot.ids[2], "");  // text runs get ids, whatever the mode
  EXPECT_EQ(snapshot.ids[3], "");
  EXPECT_EQ(snapshot.ids[4], "");
  EXPECT_NE(snapshot.ids[5], "");
  // The two text runs and the paragraph. The ignored button and the one without a DOM node are
  // absent from the lookup as well as from ids.
  EXPECT_EQ(snapshot.byID.size(), 3u);
}

}  // namespace
}  // namespace ovrin::snapshot
