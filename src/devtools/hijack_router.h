#pragma once

#include <functional>
#include <memory>
#include <mutex>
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
  std::string request_id;
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One handler's look at a paused request and its decision.
class Hijack {
 public:
  explicit Hijack(const PausedRequest& request) : request_(request) {}

  const PausedRequest& request() const { return request_; }
  // Lets the request go out unchanged.
  void ContinueRequest() { decision_ = Decision::continue_request; }
  // Fails it in the page with a network error reason such as "BlockedByClient".
  void FailRequest(std::string error_reason) {
    decision_ = Decision::fail_request;
    error_reason_ = std::move(error_reason);
  }

 private:
  friend class HijackRouter;
  enum class Decision { none, continue_request, fail_request };

  const PausedRequest& request_;
  Decision decision_ = Decision::none;
  std::string error_reason_;
};

using HijackHandler = std::function<void(Hijack&)>;

// Intercepts a page's requests whose URLs match the added patterns. Each
// paused request runs on a task of its own through the handlers in order,
// until one continues or fails it; a request that no handler decided is
// answered with an empty 200 response, so it never stays paused.
class HijackRouter {
 public:
  // Subscribes to the page's paused requests; nothing is paused until Add.
  static Result<std::unique_ptr<HijackRouter>> New(const Page& page);

  // Ends the request tasks and joins them; Run must have returned.
  ~HijackRouter();
  HijackRouter(const HijackRouter&) = delete;
  HijackRouter& operator=(const HijackRouter&) = delete;

  // Pauses requests matching pattern too ('*' any run, '?' one character).
  Status Add(std::string pattern, HijackHandler handler);
  // Handles paused requests until Stop or the end of the event stream.
  Status Run();
  // Ends Run and turns interception off.
  Status Stop();
  // Ends Run without a command, for a page or connection that is going away.
  void Abandon();

 private:
  struct Route {
    std::string pattern;
    HijackHandler handler;
  };

  HijackRouter(const Page& page, EventStream paused);
  void handle(const Event& paused);
  std::vector<Route> routes() const;

  Page page_;
  CancelableContext run_;
  EventStream paused_;

  mutable std::mutex mu_;
  std::vector<Route> routes_;

  TaskGroup tasks_;  // last: joined before the rest goes
};

}  // namespace ovrin::devtools
