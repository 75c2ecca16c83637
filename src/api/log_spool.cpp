/*
 * Queues activity entries in a SQLite table, one JSON text per row, with the growing id giving the
 * order. push appends and trims in one transaction; a consumer reads with front and removes with
 * pop, so reading alone does not take a good entry off the queue. push, front, pop and size lock
 * mu_, while count and trim expect it to be held.
 */
#include "api/log_spool.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "base/log.h"

namespace ovrin::api {

namespace json = boost::json;

namespace {

Result<LogEntryInput> readEntry(const std::string& body) {
  boost::system::error_code ec;
  auto parsed = json::parse(body, ec);
  if (ec) return fail(ec.message());
  return logEntryInputFromJSON(parsed);
}

}  // namespace

Result<std::unique_ptr<LogSpool>> LogSpool::open(const std::filesystem::path& file, std::size_t limit) {
  auto db = TRY(storage::Database::open(file));
  // AUTOINCREMENT never hands out a deleted id again, so a late pop cannot remove a newer entry.
  TRY(db.exec("CREATE TABLE IF NOT EXISTS entries (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL)"));
  return std::unique_ptr<LogSpool>(new LogSpool(std::move(db), limit));
}

Status LogSpool::push(const LogEntryInput& entry) {
  const auto body = json::serialize(logEntryInputToJSON(entry));
  std::lock_guard lock(mu_);
  return db_.transaction([&]() -> Status {
    TRY(db_.run("INSERT INTO entries (body) VALUES (?1)", {std::string_view(body)}));
    return trim();
  });
}

Result<std::size_t> LogSpool::count() {
  auto counted = TRY(db_.prepare("SELECT count(*) FROM entries"));
  // count(*) yields one row even for an empty table, so only a failed step matters here.
  TRY(counted.step());
  return static_cast<std::size_t>(counted.int64_at(0));
}

Status LogSpool::trim() {
  const auto count = TRY(this->count());
  if (count <= limit_) return {};
  // With a limit of 3 and 4 rows this is 1, and the row with the smallest id goes.
  const auto excess = static_cast<std::int64_t>(count - limit_);
  TRY(db_.run("DELETE FROM entries WHERE id IN (SELECT id FROM entries ORDER BY id LIMIT ?1)", {excess}));
  logf("activity spool full: dropped the {} oldest entries", excess);
  return {};
}

Result<std::optional<LogSpool::Spooled>> LogSpool::front() {
  std::lock_guard lock(mu_);
  // Repeats until a row can be read or the table is empty; a database error ends it early.
  while (true) {
    auto oldest = TRY(db_.prepare("SELECT id, body FROM entries ORDER BY id LIMIT 1"));
    if (!TRY(oldest.step())) return std::optional<Spooled>();
    const auto id = oldest.int64_at(0);
    auto entry = readEntry(oldest.text_at(1));
    if (entry) return std::optional<Spooled>(Spooled{.id = id, .entry = std::move(*entry)});
    // A row this program cannot read would hold up every later one.
    logf("activity spool: dropping an unreadable entry: {}", entry.error().message());
    TRY(db_.run("DELETE FROM entries WHERE id = ?1", {id}));
  }
}

Status LogSpool::pop(std::int64_t id) {
  std::lock_guard lock(mu_);
  return db_.run("DELETE FROM entries WHERE id = ?1", {id});
}

Result<std::size_t> LogSpool::size() {
  std::lock_guard lock(mu_);
  return count();
}

}  // namespace ovrin::api
