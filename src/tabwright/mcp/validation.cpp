#include "tabwright/mcp/validation.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/quote.h"
#include "base/text.h"
#include "tabwright/mcp/examples.h"
#include "tabwright/mcp/request.h"
#include "tabwright/mcp/verbs/checks.h"

namespace ovrin::mcp {

namespace ex = examples;

bool isHexID(std::string_view text) {
  return text.size() >= 7 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) || c == '.'; });
}

Status checkElementID(std::string_view field, std::string_view value, std::string_view example) {
  if (isHexID(value)) return {};
  return fail(fmt::format(
      "{} must be a 7-char hex element id from a snapshot, got {}; CSS selectors and element text are not ids. "
      "Example: {}",
      quote(field), quote(value), example));
}

Status validateScope(std::string_view field, const std::vector<std::string>& selectors) {
  if (selectors.size() > kMaxScopeSelectors) {
    return fail(fmt::format("{} has too many selectors ({}, max {})", quote(field), selectors.size(), kMaxScopeSelectors));
  }
  for (const auto& selector : selectors) {
    if (selector.empty()) {
      return fail(fmt::format(
          "{} has an empty selector; each is an ARIA role or role:name, e.g. \"main\" or \"region:About\"", quote(field)));
    }
    if (selector.size() > kMaxSelectorBytes) {
      return fail(fmt::format("{} selector {} is too long (max {} chars)", quote(field), quote(selector), kMaxSelectorBytes));
    }
  }
  return {};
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
