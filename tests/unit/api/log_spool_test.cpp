/*
 * Exercises the on-disk queue that holds log entries until they are uploaded. Entries are pushed
 * at the back, read with front and removed by id with pop, and they live in a SQLite file, so a
 * second spool on the same path carries on where the first stopped.
 */
#include "api/log_spool.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace ovrin::api {
namespace {

LogEntryInput entryNamed(std::string name) {
  LogEntryInput entry;
  entry.ts = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  entry.action_name = std::move(name);
  entry.reason = "why";
  return entry;
}

// Empties the spool as an uploader would: front only looks, so the entry must be popped by its id
// before the next one shows. An empty optional ends the loop.
std::vector<std::string> drain(LogSpool& spool) {
  std::vector<std::string> names;
  while (auto oldest = spool.front().value()) {
    names.push_back(oldest->entry.action_name);
    EXPECT_TRUE(spool.pop(oldest->id));
  }
  return names;
}

TEST(LogSpool, KeepsEntriesInOrderAcrossReopeningAndDropsTheOldestPastItsLimit) {
  auto dir = test::TempDir::create("ovrin-spool").value();
  const auto file = dir.path() / "spool.sqlite";
  {
    auto spool = LogSpool::open(file, 3).value();
    // Five pushes against a limit of 3 push out "a" and "b", leaving "c", "d" and "e".
    for (const auto* name : {"a", "b", "c", "d", "e"}) ASSERT_TRUE(spool->push(entryNamed(name)));
    EXPECT_EQ(spool->size().value(), 3u);
  }
  auto reopened = LogSpool::open(file, 3).value();
  auto oldest = reopened->front().value();
  ASSERT_TRUE(oldest);
  EXPECT_EQ(oldest->entry.ts, entryNamed("").ts);
  EXPECT_EQ(oldest->entry.reason, "why");
  EXPECT_EQ(drain(*reopened), (std::vector<std::string>{"c", "d", "e"}));
  EXPECT_EQ(reopened->size().value(), 0u);
}

TEST(LogSpool, AnUnreadableRowIsDroppedWithoutHoldingUpTheRest) {
  auto dir = test::TempDir::create("ovrin-spool").value();
  const auto file = dir.path() / "spool.sqlite";
  {
    // Writes the table by hand to plant rows that push would not make: the first is not JSON, the
    // second is JSON whose action_name has the wrong type.
    auto db = storage::Database::open(file).value();
    ASSERT_TRUE(db.exec("CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL)"));
    ASSERT_TRUE(db.run("INSERT INTO entries (body) VALUES (?1)", {std::string_view("{not json")}));
    ASSERT_TRUE(db.run("INSERT INTO entries (body) VALUES (?1)", {std::string_view(R"({"action_name": 5})")}));
  }
  auto spool = LogSpool::open(file).value();
  ASSERT_TRUE(spool->push(entryNamed("kept")));
  EXPECT_EQ(drain(*spool), (std::vector<std::string>{"kept"}));
}

}  // namespace
}  // namespace ovrin::api
