/*
 * Wraps SQLite's C handles in two owning, move-only types. Database opens the connection and
 * prepares Statements, which are bound, stepped and then read column by column. Each wrapper
 * releases its handle when destroyed, and a moved-from one holds null, which SQLite's finalize and
 * close accept. Failures SQLite reports become Errors that carry its result code and, where a
 * statement is involved, a shortened quote of it.
 */
#include "storage/sqlite.h"

#include <sqlite3.h>

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/quote.h"
#include "base/text.h"

namespace ovrin::storage {
namespace {

// Another connection holding the write lock is waited for this long.
constexpr int kBusyTimeoutMs = 5000;
// Statements in messages are cut to this many bytes.
constexpr std::size_t kQuotedSQL = 60;

// sqlite3_errmsg describes the connection's latest call, so this must run before anything else
// uses db. Without a connection, only the general text for code is available.
Error sqliteFailure(std::string doing, sqlite3* db, int code) {
  const char* reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return Error::Of<SqliteError>(fmt::format("sqlite: {}: {}", doing, reason), code);
}

std::string quotedSQL(std::string_view sql) { return quote(truncateUTF8(trim(sql), kQuotedSQL)); }

// Only the owner may read the file: it holds what the program keeps for
// itself. A new file is still empty here, so nothing leaked before.
Status restrictToOwner(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);
  if (ec) return fail(fmt::format("sqlite: open {}: {}", path.string(), ec.message()));
  return {};
}

}  // namespace

// The value is a view into text, which must therefore outlive it; binding makes the copy.
Value textOrNull(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return std::string_view(*text);
}

Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement held so far is finalised before its pointer is replaced, or it would leak.
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Error Statement::failure(std::string_view doing, int code) const {
  return sqliteFailure(fmt::format("{} {}", doing, quotedSQL(sqlite3_sql(stmt_))), sqlite3_db_handle(stmt_), code);
}

Status Statement::Bind(std::initializer_list<Value> values) {
  // SQLite refuses to bind to a statement that has been stepped and not reset. The result is
  // ignored because it only repeats a failure that Step already reported.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  const int wanted = sqlite3_bind_parameter_count(stmt_);
  // SQLite's count is the highest parameter number, so "a = ?1 OR b = ?1" wants one value, not
  // two.
  if (static_cast<std::size_t>(wanted) != values.size()) {
    return fail(fmt::format("sqlite: bind {}: {} values for {} parameters", quotedSQL(sqlite3_sql(stmt_)),
                            values.size(), wanted));
  }
  int index = 0;
  for (const Value& value : values) {
    ++index;
    int code = SQLITE_OK;
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      code = sqlite3_bind_int64(stmt_, index, *number);
    } else if (const auto* text = std::get_if<std::string_view>(&value)) {
      // A null pointer would bind NULL instead of the empty text.
      const char* data = text->data() != nullptr ? text->data() : "";
      // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's string may go away
      // after Bind.
      code = sqlite3_bind_text64(stmt_, index, data, text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      code = sqlite3_bind_null(stmt_, index);
    }
    if (code != SQLITE_OK) return fail(failure(fmt::format("bind ?{} of", index), code));
  }
  return {};
}

// Callers stop at false: stepping again would run the statement from its start.
Result<bool> Statement::Step() {
  const int code = sqlite3_step(stmt_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return fail(failure("step", code));
}

Status Statement::Run() {
  while (TRY(Step())) {
  }
  return {};
}

// Ask before reading the column as another type, since SQLite leaves the type undefined after a
// conversion. It also tells NULL from the 0 or "" that the readers below return for it.
bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Statement::Int64At(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::TextAt(int column) const {
  // The text is fetched before its size: the fetch may convert the value, and the size must be
  // that of the converted text. Using the size also keeps zero bytes inside the text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

Result<Database> Database::Open(const std::filesystem::path& path) {
  std::error_code ec;
  // Asked before opening, which creates a missing file; afterwards a new database could not be
  // told from an old one.
  const bool existed = std::filesystem::exists(path, ec);
  sqlite3* handle = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // A handle comes back even when opening failed, and must be closed.
  Database db(handle);
  if (code != SQLITE_OK) return fail(sqliteFailure(fmt::format("open {}", path.string()), handle, code));
  // Makes later failures specific: a duplicate key gives SQLITE_CONSTRAINT_UNIQUE rather than
  // plain SQLITE_CONSTRAINT.
  sqlite3_extended_result_codes(handle, 1);
  // Before the log files exist: SQLite gives them the database's mode.
  if (!existed) TRY(restrictToOwner(path));
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  // Foreign key enforcement is a setting of the connection, not of the file, so it is switched on
  // at every opening. If this fails, db closes the handle on return.
  TRY_WRAP(db.Exec("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;"), fmt::format("open {}", path.string()));
  return db;
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Database::~Database() { close(); }

void Database::close() {
  // Every statement is finalised by its owner first; v2 copes if one is not.
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

Status Database::Exec(std::string_view sql) {
  // sqlite3_exec needs text ending in a zero byte, which a string_view does not promise.
  const std::string text(sql);
  const int code = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return fail(sqliteFailure(fmt::format("exec {}", quotedSQL(sql)), db_, code));
  return {};
}

Result<Statement> Database::Prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (code != SQLITE_OK) return fail(sqliteFailure(fmt::format("prepare {}", quotedSQL(sql)), db_, code));
  // SQLite reports success without a statement for blank text or a lone comment.
  if (stmt == nullptr) return fail(fmt::format("sqlite: prepare {}: no statement", quotedSQL(sql)));
  return Statement(stmt);
}

Status Database::Run(std::string_view sql, std::initializer_list<Value> values) {
  auto statement = TRY(Prepare(sql));
  TRY(statement.Bind(values));
  return statement.Run();
}

// Shared by the connection: an insert by another thread in between changes the answer.
std::int64_t Database::LastInsertID() const { return sqlite3_last_insert_rowid(db_); }

void Database::rollback() {
  // Some failures end the transaction themselves.
  if (sqlite3_get_autocommit(db_) == 0) (void)Exec("ROLLBACK");
}

}  // namespace ovrin::storage
