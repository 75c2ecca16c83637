/*
 * Keeps users, sign-in codes, devices and activity entries in one SQLite database. The public
 * methods take mu_ for their whole run, so the request threads use the single connection one after
 * the other; redeemInTransaction, userIDFor and readEntries take no lock and count on the caller
 * holding it. A sign-in goes from AddCode to RedeemCode, which creates the user if needed and a
 * device row. That row's token digest then identifies the device in DeviceByToken until SignOut
 * revokes it.
 */
#include "account-service/account_store.h"

#include <fmt/format.h>

#include "account-service/api_errors.h"

namespace ovrin::account_service {
namespace {

using std::chrono::milliseconds;

// Runs on each Open, hence IF NOT EXISTS. An existing table is left as it is, so a column added
// here does not reach a database that already has the table. The log index has the same order as
// kNewestFirst, so a page can be read without sorting the account's entries.
constexpr std::string_view kSchema = R"(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  created_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sign_in_codes (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL,
  salt TEXT NOT NULL,
  digest TEXT NOT NULL,
  issued_ms INTEGER NOT NULL,
  expires_ms INTEGER NOT NULL,
  wrong_tries INTEGER NOT NULL DEFAULT 0,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS sign_in_codes_by_email ON sign_in_codes (email, issued_ms);
CREATE TABLE IF NOT EXISTS devices (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users (id),
  token_digest TEXT NOT NULL UNIQUE,
  platform TEXT,
  device_name TEXT,
  fingerprint TEXT,
  created_ms INTEGER NOT NULL,
  revoked_ms INTEGER
);
CREATE TABLE IF NOT EXISTS log_entries (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users (id),
  device_id INTEGER NOT NULL REFERENCES devices (id),
  ts TEXT NOT NULL,
  ts_seconds INTEGER NOT NULL,
  ts_nanos INTEGER NOT NULL,
  version TEXT,
  action_name TEXT NOT NULL,
  target TEXT,
  url TEXT,
  data TEXT,
  reason TEXT,
  error TEXT
);
CREATE INDEX IF NOT EXISTS log_entries_newest_first
  ON log_entries (user_id, ts_seconds DESC, ts_nanos DESC, id DESC);
)";

// entryAt reads these columns by position, so the two have to change together.
constexpr std::string_view kEntryColumns =
    "id, ts, ts_seconds, ts_nanos, version, action_name, target, url, data, reason, error";
// The id settles ties between entries with the same time. Paging relies on that, since it needs
// one definite order.
constexpr std::string_view kNewestFirst = "ORDER BY ts_seconds DESC, ts_nanos DESC, id DESC";

// A live code: not spent, not expired, tries left. Parameters ?1 email,
// ?2 now, ?3 tries allowed.
constexpr std::string_view kLiveCode = "email = ?1 AND used = 0 AND expires_ms > ?2 AND wrong_tries < ?3";

std::int64_t toMs(std::chrono::seconds d) { return std::chrono::duration_cast<milliseconds>(d).count(); }

// Keeps NULL apart from empty text, which TextAt alone would not.
std::optional<std::string> optionalTextAt(const storage::Statement& row, int column) {
  if (row.IsNull(column)) return std::nullopt;
  return row.TextAt(column);
}

// Expects a row selected with kEntryColumns. The version is column 4 and the action name column 5,
// although the fields are set here in the other order.
StoredEntry entryAt(const storage::Statement& row) {
  return StoredEntry{
      .id = row.Int64At(0),
      .entry = {.ts = row.TextAt(1),
                .time = {.seconds = row.Int64At(2), .nanos = row.Int64At(3)},
                .actionName = row.TextAt(5),
                .version = optionalTextAt(row, 4),
                .target = optionalTextAt(row, 6),
                .url = optionalTextAt(row, 7),
                .data = optionalTextAt(row, 8),
                .reason = optionalTextAt(row, 9),
                .error = optionalTextAt(row, 10)},
  };
}

// Counts the bytes of text alone, without ids, numbers or JSON syntax, so it is an estimate of an
// entry's size in an answer.
std::size_t textBytes(const ActivityEntry& entry) {
  std::size_t total = entry.ts.size() + entry.actionName.size();
  for (const auto* member : {&entry.version, &entry.target, &entry.url, &entry.data, &entry.reason, &entry.error}) {
    if (*member) total += (*member)->size();
  }
  return total;
}

}  // namespace

Result<std::unique_ptr<AccountStore>> AccountStore::Open(const std::filesystem::path& path, StoreRules rules) {
  auto db = TRY(storage::Database::Open(path));
  TRY(db.Exec(kSchema));
  return std::unique_ptr<AccountStore>(new AccountStore(std::move(db), std::move(rules)));
}

