#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovrin::snapshot {

// The one normalisation of page texts: format characters (category Cf) and
// U+034F dropped, runs of white space (U+00A0 included) made one space, no
// space at either end. Bytes that are not UTF-8 stay as they are.
std::string normalizeText(std::string_view text);

// Characters are code points; a byte that is not UTF-8 counts as one.
std::size_t charCount(std::string_view text);
// The first count characters of text, or all of it.
std::string_view firstChars(std::string_view text, std::size_t count);
// text when it has at most limit characters, else its first limit - 3
// characters followed by "...".
std::string cutText(std::string_view text, std::size_t limit);

}  // namespace ovrin::snapshot
