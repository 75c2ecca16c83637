#include "tabwright/mcp/verbs/verb_table.h"

#include <gtest/gtest.h>

#include "tabwright/policy/action_names.h"

namespace ovrin::mcp {
namespace {

// The rows of the verbs' files and the policy's list are kept by hand side
// by side: each verb the policy may name has exactly one row, in its order,
// and each row's example shows its own verb.
TEST(VerbTable, HoldsEachPolicyVerbOnceInItsOrder) {
  auto verbs = tabVerbs();
  ASSERT_EQ(verbs.size(), policy::kTabActionNames.size());
  for (std::size_t i = 0; i < verbs.size(); ++i) {
    SCOPED_TRACE(policy::kTabActionNames[i]);
    EXPECT_EQ(verbs[i].name, policy::kTabActionNames[i]);
    EXPECT_NE(verbs[i].example.find(R"("action": ")" + std::string(verbs[i].name) + '"'), std::string_view::npos);
  }
}

}  // namespace
}  // namespace ovrin::mcp
