/*
 * Exercises the SQLite wrapper against real database files: opening, binding and reading values,
 * transactions, error reporting and file permissions. Each fixture test gets its own temporary
 * folder with a fresh database holding a parents table and a children table that refers to it.
 * Tests write through db_ and mostly read back through names() or a prepared query. One last test
 * needs no database and checks a failed open.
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
  void SetUp() override {
    auto dir = test::TempDir::create("ovrin-sqlite-test-");
    ASSERT_TRUE(dir) << dir.error().message();
    dir_.emplace(std::move(*dir));
    auto db = Database::open(path());
    ASSERT_TRUE(db) << db.error().message();
    db_.emplace(std::move(*db));
    // The UNIQUE name and the REFERENCES clause are there for the failure cases, which need one
    // constraint of each kind to break.
    ASSERT_TRUE(
        db_->exec("CREATE TABLE parents (id INTEGER PRIMARY KEY, name TEXT UNIQUE);"
                  "CREATE TABLE children (parent INTEGER REFERENCES parents (id), note TEXT);"));
  }

  fs::path path() const { return dir_->path() / "test.sqlite"; }

  // Returns the names in id order. A failing step reads as the end of the rows, so an error shows
  // up as a list that is too short.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    auto query = db_->prepare("SELECT name FROM parents ORDER BY id");
    EXPECT_TRUE(query) << query.error().message();
    while (query->step().value_or(false)) out.push_back(query->text_at(0));
    return out;
  }

  // Declared before db_ so that it is destroyed after it: the connection closes before its folder
  // goes away.
  std::optional<test::TempDir> dir_;
  std::optional<Database> db_;
};

TEST_F(SqliteTest, NewFileAndItsLogsAreTheOwnersAlone) {
  ASSERT_TRUE(db_->run("INSERT INTO parents (name) VALUES ('x')"));
  int files = 0;
  for (const auto& file : fs::directory_iterator(dir_->path())) {
    ++files;
    // The mask leaves only the permission bits, which must be exactly read and write for the
    // owner. The log files are checked too, since they hold row data like the database itself.
    EXPECT_EQ(file.status().permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << file.path();
  }
  EXPECT_EQ(files, 3);  // the database, its write-ahead log and its shared memory
}

TEST_F(SqliteTest, ValuesBoundByPositionComeBackAsTheyWere) {
  // Quotes and a NUL byte: values never become SQL text.
  const std::string tricky = std::string("it's \"odd\"; DROP TABLE parents; --\0end", 38);
  // 1 << 40 does not fit in 32 bits, so a narrowed id would come back wrong.
  ASSERT_TRUE(db_->run("INSERT INTO parents (id, name) VALUES (?1, ?2)", {std::int64_t{1} << 40, tricky}));
  ASSERT_TRUE(db_->run("INSERT INTO parents (id, name) VALUES (?1, ?2)", {7, nullptr}));
  // A default string_view has a null data pointer, yet it must be stored as empty text and not as
  // NULL.
  ASSERT_TRUE(db_->run("INSERT INTO parents (id, name) VALUES (?1, ?2)", {8, std::string_view()}));

  auto query = db_->prepare("SELECT id, name FROM parents ORDER BY id");
  ASSERT_TRUE(query);
  struct Row {
    std::int64_t id;
    bool null;
    std::string name;
  };
  // In id order, not the order of insertion. Rows 7 and 8 both read as an empty string, so only
  // is_null tells them apart.
  const Row expected[] = {{7, true, ""}, {8, false, ""}, {std::int64_t{1} << 40, false, tricky}};
  for (const auto& row : expected) {
    ASSERT_EQ(query->step().value_or(false), true);
    EXPECT_EQ(query->int64_at(0), row.id);
    EXPECT_EQ(query->is_null(1), row.null);
    EXPECT_EQ(query->text_at(1), row.name);
  }
  // Falls back to true, so that an error here fails the test instead of passing for the end of the
  // rows.
  EXPECT_EQ(query->step().value_or(true), false);
}

TEST_F(SqliteTest, StatementCanBeBoundAgain) {
  auto insert = db_->prepare("INSERT INTO parents (name) VALUES (?1)");
  ASSERT_TRUE(insert);
  for (const char* name : {"a", "b"}) {
    // Binding after a run must make the statement ready for another one. The table starts empty,
    // so the two rows get ids 1 and 2.
    ASSERT_TRUE(insert->bind({name}));
    ASSERT_TRUE(insert->run());
  }
  EXPECT_THAT(names(), ::testing::ElementsAre("a", "b"));
  EXPECT_EQ(db_->last_insert_id(), 2);
}

TEST_F(SqliteTest, TransactionCommitsOnSuccessAndRollsBackOnFailure) {
  auto added = db_->transaction([&]() -> Status { return db_->run("INSERT INTO parents (name) VALUES ('kept')"); });
  EXPECT_TRUE(added);
  auto failed = db_->transaction([&]() -> Result<int> {
    // This insert succeeds before the failure is returned, so the row's absence below proves a
    // rollback. The error from the callback comes out unchanged.
    TRY(db_->run("INSERT INTO parents (name) VALUES ('dropped')"));
    return fail("changed my mind");
  });
  EXPECT_EQ(test::error_text(failed), "changed my mind");
  EXPECT_THAT(names(), ::testing::ElementsAre("kept"));
}

TEST_F(SqliteTest, FailuresCarrySqlitesMessageAndCode) {
  struct Case {
    std::string sql;
    int code;
    std::string message;
  };
  ASSERT_TRUE(db_->run("INSERT INTO parents (id, name) VALUES (1, 'taken')"));
  const Case cases[] = {
      {"INSERT INTO parents (name) VALUES ('taken')", SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed"},
      // Foreign keys are enforced.
      {"INSERT INTO children (parent) VALUES (99)", SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed"},
      {"SELEC 1", SQLITE_ERROR, "syntax error"},
  };
  // The constraint codes are SQLite's extended ones, which tell a unique violation from a foreign
  // key violation. Foreign keys are a setting of each connection, so the 99 case also shows that
  // open() leaves them on.
  for (const auto& c : cases) {
    auto ran = db_->run(c.sql);
    ASSERT_FALSE(ran) << c.sql;
    EXPECT_THAT(ran.error().message(), HasSubstr(c.message)) << c.sql;
    // Must hold before the cast on the next line is dereferenced.
    ASSERT_TRUE(is<SqliteError>(ran.error())) << c.sql;
    EXPECT_EQ(as<SqliteError>(ran.error())->code, c.code) << c.sql;
  }
}

TEST_F(SqliteTest, BindingTheWrongNumberOfValuesFails) {
  // SQLite itself treats an unbound parameter as NULL, so without this check the row would be
  // stored with no name.
  auto ran = db_->run("INSERT INTO parents (id, name) VALUES (?1, ?2)", {1});
  EXPECT_THAT(test::error_text(ran), HasSubstr("1 values for 2 parameters"));
}

TEST_F(SqliteTest, ReopenedFileKeepsItsRowsAndMode) {
  ASSERT_TRUE(db_->run("INSERT INTO parents (name) VALUES ('kept')"));
  // Closes the first connection before the file is opened again, so the row has to come from disk.
  db_.reset();
  auto reopened = Database::open(path());
  ASSERT_TRUE(reopened) << reopened.error().message();
  // names() reads through db_, so the new connection has to take its place.
  db_.emplace(std::move(*reopened));
  EXPECT_THAT(names(), ::testing::ElementsAre("kept"));
  EXPECT_EQ(test::mode_of(path()), fs::perms(0600));
}

TEST(Sqlite, OpeningWhereNoFileCanBeFails) {
  // SQLite can create a missing file but not a missing folder. The message must carry the path
  // that was asked for.
  auto db = Database::open("/nonexistent-folder/x.sqlite");
  EXPECT_THAT(test::error_text(db), HasSubstr("sqlite: open /nonexistent-folder/x.sqlite"));
}

}  // namespace
}  // namespace ovrin::storage