// The clock comes from the rules, so whoever opens the store decides what time it is.
std::int64_t AccountStore::nowMs() const {
  return std::chrono::duration_cast<milliseconds>(rules_.now().time_since_epoch()).count();
}

Status AccountStore::AddCode(std::string_view email, const SealedCode& code) {
  std::lock_guard lock(mu_);
  const auto now = nowMs();
  // Codes issued after this moment count toward the limit. With a window of 60 seconds and now at
  // 100000 ms, that means later than 40000.
  const auto windowStart = now - toMs(kCodeWindow);
  // Count, cleanup and insert form one transaction, and a refusal rolls back without storing a
  // code. The cleanup covers all addresses, but it spares an expired code that is still inside the
  // window, because deleting it would lower the count and let too many new ones through.
  return db_.Transaction([&]() -> Status {
    auto recent = TRY(db_.Prepare("SELECT count(*) FROM sign_in_codes WHERE email = ?1 AND issued_ms > ?2"));
    TRY(recent.Bind({email, windowStart}));
    // count(*) yields a row even when nothing matches, so there is no need to check for one.
    TRY(recent.Step());
    // Tested before the insert: with a limit of 3, the third code is still stored and the fourth
    // is refused.
    if (recent.Int64At(0) >= kCodesPerWindow) {
      return fail(Error::Of<TooManyRequests>("too many codes asked for this address; try again in a minute"));
    }
    // Codes past their life and outside the window serve nothing any more.
    TRY(db_.Run("DELETE FROM sign_in_codes WHERE expires_ms <= ?1 AND issued_ms <= ?2", {now, windowStart}));
    return db_.Run("INSERT INTO sign_in_codes (email, salt, digest, issued_ms, expires_ms) VALUES (?1, ?2, ?3, ?4, ?5)",
                   {email, code.salt, code.digest, now, now + toMs(rules_.codeLifetime)});
  });
}

Result<std::int64_t> AccountStore::RedeemCode(std::string_view email, std::string_view code, const DeviceInfo& device,
                                               std::string_view tokenDigest) {
  std::lock_guard lock(mu_);
  // A wrong try is committed too: it is counted.
  auto userID = TRY(db_.Transaction([&] { return redeemInTransaction(email, code, device, tokenDigest); }));
  // An empty result means the try was wrong and has been counted. The error is raised out here
  // because returning it from the transaction would roll the count back.
  if (!userID) return fail(Error::Of<InvalidCode>("wrong or expired code"));
  return *userID;
}

// Returns the user's id for a matching code and nullopt for a wrong one; real errors undo the
// transaction. It must run inside one with mu_ held.
Result<std::optional<std::int64_t>> AccountStore::redeemInTransaction(std::string_view email, std::string_view code,
                                                                        const DeviceInfo& device,
                                                                        std::string_view tokenDigest) {
  // One reading of the clock serves the search and the count of wrong tries, so both see the same
  // set of live codes.
  const auto now = nowMs();
  std::optional<std::int64_t> matched;
  {
    // An address can have several live codes, and each of them may match. The surrounding block
    // ends the statement before the writes below begin.
    auto live = TRY(db_.Prepare(fmt::format("SELECT id, salt, digest FROM sign_in_codes WHERE {}", kLiveCode)));
    TRY(live.Bind({email, now, kWrongTriesAllowed}));
    while (TRY(live.Step())) {
      // After a match the loop still runs to the last row but compares no further codes, so the
      // first match stands.
      if (!matched && codeMatches({.salt = live.TextAt(1), .digest = live.TextAt(2)}, code)) {
        matched = live.Int64At(0);
      }
    }
  }
  if (!matched) {
    // The guess was compared with every live code of the address, so it counts against each: with
    // two live codes both go up by one. A code that reaches the allowed number is no longer live,
    // and with no live codes the update changes nothing.
    TRY(db_.Run(fmt::format("UPDATE sign_in_codes SET wrong_tries = wrong_tries + 1 WHERE {}", kLiveCode),
                {email, now, kWrongTriesAllowed}));
    return std::nullopt;
  }
  // Spending the code and adding the device belong to the same transaction, so a failure further
  // down leaves the code usable.
  TRY(db_.Run("UPDATE sign_in_codes SET used = 1 WHERE id = ?1", {*matched}));
  const auto userID = TRY(userIDFor(email));
  TRY(
      db_.Run("INSERT INTO devices (user_id, token_digest, platform, device_name, fingerprint, created_ms) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
              {userID, tokenDigest, storage::textOrNull(device.platform), storage::textOrNull(device.deviceName),
               storage::textOrNull(device.fingerprint), now}));
  return userID;
}

