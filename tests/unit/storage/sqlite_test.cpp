/*
 * Runs the SQLite wrapper against a real database file in a temporary directory. The fixture opens
 * a new database with two tables for each test, and the tests use Run for single statements,
 * Prepare with Bind and Step for queries, and Transaction for grouped writes. They cover file
 * permissions, values that must survive a round trip, rollback, error codes and reopening. The
 * last test needs no database and so stands outside the fixture.
 */
#include "storage/sqlite.h"

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/error_text.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace ovrin::storage {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

class SqliteTest : public ::testing::Test {
 protected:
  // The order matters: path() reads dir_, so the directory has to be in place before the database
  // is opened. The failing ASSERTs leave SetUp early, before an empty result is used.
  void SetUp() override {
    auto dir = test::TempDir::Create("ovrin-sqlite-test-");
    ASSERT_TRUE(dir) << dir.error().Message();
    dir_.emplace(std::move(*dir));
    auto db = Database::Open(path());
    ASSERT_TRUE(db) << db.error().Message();
    db_.emplace(std::move(*db));
    // Exec takes several statements in one string. The UNIQUE and REFERENCES clauses are there for
    // the failure cases further down.
    ASSERT_TRUE(
        db_->Exec("CREATE TABLE parents (id INTEGER PRIMARY KEY, name TEXT UNIQUE);"
                  "CREATE TABLE children (parent INTEGER REFERENCES parents (id), note TEXT);"));
  }

  fs::path path() const { return dir_->Path() / "test.sqlite"; }

  // Returns the names in order of insertion for the tests that let SQLite assign ids. A failed
  // Step ends the loop just as the last row does, so an error shows up as missing names.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    auto query = db_->Prepare("SELECT name FROM parents ORDER BY id");
    EXPECT_TRUE(query) << query.error().Message();
    while (query->Step().value_or(false)) out.push_back(query->TextAt(0));
    return out;
  }

  // Members are destroyed in reverse order, so the database goes before the directory object it
  // lives in.
  std::optional<test::TempDir> dir_;
  std::optional<Database> db_;
};

