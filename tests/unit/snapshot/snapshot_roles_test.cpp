/*
 * Pins down in one table which kind classify() gives a role in each of the three snapshot modes,
 * with or without a name. The loop runs every row through every mode, so a new role needs one row
 * with three expectations.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tabwright/snapshot/roles.h"

namespace ovrin::snapshot {
namespace {

TEST(Classify, KindsPerMode) {
  // The name decides for some roles: img and region count only when named, while navigation and
  // row are containers without one. Interactive mode turns content into KindNone but keeps
  // containers.
  struct Case {
    const char* role;
    bool named;
    // Indexed by the numeric value of SnapshotMode, which the loop casts from 0, 1 and 2, so
    // reordering that enum would misalign the columns.
    NodeKind modes[3];  // default, interactive, full
  };
  for (const auto& c : std::vector<Case>{
           {"Iframe", false, {KindFrame, KindFrame, KindFrame}},
           {"button", false, {KindInteractive, KindInteractive, KindInteractive}},
           {"ProgressIndicator", false, {KindInteractive, KindInteractive, KindInteractive}},
           {"heading", true, {KindContent, KindNone, KindContent}},
           {"LabelText", false, {KindContent, KindNone, KindContent}},
           {"status", false, {KindContent, KindNone, KindContent}},
           {"alert", true, {KindContent, KindNone, KindContent}},
           {"img", true, {KindContent, KindNone, KindContent}},
           {"img", false, {KindNone, KindNone, KindNone}},
           {"paragraph", false, {KindNone, KindNone, KindContent}},
           {"StaticText", true, {KindNone, KindNone, KindContent}},
           {"code", false, {KindNone, KindNone, KindContent}},
           {"region", true, {KindContainer, KindContainer, KindContainer}},
           {"region", false, {KindNone, KindNone, KindNone}},
           {"group", false, {KindNone, KindNone, KindNone}},
           {"section", true, {KindContainer, KindContainer, KindContainer}},
           {"navigation", false, {KindContainer, KindContainer, KindContainer}},
           {"row", false, {KindContainer, KindContainer, KindContainer}},
           {"generic", true, {KindNone, KindNone, KindNone}},
           {"Button", false, {KindNone, KindNone, KindNone}},  // roles are exact
       }) {
    for (int mode = 0; mode < 3; ++mode) {
      // The rows share this one assertion, so the message has to name the role, the name flag and
      // the mode.
      EXPECT_EQ(classify(c.role, c.named, static_cast<SnapshotMode>(mode)), c.modes[mode])
          << c.role << " named=" << c.named << " mode " << mode;
    }
  }
}

}  // namespace
}  // namespace ovrin::snapshot
