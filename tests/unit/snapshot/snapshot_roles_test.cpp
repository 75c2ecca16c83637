/*
 * Pins how classify() sorts a role into a kind, given whether the node has a name and which mode
 * is in use. One table holds a row for each role and name pair with its expected kind in the three
 * modes, and a nested loop checks every cell.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tabwright/snapshot/roles.h"

namespace ovrin::snapshot {
namespace {

TEST(Classify, KindsPerMode) {
  struct Case {
    const char* role;
    bool named;
    nodeKind modes[3];  // default, interactive, full
  };
  // The pairs show where the name decides: img is content only when named and region a container
  // only when named, while navigation needs no name. Interactive mode turns content into kindNone
  // but keeps containers, which still have to hold the controls.
  for (const auto& c : std::vector<Case>{
           {"Iframe", false, {kindFrame, kindFrame, kindFrame}},
           {"button", false, {kindInteractive, kindInteractive, kindInteractive}},
           {"ProgressIndicator", false, {kindInteractive, kindInteractive, kindInteractive}},
           {"heading", true, {kindContent, kindNone, kindContent}},
           {"LabelText", false, {kindContent, kindNone, kindContent}},
           {"status", false, {kindContent, kindNone, kindContent}},
           {"alert", true, {kindContent, kindNone, kindContent}},
           {"img", true, {kindContent, kindNone, kindContent}},
           {"img", false, {kindNone, kindNone, kindNone}},
           {"paragraph", false, {kindNone, kindNone, kindContent}},
           {"StaticText", true, {kindNone, kindNone, kindContent}},
           {"code", false, {kindNone, kindNone, kindContent}},
           {"region", true, {kindContainer, kindContainer, kindContainer}},
           {"region", false, {kindNone, kindNone, kindNone}},
           {"group", false, {kindNone, kindNone, kindNone}},
           {"section", true, {kindContainer, kindContainer, kindContainer}},
           {"navigation", false, {kindContainer, kindContainer, kindContainer}},
           {"row", false, {kindContainer, kindContainer, kindContainer}},
           {"generic", true, {kindNone, kindNone, kindNone}},
           {"Button", false, {kindNone, kindNone, kindNone}},  // roles are exact
       }) {
    // The index is cast straight to SnapshotMode, so the columns depend on the enum's values being
    // 0, 1 and 2 in the order default, interactive, full.
    for (int mode = 0; mode < 3; ++mode) {
      EXPECT_EQ(classify(c.role, c.named, static_cast<SnapshotMode>(mode)), c.modes[mode])
          << c.role << " named=" << c.named << " mode " << mode;
    }
  }
}

}  // namespace
}  // namespace ovrin::snapshot
