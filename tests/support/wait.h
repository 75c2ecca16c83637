#pragma once

#include <chrono>
#include <thread>

namespace ovrin::test {

// Polls done() until it holds; false if the timeout passes first.
template <class Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace ovrin::test
