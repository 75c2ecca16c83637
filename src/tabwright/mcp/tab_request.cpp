/*
 * Describes how one tab group is read from JSON and checks the values it ends up with. Fields
 * binds the JSON keys to the record's members for strictUnmarshal; Validate is meant for the
 * filled record and returns the first fault or the parsed output kind. The raw actions are not
 * examined here.
 */
#include "tabwright/mcp/tab_request.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/quote.h"
#include "tabwright/mcp/examples.h"
#include "tabwright/mcp/validation.h"
#include "tabwright/mcp/verbs/checks.h"

namespace ovrin::mcp {

namespace ex = examples;

// The fields refer to this object's members, so it must neither move nor be destroyed while they
// are in use.
std::vector<JSONField> TabRequest::Fields() {
  return {textField("tab", tab),
          textField("output", output),
          textListField("includeElementIds", includeElementIDs),
          textListField("includeAXScope", includeAXScope),
          textListField("excludeAXScope", excludeAXScope),
          textField("match", match),
          textField("section", section),
          rawListField("actions", actions)};
}

Result<OutputKind> TabRequest::Validate() const {
  if (tab.empty()) return fail("missing \"tab\": a 7-char tab id, or \"new\" for a tab this group's first \"open\" creates");
  TRY(require(!output.empty(),
              "missing \"output\": \"snapshot\" to act next, \"markdown\" or \"html\" to read the page, \"none\" for "
              "nothing",
              ex::kGroup));
  // Parsed early because the section check below depends on the kind.
  auto kind = TRY(outputKindOf(output));
  if (includeElementIDs.size() > kMaxIncludeElementIDs) {
    return fail(fmt::format("\"includeElementIds\" has too many ids ({}, max {})", includeElementIDs.size(),
                            kMaxIncludeElementIDs));
  }
  for (const auto& id : includeElementIDs) TRY(checkElementID("includeElementIds", id, ex::kGroup));
  TRY(validateScope("includeAXScope", includeAXScope));
  TRY(validateScope("excludeAXScope", excludeAXScope));
  if (!match.empty()) {
    // Measured in bytes, before compiling, so an oversized pattern never reaches RE2.
    if (match.size() > kMaxMatchBytes) {
      return fail(fmt::format("\"match\" is too long ({} chars, max {})", match.size(), kMaxMatchBytes));
    }
    RE2::Options options;
    // RE2 would otherwise log a bad pattern itself; the error goes into the reply instead.
    options.set_log_errors(false);
    // Compiled only to test the syntax; the object is dropped at the end of the block.
    RE2 pattern(match, options);
    if (!pattern.ok()) return fail(fmt::format("\"match\" is not a valid regular expression: {}", pattern.error()));
  }
  if (!section.empty()) {
    if (section.size() > kMaxSectionBytes) {
      return fail(fmt::format("\"section\" is too long ({} chars, max {})", section.size(), kMaxSectionBytes));
    }
    if (kind != OutputKind::Snapshot && kind != OutputKind::Markdown) {
      return fail(fmt::format("\"section\" needs \"output\" of \"snapshot\" or \"markdown\", got {}", quote(output)));
    }
  }
  // The form of the tab is checked last, so a group with both a bad section and a malformed tab id
  // reports the section first.
  if (tab == "new") return kind;
  if (!isHexID(tab)) return fail(fmt::format("\"tab\" must be \"new\" or a 7-char hex id from list, got {}", quote(tab)));
  return kind;
}

}  // namespace ovrin::mcp
