#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace ovrin::policy {

// A YAML value, as much of one as policies need. Read with libyaml's event
// parser: a blocklist of a hundred thousand rules reads several times
// faster, and in a fraction of the memory, than through a full document
// model.
struct YAMLNode {
  enum class Kind : std::uint8_t { Null, Scalar, Sequence, Mapping };

  Kind kind = Kind::Null;
  std::string text;                // a scalar's text
  std::vector<YAMLNode> children;  // a sequence's items; a mapping's keys and values, one after the other

  bool IsNull() const { return kind == Kind::Null; }
  bool IsScalar() const { return kind == Kind::Scalar; }
  bool IsSequence() const { return kind == Kind::Sequence; }
  bool IsMap() const { return kind == Kind::Mapping; }
};

// Nesting deeper than this is refused: no policy needs it, and the tree is
// freed recursively.
inline constexpr std::size_t kMaxYAMLDepth = 64;
// Aliases are copies of their anchor's value; all of them together may add
// at most this many values, against documents that expand exponentially.
inline constexpr std::size_t kMaxAliasValues = 1'000'000;

// The first document of the text; a null value when there is none. Plain
// empty, "~" and "null" scalars are null. Fails with the parser's problem
// and where it is.
Result<YAMLNode> parseYAML(std::string_view text);

}  // namespace ovrin::policy
