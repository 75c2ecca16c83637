#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/task_group.h"
#include "devtools/event_hub.h"
#include "devtools/page.h"

namespace ovrin::devtools {

// A request the browser has paused before sending it.
struct PausedRequest {
  std::string requestID;
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The handler's look at a paused request and its decision.
class Hijack {
 public:
  explicit Hijack(const PausedRequest& request) : request_(request) {}

  const PausedRequest& Request() const { return request_; }
  // Lets the request go out unchanged.
  void ContinueRequest() { decision_ = Decision::ContinueRequest; }
  // Fails it in the page with a network error reason such as "BlockedByClient".
  void FailRequest(std::string errorReason) {
    decision_ = Decision::FailRequest;
    errorReason_ = std::move(errorReason);
  }

 private:
  friend class HijackRouter;
  enum class Decision { None, ContinueRequest, FailRequest };

  const PausedRequest& request_;
  Decision decision_ = Decision::None;
  std::string errorReason_;
};

using HijackHandler = std::function<void(Hijack&)>;

// Intercepts a page's requests whose URLs match any of its patterns and
// hands each, on a task of its own, to its one handler, which decides. A
// request the handler leaves undecided is failed, so none stays paused.
class HijackRouter {
 public:
  // Subscribes to the session's paused requests, then turns interception on
  // for every pattern at once ('*' any run, '?' one character).
  static Result<std::unique_ptr<HijackRouter>> Start(const Page& page, const std::vector<std::string>& patterns,
                                                     HijackHandler handler);

  // Ends the request tasks and joins them; Run must have returned.
  ~HijackRouter();
  HijackRouter(const HijackRouter&) = delete;
  HijackRouter& operator=(const HijackRouter&) = delete;

  // Handles paused requests until Stop or the end of the event stream.
  Status Run();
  // Ends Run and turns interception off.
  Status Stop();
  // Ends Run without a command, for a page or connection that is going away.
  void Abandon();

 private:
  HijackRouter(const Page& page, EventStream paused, HijackHandler handler);
  void handle(const Event& paused);

  Page page_;
  CancelableContext run_;
  EventStream paused_;
  const HijackHandler handler_;

  TaskGroup tasks_;  // last: joined before the rest goes
};

}  // namespace ovrin::devtools
