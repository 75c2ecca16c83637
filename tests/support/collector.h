#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace ovrin::test {

// What a test waits for another thread to report (folder events, reload
// outcomes, messages) arrives here; the test takes it in order or waits for
// a count, each wait bounded by a patience no loaded machine runs out of.
template <class T>
class Collector {
 public:
  static constexpr auto kPatience = std::chrono::seconds(30);

  void Add(T item) {
    {
      std::lock_guard lock(mu_);
      items_.push_back(std::move(item));
    }
    changed_.notify_all();
  }
  // For the reporting side; the collector must outlive every call.
  std::function<void(T)> Adder() {
    return [this](T item) { Add(std::move(item)); };
  }

  // Waits until count items have arrived in all; false if the patience ran out.
  bool WaitForCount(std::size_t count) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, kPatience, [&] { return items_.size() >= count; });
  }

  // The next item not taken yet, waiting for it; none if the patience ran out.
  std::optional<T> Next() {
    return NextMatching([](const T&) { return true; });
  }
  // The next item not taken yet that satisfies wanted, waiting for it;
  // items before it are passed over (a save may cause several reloads).
  template <class Predicate>
  std::optional<T> NextMatching(Predicate wanted) {
    std::unique_lock lock(mu_);
    std::optional<T> found;
    changed_.wait_for(lock, kPatience, [&] {
      for (; taken_ < items_.size() && !found; ++taken_) {
        if (wanted(items_[taken_])) found = items_[taken_];
      }
      return found.has_value();
    });
    return found;
  }

  // Everything that arrived so far, in order.
  std::vector<T> Items() const {
    std::lock_guard lock(mu_);
    return items_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::vector<T> items_;
  std::size_t taken_ = 0;
};

}  // namespace ovrin::test