TEST_F(SqliteTest, NewFileAndItsLogsAreTheOwnersAlone) {
  ASSERT_TRUE(db_->Run("INSERT INTO parents (name) VALUES ('x')"));
  // Counted while the connection is open, because SQLite removes the log and shared memory files
  // when the last connection closes cleanly.
  int files = 0;
  for (const auto& file : fs::directory_iterator(dir_->Path())) {
    ++files;
    EXPECT_EQ(file.status().permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << file.path();
  }
  EXPECT_EQ(files, 3);  // the database, its write-ahead log and its shared memory
}

TEST_F(SqliteTest, ValuesBoundByPositionComeBackAsTheyWere) {
  // Quotes and a NUL byte: values never become SQL text.
  const std::string tricky = std::string("it's \"odd\"; DROP TABLE parents; --\0end", 38);
  // The id 2^40 does not fit in 32 bits, so a narrowing bind or read would show. The length 38
  // given above is needed because a plain literal would end at the NUL byte.
  ASSERT_TRUE(db_->Run("INSERT INTO parents (id, name) VALUES (?1, ?2)", {std::int64_t{1} << 40, tricky}));
  ASSERT_TRUE(db_->Run("INSERT INTO parents (id, name) VALUES (?1, ?2)", {7, nullptr}));
  // A default string_view has a null data pointer. It has to be stored as empty text, not as NULL,
  // which is what sets row 8 apart from row 7.
  ASSERT_TRUE(db_->Run("INSERT INTO parents (id, name) VALUES (?1, ?2)", {8, std::string_view()}));

  auto query = db_->Prepare("SELECT id, name FROM parents ORDER BY id");
  ASSERT_TRUE(query);
  struct Row {
    std::int64_t id;
    bool null;
    std::string name;
  };
  // Sorted by id, not in the order of insertion: 7, 8, then 2^40.
  const Row expected[] = {{7, true, ""}, {8, false, ""}, {std::int64_t{1} << 40, false, tricky}};
  for (const auto& row : expected) {
    ASSERT_EQ(query->Step().value_or(false), true);
    EXPECT_EQ(query->Int64At(0), row.id);
    // A NULL column also reads as "" through TextAt, so IsNull is what tells the two apart.
    EXPECT_EQ(query->IsNull(1), row.null);
    EXPECT_EQ(query->TextAt(1), row.name);
  }
  // The fallback is true here, so that a failed Step is not mistaken for the end of the rows.
  EXPECT_EQ(query->Step().value_or(true), false);
}

TEST_F(SqliteTest, StatementCanBeBoundAgain) {
  auto insert = db_->Prepare("INSERT INTO parents (name) VALUES (?1)");
  ASSERT_TRUE(insert);
  // The second round binds to a statement that has already run, without preparing it again.
  for (const char* name : {"a", "b"}) {
    ASSERT_TRUE(insert->Bind({name}));
    ASSERT_TRUE(insert->Run());
  }
  EXPECT_THAT(names(), ::testing::ElementsAre("a", "b"));
  EXPECT_EQ(db_->LastInsertID(), 2);
}

TEST_F(SqliteTest, TransactionCommitsOnSuccessAndRollsBackOnFailure) {
  auto added = db_->Transaction([&]() -> Status { return db_->Run("INSERT INTO parents (name) VALUES ('kept')"); });
  EXPECT_TRUE(added);
  // The insert succeeds before the callback fails, so there is something to undo. The callback's
  // own error comes back unchanged, and names() then finds the first row alone.
  auto failed = db_->Transaction([&]() -> Result<int> {
    TRY(db_->Run("INSERT INTO parents (name) VALUES ('dropped')"));
    return fail("changed my mind");
  });
  EXPECT_EQ(test::errorText(failed), "changed my mind");
  EXPECT_THAT(names(), ::testing::ElementsAre("kept"));
}

TEST_F(SqliteTest, FailuresCarrySqlitesMessageAndCode) {
  // The codes for constraints are SQLite's extended ones, which tell a UNIQUE failure from a
  // foreign key failure. The message is matched as a substring, so added context does not matter.
  struct Case {
    std::string sql;
    int code;
    std::string message;
  };
  ASSERT_TRUE(db_->Run("INSERT INTO parents (id, name) VALUES (1, 'taken')"));
  const Case cases[] = {
      {"INSERT INTO parents (name) VALUES ('taken')", SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed"},
      // Foreign keys are enforced.
      {"INSERT INTO children (parent) VALUES (99)", SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed"},
      {"SELEC 1", SQLITE_ERROR, "syntax error"},
  };
  for (const auto& c : cases) {
    auto ran = db_->Run(c.sql);
    ASSERT_FALSE(ran) << c.sql;
    EXPECT_THAT(ran.error().Message(), HasSubstr(c.message)) << c.sql;
    ASSERT_TRUE(is<SqliteError>(ran.error())) << c.sql;
    EXPECT_EQ(as<SqliteError>(ran.error())->code, c.code) << c.sql;
  }
}

TEST_F(SqliteTest, BindingTheWrongNumberOfValuesFails) {
  auto ran = db_->Run("INSERT INTO parents (id, name) VALUES (?1, ?2)", {1});
  EXPECT_THAT(test::errorText(ran), HasSubstr("1 values for 2 parameters"));
}

TEST_F(SqliteTest, ReopenedFileKeepsItsRowsAndMode) {
  ASSERT_TRUE(db_->Run("INSERT INTO parents (name) VALUES ('kept')"));
  // Closes the first connection, so the row has to come from the file and not from a connection
  // still open.
  db_.reset();
  auto reopened = Database::Open(path());
  ASSERT_TRUE(reopened) << reopened.error().Message();
  db_.emplace(std::move(*reopened));
  EXPECT_THAT(names(), ::testing::ElementsAre("kept"));
  EXPECT_EQ(test::modeOf(path()), fs::perms(0600));
}

TEST(Sqlite, OpeningWhereNoFileCanBeFails) {
  // SQLite creates a missing file but not a missing directory. The error has to name the path that
  // was tried.
  auto db = Database::Open("/nonexistent-folder/x.sqlite");
  EXPECT_THAT(test::errorText(db), HasSubstr("sqlite: open /nonexistent-folder/x.sqlite"));
}

}  // namespace
}  // namespace ovrin::storage
