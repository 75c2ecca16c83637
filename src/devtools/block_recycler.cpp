#include "devtools/block_recycler.h"

#include <algorithm>
#include <new>

namespace ovrin::devtools {
namespace {

constexpr std::size_t kSharedKeptLimit = 64 * 1024 * 1024;

}  // namespace

BlockRecycler& BlockRecycler::Shared() {
  // Never destroyed: values parsed into its blocks may outlive static destruction.
  static auto* recycler = new BlockRecycler(kSharedKeptLimit);
  return *recycler;
}

BlockRecycler::~BlockRecycler() {
  for (auto& [shape, blocks] : kept_) {
    for (void* block : blocks) ::operator delete(block, std::align_val_t(shape.second));
  }
}

void* BlockRecycler::takeKept(const Shape& shape) {
  std::lock_guard lock(mu_);
  auto found = kept_.find(shape);
  if (found == kept_.end() || found->second.empty()) return nullptr;
  void* block = found->second.back();
  found->second.pop_back();
  keptBytes_ -= shape.first;
  return block;
}

std::size_t BlockRecycler::headerOffset(std::size_t alignment) {
  std::size_t unit = std::max(alignment, alignof(Header));
  return (sizeof(Header) + unit - 1) / unit * unit;
}

void* BlockRecycler::do_allocate(std::size_t bytes, std::size_t alignment) {
  auto offset = headerOffset(alignment);
  Shape shape(offset + bytes, offset);
  void* block = takeKept(shape);
  if (block == nullptr) block = ::operator new(shape.first, std::align_val_t(offset));
  ::new (block) Header{shape.first};
  return static_cast<unsigned char*>(block) + offset;
}

void BlockRecycler::do_deallocate(void* memory, std::size_t, std::size_t alignment) {
  auto offset = headerOffset(alignment);
  void* block = static_cast<unsigned char*>(memory) - offset;
  Shape shape(std::launder(static_cast<Header*>(block))->total, offset);
  {
    std::lock_guard lock(mu_);
    if (keptBytes_ + shape.first <= keptLimit_) {
      kept_[shape].push_back(block);
      keptBytes_ += shape.first;
      return;
    }
  }
  ::operator delete(block, std::align_val_t(offset));
}

}  // namespace ovrin::devtools
