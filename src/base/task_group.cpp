#include "base/task_group.h"

namespace ovrin {

void TaskGroup::Spawn(std::function<void()> work) {
  std::lock_guard lock(mu_);
  reapFinished();
  auto& task = tasks_.emplace_back();
  task.thread = std::jthread([&task, work = std::move(work)] {
    work();
    task.finished = true;
  });
}

void TaskGroup::reapFinished() {
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->finished) {
      it->thread.join();
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
}

void TaskGroup::Wait() {
  for (;;) {
    std::list<Task> taken;
    {
      std::lock_guard lock(mu_);
      if (tasks_.empty()) return;
      taken.splice(taken.end(), tasks_);
    }
    // Joined outside the lock: a task may spawn more work into this group,
    // which the next round joins.
    for (auto& task : taken) task.thread.join();
  }
}

std::size_t TaskGroup::Running() const {
  std::lock_guard lock(mu_);
  std::size_t count = 0;
  for (const auto& task : tasks_) count += task.finished ? 0 : 1;
  return count;
}

}  // namespace ovrin
