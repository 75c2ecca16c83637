#pragma once

namespace ovrin {

// Whether Go's strconv.IsPrint counts the code point as printable: letters,
// marks, numbers, punctuation, symbols and the ASCII space. The table comes
// from tools/gen_unicode_tables.py.
bool isPrintable(char32_t code);

}  // namespace ovrin
