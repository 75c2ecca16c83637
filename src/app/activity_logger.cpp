#include "app/activity_logger.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "api/errors.h"
#include "app/activity_entry.h"
#include "base/log.h"

namespace ovrin::app {

using namespace std::chrono_literals;

namespace {

constexpr Clock::duration kFirstRetry = 1s;
constexpr Clock::duration kLongestRetry = 30s;
// Signing in does not wake the retries; they look again this often.
constexpr Clock::duration kIdleLook = 10s;

}  // namespace

ActivityLogger::ActivityLogger(Options options) : options_(std::move(options)) {
  retrying_ = std::jthread([this] { retry(); });
}

ActivityLogger::~ActivityLogger() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  woken_.notify_all();
  uploadsCtx_.cancel();
  retrying_ = {};
  uploads_.Wait();
}

// Stamped here rather than in the upload task, so entries keep the order of
// the actions even when their uploads overtake one another.
void ActivityLogger::Log(const Context&, logger::Entry entry) {
  entry.time = std::chrono::system_clock::now();
  uploads_.Spawn([this, entry = std::move(entry)] { upload(entry); });
}

void ActivityLogger::upload(const logger::Entry& entry) {
  auto converted = toActivityEntry(entry, options_.version);
  if (!converted) {
    logf("convert log entry: {}", converted.error().Message());
    return;
  }
  // Behind spooled entries, a new one waits its turn.
  if (auto waiting = options_.spool->Size(); waiting && *waiting > 0) {
    keep(*converted);
    return;
  }
  if (post(*converted) == Outcome::Later) keep(*converted);
}

ActivityLogger::Outcome ActivityLogger::post(const api::LogEntryInput& entry) {
  auto posted = options_.client->PostLog(uploadsCtx_.ctx, entry);
  if (posted) {
    if (options_.emit) options_.emit("logs:new-entry", api::logEntryToJSON(entry));
    return Outcome::Sent;
  }
  logf("cloud log: {}", posted.error().Message());
  // A refused upload never signs the user out; only what the service will
  // never take is dropped.
  return is<api::InvalidRequest>(posted.error()) ? Outcome::Refused : Outcome::Later;
}

void ActivityLogger::keep(const api::LogEntryInput& entry) {
  {
    std::lock_guard lock(mu_);
    if (auto kept = options_.spool->Push(entry); !kept) {
      logf("activity spool: {}", kept.error().Message());
      return;
    }
    nudged_ = true;
  }
  woken_.notify_all();
}

void ActivityLogger::retry() {
  Clock::duration backoff = kFirstRetry;
  Clock::duration next = Clock::duration::zero();
  while (pause(next)) next = retryOldest(backoff);
}

Clock::duration ActivityLogger::retryOldest(Clock::duration& backoff) {
  if (options_.client->Token().empty()) return kIdleLook;
  auto oldest = options_.spool->Front();
  if (!oldest) {
    logf("activity spool: {}", oldest.error().Message());
    return kIdleLook;
  }
  if (!*oldest) {
    backoff = kFirstRetry;
    return kIdleLook;
  }
  if (post((*oldest)->entry) == Outcome::Later) {
    return std::exchange(backoff, std::min(2 * backoff, kLongestRetry));
  }
  backoff = kFirstRetry;
  if (auto popped = options_.spool->Pop((*oldest)->id); !popped) {
    logf("activity spool: {}", popped.error().Message());
    return kIdleLook;
  }
  return Clock::duration::zero();
}

bool ActivityLogger::pause(Clock::duration limit) {
  std::unique_lock lock(mu_);
  woken_.wait_for(lock, limit, [&] { return stopping_ || nudged_; });
  nudged_ = false;
  return !stopping_;
}

}  // namespace ovrin::app
