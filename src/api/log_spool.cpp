/*
 * Keeps log entries as JSON rows of a SQLite table and uses it as a queue. Push appends and trims,
 * Front reads the oldest row without removing it, and Pop deletes it by id, so an entry stays on
 * disk until the caller is done with it. These and Size take mu_ themselves; count and trim expect
 * it held, as std::mutex cannot be locked twice by one thread.
 */
#include "api/log_spool.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "base/log.h"

namespace ovrin::api {

namespace json = boost::json;

namespace {

// Malformed JSON comes back through ec; it and a member of the wrong type both end as an error,
// which Front takes as unreadable.
Result<LogEntryInput> readEntry(const std::string& body) {
  boost::system::error_code ec;
  auto parsed = json::parse(body, ec);
  if (ec) return fail(ec.message());
  return logEntryInputFromJSON(parsed);
}

}  // namespace

Result<std::unique_ptr<LogSpool>> LogSpool::Open(const std::filesystem::path& file, std::size_t limit) {
  auto db = TRY(storage::Database::Open(file));
  // AUTOINCREMENT never hands out a deleted id again, so an id kept from Front cannot come to mean
  // a newer entry.
  TRY(db.Exec("CREATE TABLE IF NOT EXISTS entries (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL)"));
  return std::unique_ptr<LogSpool>(new LogSpool(std::move(db), limit));
}

Status LogSpool::Push(const LogEntryInput& entry) {
  const auto body = json::serialize(logEntryInputToJSON(entry));
  std::lock_guard lock(mu_);
  // Insert and trim share one transaction, so no commit leaves the table past the limit.
  return db_.Transaction([&]() -> Status {
    TRY(db_.Run("INSERT INTO entries (body) VALUES (?1)", {std::string_view(body)}));
    return trim();
  });
}

Result<std::size_t> LogSpool::count() {
  auto counted = TRY(db_.Prepare("SELECT count(*) FROM entries"));
  TRY(counted.Step());
  return static_cast<std::size_t>(counted.Int64At(0));
}

Status LogSpool::trim() {
  const auto count = TRY(this->count());
  if (count <= limit_) return {};
  // The return above keeps this unsigned subtraction from wrapping. With limit 10000 and 10001
  // rows, excess is 1.
  const auto excess = static_cast<std::int64_t>(count - limit_);
  TRY(db_.Run("DELETE FROM entries WHERE id IN (SELECT id FROM entries ORDER BY id LIMIT ?1)", {excess}));
  logf("activity spool full: dropped the {} oldest entries", excess);
  return {};
}

Result<std::optional<LogSpool::Spooled>> LogSpool::Front() {
  std::lock_guard lock(mu_);
  while (true) {
    auto oldest = TRY(db_.Prepare("SELECT id, body FROM entries ORDER BY id LIMIT 1"));
    if (!TRY(oldest.Step())) return std::optional<Spooled>();
    const auto id = oldest.Int64At(0);
    auto entry = readEntry(oldest.TextAt(1));
    if (entry) return std::optional<Spooled>(Spooled{.id = id, .entry = std::move(*entry)});
    // A row this program cannot read would hold up every later one.
    logf("activity spool: dropping an unreadable entry: {}", entry.error().Message());
    // Each pass returns or removes one row, so the loop ends.
    TRY(db_.Run("DELETE FROM entries WHERE id = ?1", {id}));
  }
}

// An id that trim has already dropped matches no row, which SQL does not count as an error.
Status LogSpool::Pop(std::int64_t id) {
  std::lock_guard lock(mu_);
  return db_.Run("DELETE FROM entries WHERE id = ?1", {id});
}

Result<std::size_t> LogSpool::Size() {
  std::lock_guard lock(mu_);
  return count();
}

}  // namespace ovrin::api
