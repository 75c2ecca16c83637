/*
 * Keeps users, sign-in codes, devices and log entries in SQLite and enforces the limits on codes.
 * A sign-in starts with add_code, which stores a sealed code; redeem_code spends it and records a
 * device under a token digest; device_by_token then finds that device for later requests until
 * sign_out revokes it. The public operations on an open store lock mu_, which is not recursive, so
 * the private helpers rely on their caller's lock and must not call back into the public ones.
 */
#include "account-service/account_store.h"

#include <fmt/format.h>

#include "account-service/api_errors.h"

namespace ovrin::account_service {
namespace {

using std::chrono::milliseconds;

// Runs at every open; IF NOT EXISTS leaves present tables untouched, so a column changed here does
// not reach an existing database file. A NULL revoked_ms marks a device still signed in. Entries
// keep ts as text to give back and as two numbers to sort by.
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

// entry_at reads these by position, so a change of order here needs the same change there.
constexpr std::string_view kEntryColumns =
    "id, ts, ts_seconds, ts_nanos, version, action_name, target, url, data, reason, error";
// The id breaks ties between equal times, which gives every entry a definite place; the row
// comparison in entries depends on the same three keys in this order.
constexpr std::string_view kNewestFirst = "ORDER BY ts_seconds DESC, ts_nanos DESC, id DESC";

// A live code: not spent, not expired, tries left. Parameters ?1 email,
// ?2 now, ?3 tries allowed.
constexpr std::string_view kLiveCode = "email = ?1 AND used = 0 AND expires_ms > ?2 AND wrong_tries < ?3";

std::int64_t to_ms(std::chrono::seconds d) { return std::chrono::duration_cast<milliseconds>(d).count(); }

// Keeps NULL apart from empty text: a member that was not posted comes back absent, an empty one
// comes back empty.
std::optional<std::string> optional_text_at(const storage::Statement& row, int column) {
  if (row.is_null(column)) return std::nullopt;
  return row.text_at(column);
}

StoredEntry entry_at(const storage::Statement& row) {
  return StoredEntry{
      .id = row.int64_at(0),
      .entry = {.ts = row.text_at(1),
                .time = {.seconds = row.int64_at(2), .nanos = row.int64_at(3)},
                .action_name = row.text_at(5),
                .version = optional_text_at(row, 4),
                .target = optional_text_at(row, 6),
                .url = optional_text_at(row, 7),
                .data = optional_text_at(row, 8),
                .reason = optional_text_at(row, 9),
                .error = optional_text_at(row, 10)},
  };
}

// Counts text only, not numbers or JSON punctuation, so the answer built from a page is somewhat
// larger than this sum.
std::size_t text_bytes(const ActivityEntry& entry) {
  std::size_t total = entry.ts.size() + entry.action_name.size();
  for (const auto* member : {&entry.version, &entry.target, &entry.url, &entry.data, &entry.reason, &entry.error}) {
    if (*member) total += (*member)->size();
  }
  return total;
}

}  // namespace

// The schema is in place before any store exists. The constructor is private, which rules out
// make_unique.
Result<std::unique_ptr<AccountStore>> AccountStore::open(const std::filesystem::path& path, StoreRules rules) {
  auto db = TRY(storage::Database::open(path));
  TRY(db.exec(kSchema));
  return std::unique_ptr<AccountStore>(new AccountStore(std::move(db), std::move(rules)));
}

std::int64_t AccountStore::now_ms() const {
  return std::chrono::duration_cast<milliseconds>(rules_.now().time_since_epoch()).count();
}

// Counting and inserting under one lock and in one transaction keeps two simultaneous requests
// from both taking the last slot. At now = 100000 the window starts at 40000: a code issued at
// 40001 counts, one issued at 40000 does not.
Status AccountStore::add_code(std::string_view email, const SealedCode& code) {
  std::lock_guard lock(mu_);
  const auto now = now_ms();
  const auto window_start = now - to_ms(kCodeWindow);
  return db_.transaction([&]() -> Status {
    auto recent = TRY(db_.prepare("SELECT count(*) FROM sign_in_codes WHERE email = ?1 AND issued_ms > ?2"));
    TRY(recent.bind({email, window_start}));
    TRY(recent.step());
    // The count takes in spent codes as well, so using a code does not free a slot.
    if (recent.int64_at(0) >= kCodesPerWindow) {
      return fail(Error::of<TooManyRequests>("too many codes asked for this address; try again in a minute"));
    }
    // Codes past their life and outside the window serve nothing any more.
    TRY(db_.run("DELETE FROM sign_in_codes WHERE expires_ms <= ?1 AND issued_ms <= ?2", {now, window_start}));
    return db_.run("INSERT INTO sign_in_codes (email, salt, digest, issued_ms, expires_ms) VALUES (?1, ?2, ?3, ?4, ?5)",
                   {email, code.salt, code.digest, now, now + to_ms(rules_.code_lifetime)});
  });
}

Result<std::int64_t> AccountStore::redeem_code(std::string_view email, std::string_view code, const DeviceInfo& device,
                                               std::string_view token_digest) {
  std::lock_guard lock(mu_);
  // A wrong try is committed too: it is counted.
  auto user_id = TRY(db_.transaction([&] { return redeem_in_transaction(email, code, device, token_digest); }));
  // No match arrives here as an empty optional, not as an Error, so the transaction commits the
  // raised wrong_tries before InvalidCode is made.
  if (!user_id) return fail(Error::of<InvalidCode>("wrong or expired code"));
  return *user_id;
}

Result<std::optional<std::int64_t>> AccountStore::redeem_in_transaction(std::string_view email, std::string_view code,
                                                                        const DeviceInfo& device,
                                                                        std::string_view token_digest) {
  // Both queries on live codes use this one reading, so a code cannot expire between being
  // compared and being charged for a wrong try.
  const auto now = now_ms();
  std::optional<std::int64_t> matched;
  {
    // An address may have several live codes, each with its own salt, so the comparison is made
    // row by row here and not in SQL. The block ends the statement's life before the writes below.
    auto live = TRY(db_.prepare(fmt::format("SELECT id, salt, digest FROM sign_in_codes WHERE {}", kLiveCode)));
    TRY(live.bind({email, now, kWrongTriesAllowed}));
    while (TRY(live.step())) {
      if (!matched && code_matches({.salt = live.text_at(1), .digest = live.text_at(2)}, code)) {
        matched = live.int64_at(0);
      }
    }
  }
  if (!matched) {
    // Charges every live code, since a wrong guess belongs to none in particular. With two codes
    // at 4 and 1 wrong tries, they go to 5 and 2, and the first is no longer live. Without live
    // codes no row changes.
    TRY(db_.run(fmt::format("UPDATE sign_in_codes SET wrong_tries = wrong_tries + 1 WHERE {}", kLiveCode),
                {email, now, kWrongTriesAllowed}));
    return std::nullopt;
  }
  TRY(db_.run("UPDATE sign_in_codes SET used = 1 WHERE id = ?1", {*matched}));
  // The user has to exist before the device row that references it.
  const auto user_id = TRY(user_id_for(email));
  TRY(
      db_.run("INSERT INTO devices (user_id, token_digest, platform, device_name, fingerprint, created_ms) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
              {user_id, token_digest, storage::text_or_null(device.platform), storage::text_or_null(device.device_name),
               storage::text_or_null(device.fingerprint), now}));
  return user_id;
}

// An existing address makes the insert do nothing and keeps its created_ms; the SELECT then finds
// the id in both cases, which a last-insert id would not.
Result<std::int64_t> AccountStore::user_id_for(std::string_view email) {
  TRY(db_.run("INSERT INTO users (email, created_ms) VALUES (?1, ?2) ON CONFLICT (email) DO NOTHING",
              {email, now_ms()}));
  auto query = TRY(db_.prepare("SELECT id FROM users WHERE email = ?1"));
  TRY(query.bind({email}));
  if (!TRY(query.step())) return fail("the account just made is not there");
  return query.int64_at(0);
}

Result<Device> AccountStore::device_by_token(std::string_view token_digest) {
  std::lock_guard lock(mu_);
  auto query = TRY(db_.prepare("SELECT id, user_id FROM devices WHERE token_digest = ?1 AND revoked_ms IS NULL"));
  TRY(query.bind({token_digest}));
  if (!TRY(query.step())) return fail(Error::of<Unauthorized>("unknown or signed-out device token"));
  return Device{.id = query.int64_at(0), .user_id = query.int64_at(1)};
}

// The row is kept, only marked, because log entries refer to their device by id.
Status AccountStore::sign_out(const Device& device) {
  std::lock_guard lock(mu_);
  return db_.run("UPDATE devices SET revoked_ms = ?1 WHERE id = ?2", {now_ms(), device.id});
}

Result<User> AccountStore::user(std::int64_t id) {
  std::lock_guard lock(mu_);
  auto query = TRY(db_.prepare("SELECT id, email FROM users WHERE id = ?1"));
  TRY(query.bind({id}));
  // Ids come from device rows, so a missing user is the service's own failure and carries no kind
  // of its own.
  if (!TRY(query.step())) return fail(fmt::format("user {} is not there", id));
  return User{.id = query.int64_at(0), .email = query.text_at(1)};
}

Status AccountStore::add_entry(const Device& device, const ActivityEntry& entry) {
  std::lock_guard lock(mu_);
  return db_.run(
      "INSERT INTO log_entries (user_id, device_id, ts, ts_seconds, ts_nanos, version, action_name, target, url, "
      "data, reason, error) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
      {device.user_id, device.id, entry.ts, entry.time.seconds, entry.time.nanos, storage::text_or_null(entry.version),
       entry.action_name, storage::text_or_null(entry.target), storage::text_or_null(entry.url),
       storage::text_or_null(entry.data), storage::text_or_null(entry.reason), storage::text_or_null(entry.error)});
}

// Pages continue from an entry's position, not from an offset, so entries arriving between two
// reads do not shift the next page. An id belonging to another user gets the same error as one
// that does not exist.
Result<std::vector<StoredEntry>> AccountStore::entries(std::int64_t user_id, const LogPage& page) {
  std::lock_guard lock(mu_);
  if (!page.before) {
    auto query = TRY(db_.prepare(
        fmt::format("SELECT {} FROM log_entries WHERE user_id = ?1 {} LIMIT ?2", kEntryColumns, kNewestFirst)));
    TRY(query.bind({user_id, page.limit}));
    return read_entries(query);
  }
  auto last = TRY(db_.prepare("SELECT ts_seconds, ts_nanos FROM log_entries WHERE id = ?1 AND user_id = ?2"));
  TRY(last.bind({*page.before, user_id}));
  if (!TRY(last.step())) return fail(invalid_request("before: not one of this account's entries"));
  // The tuple is compared left to right. After the entry (100, 5, 42) come (100, 5, 41), (100, 4,
  // 90) and anything at second 99, but not (100, 5, 43), which was on an earlier page.
  auto query = TRY(db_.prepare(fmt::format(
      "SELECT {} FROM log_entries WHERE user_id = ?1 AND (ts_seconds, ts_nanos, id) < (?2, ?3, ?4) {} LIMIT ?5",
      kEntryColumns, kNewestFirst)));
  TRY(query.bind({user_id, last.int64_at(0), last.int64_at(1), *page.before, page.limit}));
  return read_entries(query);
}

Result<std::vector<StoredEntry>> AccountStore::read_entries(storage::Statement& query) {
  std::vector<StoredEntry> out;
  std::size_t bytes = 0;
  // The size is tested before each step, so the entry that crosses the limit is still included: at
  // 1.9 MiB another 200 KiB entry is added, then reading stops. A page shorter than its limit
  // therefore does not prove that there are no more entries.
  while (bytes < kMaxPageBytes && TRY(query.step())) {
    out.push_back(entry_at(query));
    bytes += text_bytes(out.back().entry);
  }
  return out;
}

}  // namespace ovrin::account_service
