#include "markdown/html_document.h"

#include <chrono>
#include <csetjmp>

#include <fmt/format.h>

#include "base/duration.h"
#include "markdown/gumbo_arena.h"
#include "markdown/nesting_limit.h"

namespace ovrin::markdown {
namespace {

using namespace std::chrono_literals;

// Chromium's own parser stops nesting at 512 elements.
constexpr std::size_t kMaxDepth = 512;

constexpr std::size_t kMiB = 1024 * 1024;
// Gumbo needs up to about 75 bytes per byte of markup on legitimate pages
// (a page of bare <p> tags); the budgets leave room above that and above the
// slowest such pages.
constexpr std::size_t kBaseBytes = 64 * kMiB;
constexpr std::size_t kBytesPerByte = 128;
constexpr auto kBaseTime = 2s;
constexpr auto kTimePerMiB = 2s;

// Gumbo's tree, or null when the arena ran out and jumped back here. No
// object with a destructor may live in this frame.
GumboOutput* parseOrEscape(const GumboOptions& options, std::string_view html, std::jmp_buf& escape) {
  if (setjmp(escape) != 0) return nullptr;
  return gumbo_parse_with_options(&options, html.data(), html.size());
}

Error exhausted(const GumboArena& arena) {
  if (arena.GetExhausted() == GumboArena::Exhausted::Time) {
    return Error(fmt::format("parsing the page took longer than {}",
                             formatDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(arena.MaxTime()))));
  }
  return Error(fmt::format("parsing the page needs more than {} MiB", arena.MaxBytes() / kMiB));
}

}  // namespace

Result<HTMLDocument> HTMLDocument::Parse(std::string_view html) {
  std::unique_ptr<const std::string> flattened;
  if (auto limited = limitNesting(html, kMaxDepth)) flattened = std::make_unique<const std::string>(std::move(*limited));
  std::string_view text = flattened ? std::string_view(*flattened) : html;

  auto maxTime = kBaseTime + std::chrono::duration_cast<std::chrono::milliseconds>(
                                  kTimePerMiB * (static_cast<double>(text.size()) / kMiB));
  auto arena = std::make_unique<GumboArena>(kBaseBytes + kBytesPerByte * text.size(), maxTime);
  GumboOptions options = arena->Options();
  GumboOutput* output = parseOrEscape(options, text, arena->Escape());
  if (output == nullptr) return fail(exhausted(*arena));
  return HTMLDocument(std::move(arena), std::move(flattened), output);
}

HTMLDocument::HTMLDocument(std::unique_ptr<GumboArena> arena, std::unique_ptr<const std::string> flattened,
                           GumboOutput* output)
    : arena_(std::move(arena)), flattened_(std::move(flattened)), output_(output) {}

HTMLDocument::HTMLDocument(HTMLDocument&&) noexcept = default;
HTMLDocument& HTMLDocument::operator=(HTMLDocument&&) noexcept = default;
HTMLDocument::~HTMLDocument() = default;

}  // namespace ovrin::markdown
