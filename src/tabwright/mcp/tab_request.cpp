#include "tabwright/mcp/tab_request.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/quote.h"
#include "tabwright/mcp/examples.h"
#include "tabwright/mcp/validation.h"
#include "tabwright/mcp/verbs/checks.h"

namespace ovrin::mcp {

namespace ex = examples;

std::vector<JsonField> TabRequest::fields() {
  return {textField("tab", Tab),
          textField("output", Output),
          textListField("includeElementIds", IncludeElementIDs),
          textListField("includeAXScope", IncludeAXScope),
          textListField("excludeAXScope", ExcludeAXScope),
          textField("match", Match),
          textField("section", Section),
          rawListField("actions", Actions)};
}

Result<OutputKind> TabRequest::Validate() const {
  if (Tab.empty()) return fail("missing \"tab\": a 7-char tab id, or \"new\" for a tab this group's first \"open\" creates");
  TRY(require(!Output.empty(),
              "missing \"output\": \"snapshot\" to act next, \"markdown\" or \"html\" to read the page, \"none\" for "
              "nothing",
              ex::kGroup));
  auto output = TRY(outputKindOf(Output));
  if (IncludeElementIDs.size() > kMaxIncludeElementIDs) {
    return fail(fmt::format("\"includeElementIds\" has too many ids ({}, max {})", IncludeElementIDs.size(),
                            kMaxIncludeElementIDs));
  }
  for (const auto& id : IncludeElementIDs) TRY(checkElementID("includeElementIds", id, ex::kGroup));
  TRY(validateScope("includeAXScope", IncludeAXScope));
  TRY(validateScope("excludeAXScope", ExcludeAXScope));
  if (!Match.empty()) {
    if (Match.size() > kMaxMatchBytes) {
      return fail(fmt::format("\"match\" is too long ({} chars, max {})", Match.size(), kMaxMatchBytes));
    }
    RE2::Options options;
    options.set_log_errors(false);
    RE2 pattern(Match, options);
    if (!pattern.ok()) return fail(fmt::format("\"match\" is not a valid regular expression: {}", pattern.error()));
  }
  if (!Section.empty()) {
    if (Section.size() > kMaxSectionBytes) {
      return fail(fmt::format("\"section\" is too long ({} chars, max {})", Section.size(), kMaxSectionBytes));
    }
    if (output != OutputKind::snapshot && output != OutputKind::markdown) {
      return fail(fmt::format("\"section\" needs \"output\" of \"snapshot\" or \"markdown\", got {}", quote(Output)));
    }
  }
  if (Tab == "new") return output;
  if (!isHexID(Tab)) return fail(fmt::format("\"tab\" must be \"new\" or a 7-char hex id from list, got {}", quote(Tab)));
  return output;
}

}  // namespace ovrin::mcp
