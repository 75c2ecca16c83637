#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "account-service/activity_entry.h"
#include "account-service/records.h"
#include "account-service/requests.h"
#include "account-service/sign_in_codes.h"
#include "base/error.h"
#include "storage/sqlite.h"

namespace ovrin::account_service {

// Where the store reads the time; tests turn it by hand.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

struct StoreRules {
  std::chrono::seconds codeLifetime{600};
  WallClock now = [] { return std::chrono::system_clock::now(); };
};

struct StoredEntry {
  std::int64_t id = 0;
  ActivityEntry entry;
};

// Accounts, sign-in codes, devices and activity logs in one SQLite file, and
// the rules that need them: how many codes an address may ask for, how long
// and how often a code may be tried. Each operation is one transaction; they
// take turns, so any thread may call.
class AccountStore {
 public:
  static constexpr int kCodesPerWindow = 3;
  static constexpr std::chrono::seconds kCodeWindow{60};
  static constexpr int kWrongTriesAllowed = 5;
  // A page of entries stops growing past this many bytes of text, so no
  // answer is too large to read; it holds at least one entry.
  static constexpr std::size_t kMaxPageBytes = 2 * 1024 * 1024;

  static Result<std::unique_ptr<AccountStore>> Open(const std::filesystem::path& path, StoreRules rules = {});

  // Keeps a new code for email; TooManyRequests when kCodesPerWindow were
  // issued for it within the last kCodeWindow.
  Status AddCode(std::string_view email, const SealedCode& code);

  // Spends a live code of email equal to code and signs the device in under
  // the token with that digest, creating the account on its first sign-in:
  // the user's id. InvalidCode when no live code matches; each such try
  // counts against every live code of the address.
  Result<std::int64_t> RedeemCode(std::string_view email, std::string_view code, const DeviceInfo& device,
                                   std::string_view tokenDigest);

  // The device signed in with the token of that digest; Unauthorized when
  // there is none, or it was signed out.
  Result<Device> DeviceByToken(std::string_view tokenDigest);
  Status SignOut(const Device& device);
  Result<User> GetUser(std::int64_t id);

  Status AddEntry(const Device& device, const ActivityEntry& entry);
  // The user's entries newest first (by time, then arrival), starting after
  // page.before; InvalidRequest when that is not one of the user's entries.
  Result<std::vector<StoredEntry>> Entries(std::int64_t userID, const LogPage& page);

 private:
  AccountStore(storage::Database db, StoreRules rules) : db_(std::move(db)), rules_(std::move(rules)) {}
  std::int64_t nowMs() const;
  Result<std::int64_t> userIDFor(std::string_view email);
  Result<std::optional<std::int64_t>> redeemInTransaction(std::string_view email, std::string_view code,
                                                            const DeviceInfo& device, std::string_view tokenDigest);
  Result<std::vector<StoredEntry>> readEntries(storage::Statement& query);

  std::mutex mu_;  // one transaction at a time on the connection
  storage::Database db_;
  const StoreRules rules_;
};

}  // namespace ovrin::account_service
