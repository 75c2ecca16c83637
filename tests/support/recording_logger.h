#pragma once

#include <mutex>
#include <vector>

#include "tabwright/logger/logger.h"

namespace ovrin::test {

// An audit log that keeps what the tool server logs, for the test to read,
// and counts how often it was closed.
class RecordingLogger : public logger::Logger {
 public:
  void Log(const Context&, logger::Entry entry) override {
    std::lock_guard lock(mu_);
    entries_.push_back(std::move(entry));
  }
  Status Close() override {
    std::lock_guard lock(mu_);
    ++closes_;
    return {};
  }

  std::vector<logger::Entry> Entries() const {
    std::lock_guard lock(mu_);
    return entries_;
  }
  int Closes() const {
    std::lock_guard lock(mu_);
    return closes_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<logger::Entry> entries_;
  int closes_ = 0;
};

}  // namespace ovrin::test
