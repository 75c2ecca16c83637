#include "base/printable.h"

#include <algorithm>
#include <iterator>

namespace ovrin {
namespace {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Sorted, disjoint, inclusive ranges.
constexpr CodeRange kPrintable[] = {
#include "base/printable_table.inc"
};

}  // namespace

bool isPrintable(char32_t code) {
  // The first range whose end is not below code is the only one that can hold it.
  const auto* range = std::lower_bound(std::begin(kPrintable), std::end(kPrintable), code,
                                       [](const CodeRange& r, char32_t c) { return r.last < c; });
  return range != std::end(kPrintable) && range->first <= code;
}

}  // namespace ovrin
