/*
 * Checks how a text is cut down to the part under one named heading, in two forms: page snapshots,
 * with lines such as heading[2] "Pricing", and Markdown. applySection looks for the heading by its
 * title and keeps the lines up to the next heading of the same or a higher rank, a lower level
 * number being the higher rank. When the search fails, its error lists the headings. The functions
 * that recognise headings and code fences and reduce a title to its readable text are also tested
 * directly.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>

#include "tabwright/filters/heading_title.h"
#include "tabwright/filters/section_filter.h"

namespace ovrin::filters {
namespace {

// Levels run 1, 2, 3, 2: Shop covers the whole text, Pricing takes in Details, and both of those
// end where FAQ begins.
constexpr std::string_view kSnapshot =
    "[1111111] heading[1] \"Shop\"\n"
    "[2222222] link \"Home\" url=\"/\"\n"
    "main\n"
    "  [a3f81c2] heading[2] \"Pricing\"\n"
    "  [3333333] button \"Buy\"\n"
    "  [4444444] heading[3] \"Details\"\n"
    "  [5555555] button \"Compare\"\n"
    "  [6666666] heading[2] \"FAQ\"\n"
    "  [7777777] button \"Ask\"\n";

struct SectionCase {
  std::string_view section;
  // Compared byte for byte: a section that stops at another heading comes without the line feed
  // before that heading.
  std::string_view want;
};

TEST(SectionFilter, SnapshotFormKeepsAHeadingThroughTheNextOfItsRankOrHigher) {
  // An empty section name returns the whole text. SHOP does too, but because no later heading
  // ranks as high as its level 1.
  const SectionCase cases[] = {
      // Trimmed and compared without case; a level 3 heading stays inside.
      {"  pricing ",
       "  [a3f81c2] heading[2] \"Pricing\"\n"
       "  [3333333] button \"Buy\"\n"
       "  [4444444] heading[3] \"Details\"\n"
       "  [5555555] button \"Compare\""},
      {"Details", "  [4444444] heading[3] \"Details\"\n  [5555555] button \"Compare\""},
      // Through the end: the text's final line feed stays.
      {"faq", "  [6666666] heading[2] \"FAQ\"\n  [7777777] button \"Ask\"\n"},
      {"SHOP", kSnapshot},
      {"", kSnapshot},
  };
  for (const auto& c : cases) {
    auto got = applySection(kSnapshot, c.section, HeadingForm::Snapshot);
    ASSERT_TRUE(got) << c.section << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.section;
  }
}

TEST(SectionFilter, NoMatchingHeadingListsTheHeadingsThereAre) {
  auto missing = applySection(kSnapshot, "Shipping", HeadingForm::Snapshot);
  ASSERT_FALSE(missing);
  // Titles are listed in the order of the text, whatever their level.
  EXPECT_EQ(missing.error().Message(), "no heading matching \"Shipping\"; headings: Shop, Pricing, Details, FAQ");

  // A text without headings gives the same error with an empty list.
  auto none = applySection("button \"Go\"\n", "Intro", HeadingForm::Snapshot);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "no heading matching \"Intro\"; headings: ");
  // The section is quoted as given.
  auto quoted = applySection("# Intro\n## Usage\n", " say \"hi\"", HeadingForm::Markdown);
  ASSERT_FALSE(quoted);
  EXPECT_EQ(quoted.error().Message(), "no heading matching \" say \\\"hi\\\"\"; headings: Intro, Usage");
}

TEST(SectionFilter, TheFirstMatchingHeadingWins) {
  // The second heading is both a rival match and, being of equal rank, the end of the first one's
  // section.
  auto got = applySection("heading[2] \"Notes\"\na\nheading[2] \"Notes\"\nb", "notes", HeadingForm::Snapshot);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, "heading[2] \"Notes\"\na");
}

TEST(SectionFilter, MarkdownHeadingsInsideCodeFencesAreCode) {
  // The fenced "# Usage" comes before the real heading and would be found first if fences were
  // ignored, and "## Fenced" would end the Usage section too early.
  constexpr std::string_view kMarkdown =
      "# Intro\n"
      "\n"
      "```sh\n"
      "# Usage\n"
      "```\n"
      "\n"
      "## Usage\n"
      "\n"
      "~~~\n"
      "## Fenced\n"
      "~~~\n"
      "### Details\n"
      "#hashtag is no heading\n"
      "## More\n";
  auto usage = applySection(kMarkdown, "usage", HeadingForm::Markdown);
  ASSERT_TRUE(usage) << usage.error().Message();
  EXPECT_EQ(*usage, "## Usage\n\n~~~\n## Fenced\n~~~\n### Details\n#hashtag is no heading");
  auto fenced = applySection(kMarkdown, "Fenced", HeadingForm::Markdown);
  ASSERT_FALSE(fenced);
  // The fenced lines are missing from the list as well, so the error never offers a name that
  // cannot be found.
  EXPECT_EQ(fenced.error().Message(), "no heading matching \"Fenced\"; headings: Intro, Usage, Details, More");
  // In snapshot form backticks are text, and only snapshot heading lines count.
  auto snapshot = applySection("```\nheading[1] \"A\"\n# B\n", "a", HeadingForm::Snapshot);
  ASSERT_TRUE(snapshot) << snapshot.error().Message();
  // "# B" does not end the section although it would be a level 1 heading in Markdown.
  EXPECT_EQ(*snapshot, "heading[1] \"A\"\n# B\n");
}

TEST(SectionFilter, HeadingOfReadsLevelAndTitle) {
  struct Case {
    std::string_view line;
    HeadingForm form;
    int level;  // 0: no heading
    std::string_view title;
  };
  // Markdown wants one to six hash marks at the very start of the line, then a space. The snapshot
  // form allows indentation, an id in brackets and words after the title; it needs a level but no
  // title. A level too large for an int is capped at the maximum, so it still ranks below the
  // others instead of wrapping round.
  const Case cases[] = {
      {"### Details  ", HeadingForm::Markdown, 3, "Details"},
      {"###### Six", HeadingForm::Markdown, 6, "Six"},
      {"####### Seven", HeadingForm::Markdown, 0, ""},
      {"#NoSpace", HeadingForm::Markdown, 0, ""},
      {" # Indented", HeadingForm::Markdown, 0, ""},
      {"    [a3f81c2] heading[2] \"Pricing\" focused", HeadingForm::Snapshot, 2, "Pricing"},
      {"[a3f81c2] heading[4]", HeadingForm::Snapshot, 4, ""},
      {"[a3f81c2] heading \"No level\"", HeadingForm::Snapshot, 0, ""},
      {"## Pricing", HeadingForm::Snapshot, 0, ""},
      {"heading[99999999999] \"Deep\"", HeadingForm::Snapshot, std::numeric_limits<int>::max(), "Deep"},
  };
  for (const auto& c : cases) {
    auto heading = headingOf(c.line, c.form);
    ASSERT_EQ(heading.has_value(), c.level != 0) << c.line;
    // Lines that are no heading have nothing further to compare, and the empty optional must not
    // be read.
    if (!heading) continue;
    EXPECT_EQ(heading->level, c.level) << c.line;
    EXPECT_EQ(heading->title, c.title) << c.line;
  }
  // A fence is three or more backticks or tildes, and only indentation may come before them.
  EXPECT_TRUE(isCodeFence("  ```cpp"));
  EXPECT_TRUE(isCodeFence("~~~~"));
  EXPECT_FALSE(isCodeFence("``"));
  EXPECT_FALSE(isCodeFence("text ```"));
}

// Agents name a section as the page reads, whatever markup the heading
// carries in Markdown.
TEST(SectionFilter, MarkdownHeadingsAreFoundByTheirReadingText) {
  struct Case {
    std::string_view heading;
    std::string_view section;
  };
  // A link or image counts by its label alone, so an empty label adds nothing. Emphasis, code
  // marks, escaping backslashes and closing hash marks drop out, while underscores inside a word
  // and an asterisk between spaces stay. Case is ignored beyond ASCII too.
  const Case cases[] = {
      {"## Installation[\u00b6](#installation \"Permalink to this heading\")", "installation"},
      {"## [](#usage)Usage", "Usage"},
      {"## [Syntax](#syntax)", "syntax"},
      {"## The `RE2` \\*engine\\*", "the re2 *engine*"},
      {"## **Bold** and *light*", "bold and light"},
      {"## snake_case_name and 2 * 3", "snake_case_name and 2 * 3"},
      {"## ![Logo](/logo.png) Brand", "logo brand"},
      {"## C\\#", "c#"},
      {"## \u00dcber uns", "\u00fcber UNS"},
      {"## Setup #", "setup"},
  };
  for (const auto& c : cases) {
    // The only heading runs to the end, so the whole text must come back, with the heading's
    // markup untouched.
    auto text = std::string(c.heading) + "\nbody\n";
    auto got = applySection(text, c.section, HeadingForm::Markdown);
    ASSERT_TRUE(got) << c.heading << ": " << got.error().Message();
    EXPECT_EQ(*got, text) << c.heading;
  }
}

// When no heading reads as the section, the one that begins with its words
// does: people name a heading by the words they see at its start.
TEST(SectionFilter, TheOnlyHeadingBeginningWithTheWordsMatches) {
  struct Case {
    std::string_view text;
    std::string_view section;
    HeadingForm form;
    std::string_view want;  // the section, or the error's message
  };
  // Runs of spaces in the name count as one, and case is ignored here too. If several different
  // titles begin with the words, the choice is left open and the error names those first. A name
  // of spaces alone is an error, unlike the empty name, which returns everything.
  const Case cases[] = {
      {"# Manual\n## Collection Functions (Arrays or Objects)\neach\n### map\n## Array Functions\nfirst\n",
       " collection  FUNCTIONS", HeadingForm::Markdown, "## Collection Functions (Arrays or Objects)\neach\n### map"},
      {"heading[1] \"Manual\"\nheading[2] \"Collection Functions (Arrays or Objects)\"\nbutton \"Run\"\nheading[2] \"Arrays\"\n",
       "Collection Functions", HeadingForm::Snapshot, "heading[2] \"Collection Functions (Arrays or Objects)\"\nbutton \"Run\""},
      // As read: markup and permalink marks do not count.
      {"## [\u00b6](#c) **Collection** Functions (Arrays)\nbody\n", "collection functions", HeadingForm::Markdown,
       "## [\u00b6](#c) **Collection** Functions (Arrays)\nbody\n"},
      // A title that is the section wins over those that begin with it.
      {"## Usage notes\na\n## Usage\nb\n", "usage", HeadingForm::Markdown, "## Usage\nb\n"},
      // The same title twice is one heading: its first.
      {"## Options (basic)\na\n## Options (basic)\nb\n", "options", HeadingForm::Markdown, "## Options (basic)\na"},
      {"## C++ (the language)\nx\n## C#\n", "c++", HeadingForm::Markdown, "## C++ (the language)\nx"},
      {"## Setup guide\nx\n", "setup", HeadingForm::Markdown, "## Setup guide\nx\n"},
      // Whole words only.
      {"## Setup guide\nx\n", "set", HeadingForm::Markdown, "no heading matching \"set\"; headings: Setup guide"},
      {"## Array Functions\n## Objects\n## Array Helpers\n", "array", HeadingForm::Markdown,
       "no heading matching \"array\"; headings that begin with it: Array Functions, Array Helpers; "
       "other headings: Objects"},
      {"## Intro\n## Usage\n", "  ", HeadingForm::Markdown, "no heading matching \"  \"; headings: Intro, Usage"},
  };
  for (const auto& c : cases) {
    auto got = applySection(c.text, c.section, c.form);
    // Text and error message share one column, so a case that fails unexpectedly shows its message
    // in the mismatch.
    EXPECT_EQ(got ? *got : got.error().Message(), c.want) << c.section;
  }
}

TEST(HeadingTitle, ReadingTextAndPermalinkMarks) {
  // Two backticks close only at two, so the single one inside is text. The label may hold nested
  // brackets, and the target, in angle brackets, may hold parentheses.
  EXPECT_EQ(markdownReadingText("a ``code ` span`` and [link [nested]](<t (1)> \"x\")"), "a code ` span and link [nested]");
  // Markup that is never closed stays as it was written.
  EXPECT_EQ(markdownReadingText("[unclosed link and `unclosed code"), "[unclosed link and `unclosed code");
  // A backslash escapes punctuation only: two become one, but the one before a letter stays.
  EXPECT_EQ(markdownReadingText("\\\\ \\a"), "\\ \\a");
  EXPECT_EQ(withoutPermalinkMarks("\u00a7 Terms \u00b6"), "Terms");
  // A title that is nothing but a mark is kept, since removing it would leave no title.
  EXPECT_EQ(withoutPermalinkMarks("#"), "#");
  EXPECT_EQ(withoutPermalinkMarks("Share \U0001f517"), "Share");
}

}  // namespace
}  // namespace ovrin::filters
