#pragma once

#include <chrono>
#include <csetjmp>
#include <cstddef>

#include <gumbo.h>

namespace ovrin::markdown {

// The memory of one Gumbo parse, handed out from large blocks and released
// all at once, within a byte budget and a time budget. Gumbo's tree
// construction is superlinear on some hostile markup (formatting elements
// reopened over and over, thousands of attributes on one tag), and it has no
// way to report a failed allocation. So when a budget runs out the allocator
// jumps back to the point parse_html() set in escape(): only Gumbo's C frames
// lie in between, and every byte Gumbo holds lives in these blocks.
class GumboArena {
 public:
  enum class Exhausted { No, Memory, Time };

  GumboArena(std::size_t maxBytes, std::chrono::steady_clock::duration maxTime);
  ~GumboArena();
  GumboArena(const GumboArena&) = delete;
  GumboArena& operator=(const GumboArena&) = delete;

  // Gumbo's options with this arena as allocator.
  GumboOptions Options();
  std::jmp_buf& Escape() { return escape_; }
  Exhausted GetExhausted() const { return exhausted_; }
  std::size_t MaxBytes() const { return maxBytes_; }
  std::chrono::steady_clock::duration MaxTime() const { return maxTime_; }

 private:
  static void* allocate(void* arena, std::size_t size);
  static void release(void* arena, void* block);
  // The memory, or null with exhausted_ set.
  void* take(std::size_t size);
  bool outOfTime();
  // A fresh block with room for size bytes, or null.
  char* newBlock(std::size_t size);

  std::size_t maxBytes_;
  std::chrono::steady_clock::duration maxTime_;
  std::chrono::steady_clock::time_point deadline_;
  std::size_t used_ = 0;
  unsigned calls_ = 0;
  // Blocks are chained through their first bytes, so that growing the chain
  // never allocates anything that could fail outside the budget.
  char* blocks_ = nullptr;
  char* free_ = nullptr;  // the unused end of the block small pieces come from
  std::size_t freeSize_ = 0;
  Exhausted exhausted_ = Exhausted::No;
  std::jmp_buf escape_;
};

}  // namespace ovrin::markdown
