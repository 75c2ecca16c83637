#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tabwright/mcp/response.h"

namespace ovrin::mcp {

// 8 secure random bytes as 16 lower-case hex digits.
std::string newNonce();

// The answer text: indented JSON with every page-derived text spliced in raw
// between nonce-bearing fence lines. max_output above 0 caps each fenced
// text in bytes. Never fails.
std::string render(const ToolResponse& answer, std::int64_t maxOutput);

// A page text between fence lines with a fresh nonce, followed by the
// untrusted-content warning; empty for empty input.
std::string wrapContent(std::string_view text, std::int64_t maxOutput);

}  // namespace ovrin::mcp
