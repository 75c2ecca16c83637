/*
 * Checks how iframes appear in a page's rendered text, in element ID lookup and in HasInteractive.
 * The frame data is filled in by hand: childFrames owns a captured page, crossOrigin marks an
 * iframe that was not expanded, and frameLabel gives the host to show. The framed() helper
 * prepares one iframe of each sort, and the first two tests vary the content of the captured one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "unit/snapshot/ax_test_tree.h"

namespace ovrin::snapshot {
namespace {

using test::ax;
using test::AX;
using test::idOf;
using test::snapshotOf;

// Node IDs count from the root: root 1, button 2, iframes 3, 4 and 5. framed() finds the iframes
// by these numbers, so an added or moved node shifts them.
AX pageWithFrames() {
  return ax("RootWebArea", "Top",
            {ax("button", "Top button"), ax("Iframe", "Checkout"), ax("Iframe", ""), ax("Iframe", "")});
}

struct Framed {
  PageSnapshot top;
  std::string frameID;
};

// The first iframe captured, the second out of process with a known host,
// the third out of process with none.
Framed framed(AX content) {
  Framed f{snapshotOf(pageWithFrames(), SnapshotDefault), {}};
  auto frame = std::make_unique<PageSnapshot>(snapshotOf(content, SnapshotDefault, "https://shop.test/pay"));
  f.frameID = idOf(f.top, "Iframe", "Checkout");
  f.top.childFrames[f.top.tree.Find("3")] = std::move(frame);
  f.top.frameLabel[f.top.tree.Find("3")] = "shop.test";
  f.top.crossOrigin.insert(f.top.tree.Find("4"));
  f.top.frameLabel[f.top.tree.Find("4")] = "pay.example:8443";
  f.top.crossOrigin.insert(f.top.tree.Find("5"));
  return f;
}

TEST(SnapshotFrames, CapturedFramesShowBeneathTheirIframeWithDottedIDs) {
  auto f = framed(ax("RootWebArea", "", {ax("form", "Card", {ax("textbox", "Number")})}));
  // Refers to the heap snapshot that childFrames owns, so the owner of a resolved ID can be
  // compared by address below.
  const auto& inner = *f.top.childFrames.begin()->second;
  auto innerID = idOf(inner, "textbox", "Number");
  EXPECT_EQ(f.top.Filtered({}),
            fmt::format("[{}] button \"Top button\"\n"
                        "[{}] iframe \"Checkout\"\n"
                        "  [{}.{}] form \"Card\"\n"
                        "    [{}.{}] textbox \"Number\"\n"
                        "[{}] iframe \"pay.example:8443\" (cross-origin, not expanded)\n",
                        idOf(f.top, "button", "Top button"), f.frameID, f.frameID, idOf(inner, "form", "Card"),
                        f.frameID, innerID, f.top.ids[f.top.tree.Find("4")]));

  auto found = f.top.ResolveElementID(f.frameID + "." + innerID);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->owner, &inner);
  EXPECT_EQ(inner.tree.nodes[found->node].name, "Number");
  EXPECT_EQ(found->idPrefix, f.frameID + ".");
  EXPECT_EQ(f.top.ResolveElementID(f.frameID)->owner, &f.top);
  // Near misses: an inner ID without its frame, a trailing dot, a path one step too long, a
  // leading dot, a path through the frame that was not captured, and capital letters.
  for (const auto& missing : {innerID, f.frameID + ".", f.frameID + "." + innerID + ".", "." + innerID,
                              f.top.ids[f.top.tree.Find("4")] + "." + innerID, std::string("B2BAFF7")}) {
    EXPECT_FALSE(f.top.ResolveElementID(missing)) << missing;
  }
}

TEST(SnapshotFrames, AFrameWithNothingSignificantIsLeftOut) {
  // With nothing to show inside, the captured iframe loses its own line as well, although it has a
  // name.
  auto f = framed(ax("RootWebArea", "", {ax("main", "", {ax("heading", "Just text")})}));
  EXPECT_EQ(test::withoutIDs(f.top.Filtered({})),
            "button \"Top button\"\n"
            "iframe \"pay.example:8443\" (cross-origin, not expanded)\n");
}

TEST(SnapshotFrames, HasInteractive) {
  auto textOnly = ax("RootWebArea", "", {ax("heading", "Hi"), ax("button", "Hidden").Ignore(), ax("Iframe", "")});
  auto snapshot = snapshotOf(textOnly, SnapshotDefault);
  EXPECT_FALSE(snapshot.HasInteractive());
  // The key is a node index from zero: root 0, heading 1, button 2, iframe 3. A captured frame
  // counts even when its page is empty.
  snapshot.childFrames[3] = std::make_unique<PageSnapshot>(snapshotOf(ax("RootWebArea", ""), SnapshotDefault));
  EXPECT_TRUE(snapshot.HasInteractive());
  EXPECT_TRUE(snapshotOf(ax("RootWebArea", "", {ax("ProgressIndicator", "")}), SnapshotDefault).HasInteractive());
}

}  // namespace
}  // namespace ovrin::snapshot