// Inserts first and lets a conflict pass, so new and known addresses take the same path. The id is
// then selected by email, because an insert that did nothing gives no id of its own.
Result<std::int64_t> AccountStore::userIDFor(std::string_view email) {
  TRY(db_.Run("INSERT INTO users (email, created_ms) VALUES (?1, ?2) ON CONFLICT (email) DO NOTHING",
              {email, nowMs()}));
  auto query = TRY(db_.Prepare("SELECT id FROM users WHERE email = ?1"));
  TRY(query.Bind({email}));
  if (!TRY(query.Step())) return fail("the account just made is not there");
  return query.Int64At(0);
}

// An unknown token and a revoked one give the same error, so the caller cannot tell which it was.
Result<Device> AccountStore::DeviceByToken(std::string_view tokenDigest) {
  std::lock_guard lock(mu_);
  auto query = TRY(db_.Prepare("SELECT id, user_id FROM devices WHERE token_digest = ?1 AND revoked_ms IS NULL"));
  TRY(query.Bind({tokenDigest}));
  if (!TRY(query.Step())) return fail(Error::Of<Unauthorized>("unknown or signed-out device token"));
  return Device{.id = query.Int64At(0), .userID = query.Int64At(1)};
}

// Marks the row instead of deleting it, because log entries refer to their device.
Status AccountStore::SignOut(const Device& device) {
  std::lock_guard lock(mu_);
  return db_.Run("UPDATE devices SET revoked_ms = ?1 WHERE id = ?2", {nowMs(), device.id});
}

// The id is expected to come from a device row, so a missing user is a plain failure and not an
// error of the request's own kind.
Result<User> AccountStore::GetUser(std::int64_t id) {
  std::lock_guard lock(mu_);
  auto query = TRY(db_.Prepare("SELECT id, email FROM users WHERE id = ?1"));
  TRY(query.Bind({id}));
  if (!TRY(query.Step())) return fail(fmt::format("user {} is not there", id));
  return User{.id = query.Int64At(0), .email = query.TextAt(1)};
}

// Stores the time twice: ts as text, to be given back as it came, and seconds with nanoseconds for
// sorting.
Status AccountStore::AddEntry(const Device& device, const ActivityEntry& entry) {
  std::lock_guard lock(mu_);
  return db_.Run(
      "INSERT INTO log_entries (user_id, device_id, ts, ts_seconds, ts_nanos, version, action_name, target, url, "
      "data, reason, error) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
      {device.userID, device.id, entry.ts, entry.time.seconds, entry.time.nanos, storage::textOrNull(entry.version),
       entry.actionName, storage::textOrNull(entry.target), storage::textOrNull(entry.url),
       storage::textOrNull(entry.data), storage::textOrNull(entry.reason), storage::textOrNull(entry.error)});
}

// Pages by position in the order, not by offset, so entries added between two requests neither
// repeat nor shift the rows that follow. Without page.before it starts at the newest.
Result<std::vector<StoredEntry>> AccountStore::Entries(std::int64_t userID, const LogPage& page) {
  std::lock_guard lock(mu_);
  if (!page.before) {
    auto query = TRY(db_.Prepare(
        fmt::format("SELECT {} FROM log_entries WHERE user_id = ?1 {} LIMIT ?2", kEntryColumns, kNewestFirst)));
    TRY(query.Bind({userID, page.limit}));
    return readEntries(query);
  }
  // The user id is part of the search, so an entry of another account is refused just like one
  // that does not exist.
  auto last = TRY(db_.Prepare("SELECT ts_seconds, ts_nanos FROM log_entries WHERE id = ?1 AND user_id = ?2"));
  TRY(last.Bind({*page.before, userID}));
  if (!TRY(last.Step())) return fail(invalidRequest("before: not one of this account's entries"));
  // Compares time and id as one row value. Take entries (100, 5, id 9), (100, 5, id 7) and (100,
  // 2, id 8) in this order: before=9 gives 7 and then 8, although 7 has the same time as 9.
  auto query = TRY(db_.Prepare(fmt::format(
      "SELECT {} FROM log_entries WHERE user_id = ?1 AND (ts_seconds, ts_nanos, id) < (?2, ?3, ?4) {} LIMIT ?5",
      kEntryColumns, kNewestFirst)));
  TRY(query.Bind({userID, last.Int64At(0), last.Int64At(1), *page.before, page.limit}));
  return readEntries(query);
}

// Stops at the query's limit or once the text reaches kMaxPageBytes, so a short page does not mean
// the log has ended.
Result<std::vector<StoredEntry>> AccountStore::readEntries(storage::Statement& query) {
  std::vector<StoredEntry> out;
  std::size_t bytes = 0;
  // The size is tested before a row is fetched, so an oversized first entry still comes through
  // and paging can move on. If the cap were 100 bytes and the entries 60 each, two would be
  // returned, 120 bytes in total.
  while (bytes < kMaxPageBytes && TRY(query.Step())) {
    out.push_back(entryAt(query));
    bytes += textBytes(out.back().entry);
  }
  return out;
}

}  // namespace ovrin::account_service
