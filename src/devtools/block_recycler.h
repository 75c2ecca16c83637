#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/json/memory_resource.hpp>

namespace ovrin::devtools {

// Where the pools that parse replies get their blocks: freed blocks are kept
// (up to a limit) for the next parse, so a large reply lands in memory that
// is already mapped instead of faulting in fresh pages, which can cost more
// than the parsing itself. Thread-safe.
class BlockRecycler final : public boost::json::memory_resource {
 public:
  explicit BlockRecycler(std::size_t keptLimit) : keptLimit_(keptLimit) {}
  ~BlockRecycler() override;

  // The one the wire uses; it lives as long as the process.
  static BlockRecycler& Shared();

 private:
  // Each block starts with a header saying its size, header included:
  // Boost.JSON's pool gives blocks back with a smaller size than it asked for.
  struct Header {
    std::size_t total;
  };
  using Shape = std::pair<std::size_t, std::size_t>;  // total, header offset

  // Where the caller's memory starts: one alignment unit in, so it stays aligned.
  static std::size_t headerOffset(std::size_t alignment);

  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* memory, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }

  void* takeKept(const Shape& shape);

  const std::size_t keptLimit_;
  std::mutex mu_;
  std::map<Shape, std::vector<void*>> kept_;
  std::size_t keptBytes_ = 0;
};

}  // namespace ovrin::devtools
