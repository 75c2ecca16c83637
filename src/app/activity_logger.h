#pragma once

#include <condition_variable>
#include <functional>
#include <string>
#include <memory>
#include <mutex>
#include <thread>

#include "api/client.h"
#include "api/log_spool.h"
#include "app/event_emitter.h"
#include "base/context.h"
#include "base/task_group.h"
#include "tabwright/logger/logger.h"

namespace ovrin::app {

// Sends each executed action to the user's activity log at the account
// service, beside the call that produced it, and tells the front end about
// each entry the service took. An entry the service cannot take now (no
// connection, a server error) waits in the spool and is sent again, in order,
// while the user is signed in; one the service refuses is dropped.
class ActivityLogger : public logger::Logger {
 public:
  struct Options {
    api::Client* client;
    std::unique_ptr<api::LogSpool> spool;
    EventEmitter emit;
    std::string version;
  };
  explicit ActivityLogger(Options options);
  // Ends the uploads under way (their entries stay in the spool) and the retries.
  ~ActivityLogger() override;

  void Log(const Context& ctx, logger::Entry entry) override;
  // Uploads are not awaited: what has not arrived is in the spool.
  Status Close() override { return {}; }

 private:
  enum class Outcome { Sent, Refused, Later };

  void upload(const logger::Entry& entry);
  Outcome post(const api::LogEntryInput& entry);
  void keep(const api::LogEntryInput& entry);
  void retry();
  // Sends the oldest spooled entry, and says how long to pause before the next.
  Clock::duration retryOldest(Clock::duration& backoff);
  // Sleeps until the pause passes or an entry is spooled; false once stopping.
  bool pause(Clock::duration limit);

  const Options options_;
  CancelableContext uploadsCtx_ = withCancel(Context::Background());

  std::mutex mu_;  // guards the flags below, and keeps uploads from overtaking the spool
  std::condition_variable woken_;
  bool nudged_ = false;
  bool stopping_ = false;

  TaskGroup uploads_;
  std::jthread retrying_;  // last: stops first
};

}  // namespace ovrin::app
