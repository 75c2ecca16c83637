#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace ovrin {

// Owns threads started for short pieces of work (one request, one paused
// network request, one tab group) and joins them: finished ones as new ones
// start, the rest in wait() or at destruction.
class TaskGroup {
 public:
  TaskGroup() = default;
  ~TaskGroup() { Wait(); }
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  void Spawn(std::function<void()> work);
  // Joins every task started so far.
  void Wait();
  std::size_t Running() const;

 private:
  struct Task {
    std::atomic<bool> finished = false;
    std::jthread thread;
  };
  void reapFinished();  // with mu_ held

  mutable std::mutex mu_;
  std::list<Task> tasks_;
};

}  // namespace ovrin
