#include "api/log_spool.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace ovrin::api {
namespace {

LogEntryInput entryNamed(std::string name) {
  LogEntryInput entry;
  entry.ts = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  entry.actionName = std::move(name);
  entry.reason = "why";
  return entry;
}

std::vector<std::string> drain(LogSpool& spool) {
  std::vector<std::string> names;
  while (auto oldest = spool.Front().value()) {
    names.push_back(oldest->entry.actionName);
    EXPECT_TRUE(spool.Pop(oldest->id));
  }
  return names;
}

TEST(LogSpool, KeepsEntriesInOrderAcrossReopeningAndDropsTheOldestPastItsLimit) {
  auto dir = test::TempDir::Create("ovrin-spool").value();
  const auto file = dir.Path() / "spool.sqlite";
  {
    auto spool = LogSpool::Open(file, 3).value();
    for (const auto* name : {"a", "b", "c", "d", "e"}) ASSERT_TRUE(spool->Push(entryNamed(name)));
    EXPECT_EQ(spool->Size().value(), 3u);
  }
  auto reopened = LogSpool::Open(file, 3).value();
  auto oldest = reopened->Front().value();
  ASSERT_TRUE(oldest);
  EXPECT_EQ(oldest->entry.ts, entryNamed("").ts);
  EXPECT_EQ(oldest->entry.reason, "why");
  EXPECT_EQ(drain(*reopened), (std::vector<std::string>{"c", "d", "e"}));
  EXPECT_EQ(reopened->Size().value(), 0u);
}

TEST(LogSpool, AnUnreadableRowIsDroppedWithoutHoldingUpTheRest) {
  auto dir = test::TempDir::Create("ovrin-spool").value();
  const auto file = dir.Path() / "spool.sqlite";
  {
    auto db = storage::Database::Open(file).value();
    ASSERT_TRUE(db.Exec("CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL)"));
    ASSERT_TRUE(db.Run("INSERT INTO entries (body) VALUES (?1)", {std::string_view("{not json")}));
    ASSERT_TRUE(db.Run("INSERT INTO entries (body) VALUES (?1)", {std::string_view(R"({"action_name": 5})")}));
  }
  auto spool = LogSpool::Open(file).value();
  ASSERT_TRUE(spool->Push(entryNamed("kept")));
  EXPECT_EQ(drain(*spool), (std::vector<std::string>{"kept"}));
}

}  // namespace
}  // namespace ovrin::api
