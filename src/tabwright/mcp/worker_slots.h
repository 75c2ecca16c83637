#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/context.h"
#include "base/error.h"

namespace ovrin::mcp {

// Up to a fixed number of holders at once; waiting gives up with the context.
class WorkerSlots {
 public:
  explicit WorkerSlots(std::int64_t count) : free_(count) {}

  Status Take(const Context& ctx);
  void GiveBack();

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::int64_t free_;
};

}  // namespace ovrin::mcp
