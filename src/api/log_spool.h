#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "api/records.h"
#include "base/error.h"
#include "storage/sqlite.h"

namespace ovrin::api {

// Activity entries that could not be uploaded yet, kept on disk in the order
// they came so a restart loses none. Bounded: past the limit the oldest go,
// with a log line saying how many.
class LogSpool {
 public:
  static constexpr std::size_t kDefaultLimit = 10'000;

  static Result<std::unique_ptr<LogSpool>> Open(const std::filesystem::path& file, std::size_t limit = kDefaultLimit);

  struct Spooled {
    std::int64_t id;
    LogEntryInput entry;
  };

  Status Push(const LogEntryInput& entry);
  // The oldest entry, if any.
  Result<std::optional<Spooled>> Front();
  Status Pop(std::int64_t id);
  Result<std::size_t> Size();

 private:
  LogSpool(storage::Database db, std::size_t limit) : db_(std::move(db)), limit_(limit) {}
  // Under mu_.
  Result<std::size_t> count();
  // Under mu_: drops what lies past the limit, oldest first.
  Status trim();

  std::mutex mu_;  // one transaction at a time on the connection
  storage::Database db_;
  const std::size_t limit_;
};

}  // namespace ovrin::api
