#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ovrin::storage {

// A failure SQLite reported. code is its extended result code
// (SQLITE_BUSY, SQLITE_CONSTRAINT_UNIQUE, ...), what callers decide by.
struct SqliteError : ErrorKind {
  explicit SqliteError(int resultCode) : code(resultCode) {}
  int code;
};

// A parameter's value; text is copied when bound.
using Value = std::variant<std::nullptr_t, std::int64_t, std::string_view>;

// The text, or NULL when there is none.
Value textOrNull(const std::optional<std::string>& text);

// A prepared statement: parameters bound by position, then stepped row by row.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds values to ?1, ?2, ... in order, starting the statement over; their
  // number must be the statement's.
  Status Bind(std::initializer_list<Value> values);

  // Moves to the next row: true while there is one, false at the end.
  Result<bool> Step();
  // Steps to the end, for statements without rows.
  Status Run();

  // Columns of the current row, counted from 0.
  bool IsNull(int column) const;
  std::int64_t Int64At(int column) const;
  std::string TextAt(int column) const;  // "" for NULL

 private:
  friend class Database;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Error failure(std::string_view doing, int code) const;

  sqlite3_stmt* stmt_ = nullptr;
};

// One connection to a database file. SQLite serialises calls from several
// threads, but a transaction belongs to the whole connection: callers that
// run transactions from several threads take turns themselves.
class Database {
 public:
  // Opens path, creating it readable and writable by its owner alone, with
  // write-ahead logging, a busy timeout and foreign keys enforced.
  static Result<Database> Open(const std::filesystem::path& path);

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs SQL text of one or more statements without parameters: the schema.
  Status Exec(std::string_view sql);
  Result<Statement> Prepare(std::string_view sql);
  // Prepares, binds and runs a statement without rows.
  Status Run(std::string_view sql, std::initializer_list<Value> values = {});
  // The row id of the last INSERT on this connection.
  std::int64_t LastInsertID() const;

  // Runs fn, which returns a Result, in a transaction that takes the write
  // lock at once: committed when fn succeeds, rolled back when it fails.
  template <class F>
  auto Transaction(F&& fn) -> std::invoke_result_t<F&> {
    TRY(Exec("BEGIN IMMEDIATE"));
    auto result = fn();
    if (!result) {
      rollback();
      return result;
    }
    if (auto committed = Exec("COMMIT"); !committed) {
      rollback();
      return fail(std::move(committed).error());
    }
    return result;
  }

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  void rollback();
  void close();

  sqlite3* db_ = nullptr;
};

}  // namespace ovrin::storage
