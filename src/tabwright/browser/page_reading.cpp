/*
 * Reads a tab's page as HTML or Markdown, as work queued on the tab: the page settles, its HTML is
 * taken whole or by scope, then converted and filtered.
 */
#include "markdown/markdown.h"
#include "tabwright/browser/match_filter.h"
#include "tabwright/browser/section_filter.h"
#include "tabwright/browser/tab.h"

namespace ovrin::browser {

// The filter is captured by value, so the queued work does not depend on the caller's reference.
Result<std::string> Tab::Extract(const Context& ctx, bool html, const OutputFilter& filter) {
  return enqueue(ctx, [this, html, filter](const Context& op_ctx) { return doExtract(op_ctx, html, filter); });
}

// The HTML of the whole document, or of what the scopes select; as Markdown
// the section filter finds its "#" headings.
Result<std::string> Tab::doExtract(const Context& ctx, bool html, const OutputFilter& filter) const {
  waitPageSettle(ctx);
  auto page = filter.hasScope() ? scopedHTML(ctx, filter) : page_under(ctx).HTML();
  if (!page) return fail(Error::wrap("extracting HTML", std::move(page).error()));
  if (html) {
    if (!filter.Section.empty()) return fail("section is not supported for html output; use snapshot or markdown");
    return applyMatch(*page, filter.Match);
  }
  auto markdown = markdown::toMarkdown(*page);
  if (!markdown) return fail(Error::wrap("converting HTML to markdown", std::move(markdown).error()));
  // The section is cut out first, so the match sees only lines inside it.
  auto section = TRY(applySection(*markdown, filter.Section, HeadingForm::markdown));
  return applyMatch(section, filter.Match);
}

}  // namespace ovrin::browser
