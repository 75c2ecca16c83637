#include "markdown/gumbo_arena.h"

#include <algorithm>
#include <cstdlib>

namespace ovrin::markdown {
namespace {

constexpr std::size_t kBlockSize = 256 * 1024;
// Pieces this large get a block of their own, so they never strand the rest
// of the current block.
constexpr std::size_t kOwnBlockFrom = kBlockSize / 4;
constexpr std::size_t kAlignment = alignof(std::max_align_t);
constexpr std::size_t kBlockHeader = kAlignment;  // the link to the previous block
// Reading the clock on every allocation would cost more than the parse; a
// tag allocates at least once, so this still looks often enough.
constexpr unsigned kClockEvery = 16;

}  // namespace

GumboArena::GumboArena(std::size_t maxBytes, std::chrono::steady_clock::duration maxTime)
    : maxBytes_(maxBytes), maxTime_(maxTime), deadline_(std::chrono::steady_clock::now() + maxTime) {}

GumboArena::~GumboArena() {
  while (blocks_ != nullptr) {
    char* previous = *reinterpret_cast<char**>(blocks_);
    std::free(blocks_);
    blocks_ = previous;
  }
}

GumboOptions GumboArena::Options() {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &GumboArena::allocate;
  options.deallocator = &GumboArena::release;
  options.userdata = this;
  // Gumbo copies the whole stack of open elements into every parse error it
  // records, which costs gigabytes on deeply nested pages; nobody reads them.
  options.max_errors = 0;
  return options;
}

void* GumboArena::allocate(void* arena, std::size_t size) {
  auto* self = static_cast<GumboArena*>(arena);
  void* memory = self->take(size);
  if (memory == nullptr) std::longjmp(self->escape_, 1);
  return memory;
}

// Freed pieces stay in their block until the arena goes.
void GumboArena::release(void*, void*) {}

void* GumboArena::take(std::size_t size) {
  if (size > maxBytes_ - std::min(used_, maxBytes_)) {
    exhausted_ = Exhausted::Memory;
    return nullptr;
  }
  size = (std::max<std::size_t>(size, 1) + kAlignment - 1) / kAlignment * kAlignment;
  if (++calls_ % kClockEvery == 0 && outOfTime()) {
    exhausted_ = Exhausted::Time;
    return nullptr;
  }
  used_ += size;
  if (size >= kOwnBlockFrom) return newBlock(size);
  if (size > freeSize_) {
    free_ = newBlock(kBlockSize);
    freeSize_ = free_ == nullptr ? 0 : kBlockSize;
    if (free_ == nullptr) return nullptr;
  }
  void* memory = free_;
  free_ += size;
  freeSize_ -= size;
  return memory;
}

char* GumboArena::newBlock(std::size_t size) {
  char* block = static_cast<char*>(std::malloc(kBlockHeader + size));
  if (block == nullptr) {
    exhausted_ = Exhausted::Memory;
    return nullptr;
  }
  *reinterpret_cast<char**>(block) = blocks_;
  blocks_ = block;
  return block + kBlockHeader;
}

bool GumboArena::outOfTime() { return std::chrono::steady_clock::now() > deadline_; }

}  // namespace ovrin::markdown
