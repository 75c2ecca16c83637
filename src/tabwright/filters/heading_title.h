#pragma once

#include <string>
#include <string_view>

namespace ovrin::filters {

// The text a Markdown heading's title reads as on the page: links and images
// as their text, code spans as their code, emphasis markers and backslash
// escapes gone. Agents name a section by what they read, not by its markup.
std::string markdownReadingText(std::string_view title);

// title without the permalink marks that documentation sites put at a
// heading's start or end (¶ § # 🔗 ⚓), nor the white space next to them.
std::string_view withoutPermalinkMarks(std::string_view title);

}  // namespace ovrin::filters
