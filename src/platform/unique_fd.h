/*
 * Gives a descriptor a single owner that can be moved but not copied, with -1 standing for none.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace ovrin::platform {

// Owns a file descriptor and closes it when destroyed.
class UniqueFD {
 public:
  UniqueFD() = default;
  explicit UniqueFD(int fd) : fd_(fd) {}
  UniqueFD(UniqueFD&& other) noexcept : fd_(other.Release()) {}
  UniqueFD& operator=(UniqueFD&& other) noexcept {
    // Release empties other before Reset closes the old descriptor, so moving an object onto
    // itself keeps its descriptor open.
    Reset(other.Release());
    return *this;
  }
  UniqueFD(const UniqueFD&) = delete;
  UniqueFD& operator=(const UniqueFD&) = delete;
  ~UniqueFD() { Reset(); }

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // The caller must close the returned descriptor; this object no longer will.
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace ovrin::platform
