/*
 * Answers a page's paused requests with the handlers of matching routes. Add stores a route and
 * tells the browser which URLs to pause; Run reads the paused events and spawns a task for each,
 * and handle finds the route and sends the answer. Stop and Abandon end Run by cancelling run_ and
 * closing the stream. Routes may be added while requests are handled, so mu_ guards them and
 * handle works on a copy.
 */
#include "devtools/hijack_router.h"

#include "devtools/base64.h"
#include "devtools/glob.h"
#include "devtools/json_fields.h"
#include "devtools/page_state.h"

namespace ovrin::devtools {
namespace {

namespace json = boost::json;

// postData, or the decoded postDataEntries when the browser left it out.
std::string request_body(const json::value& request) {
  // A string here wins even when it is empty; the entries are read only without one, and their
  // bytes are joined in order.
  if (const auto* data = field(request, "postData").if_string()) return std::string(*data);
  std::string body;
  if (const auto* entries = field(request, "postDataEntries").if_array()) {
    for (const auto& entry : *entries) {
      if (auto bytes = base64_decode(string_field(entry, "bytes"))) body += *bytes;
    }
  }
  return body;
}

PausedRequest paused_request(const json::value& params) {
  const auto& request = field(params, "request");
  PausedRequest paused{.request_id = string_field(params, "requestId"),
                       .method = string_field(request, "method"),
                       .url = string_field(request, "url"),
                       .headers = {},
                       .body = request_body(request)};
  for (const auto& [name, value] : object_field(request, "headers")) {
    paused.headers.emplace_back(std::string(name), string_of(value));
  }
  return paused;
}

}  // namespace

// run_ derives from the page's context, so Run ends with the page as well as through Stop.
HijackRouter::HijackRouter(const Page& page, EventStream paused)
    : page_(page), run_(with_cancel(page.context())), paused_(std::move(paused)) {}

Result<std::unique_ptr<HijackRouter>> HijackRouter::New(const Page& page) {
  auto connection = TRY(page.state()->connection());
  // Opened before any pattern is enabled, so requests paused between Add and Run wait in the
  // queue.
  auto paused = EventStream::open(connection->events(), page.session_id());
  return std::unique_ptr<HijackRouter>(new HijackRouter(page, std::move(paused)));
}

HijackRouter::~HijackRouter() { run_.cancel(); }

// Returns a copy so that handlers run without mu_ held; a handler that calls Add would otherwise
// deadlock.
std::vector<HijackRouter::Route> HijackRouter::routes() const {
  std::lock_guard lock(mu_);
  return routes_;
}

Status HijackRouter::Add(std::string pattern, HijackHandler handler) {
  json::array patterns;
  {
    std::lock_guard lock(mu_);
    routes_.push_back(Route{std::move(pattern), std::move(handler)});
    // The full list goes out each time, since a new Fetch.enable sets the patterns afresh: adding
    // "*.css" after "*.png" sends both. The route is stored before the call, so a request paused
    // at once already finds its handler.
    for (const auto& route : routes_) patterns.push_back(json::object{{"urlPattern", route.pattern}});
  }
  TRY(page_.Call("Fetch.enable", {{"patterns", std::move(patterns)}}));
  return {};
}

Status HijackRouter::Run() {
  for (;;) {
    auto event = paused_.next(run_.ctx);
    if (!event) {
      // Stop closes the stream too: its cancellation is the reason to report.
      if (auto stopped = run_.ctx.err()) return fail(std::move(*stopped));
      return fail(std::move(event).error());
    }
    // The stream carries all events of the session, whichever domain they come from.
    if ((*event)->method != "Fetch.requestPaused") continue;
    // The task holds its own pointer to the event, which outlives this turn of the loop, and a
    // slow handler does not keep Run from taking the next request.
    tasks_.spawn([this, paused = *event] { handle(*paused); });
  }
}

// Closing the stream matters: left open, it would queue every later event of
// the session for nobody.
Status HijackRouter::Stop() {
  // Fetch.disable goes through page_ itself, because the run's context has just been cancelled.
  Abandon();
  TRY(page_.Call("Fetch.disable"));
  return {};
}

void HijackRouter::Abandon() {
  // Cancelling before closing matters: when the closed stream wakes Run, the context's error is
  // already there to be reported.
  run_.cancel();
  paused_.close();
}

// The answers' errors are dropped: the request is gone or the router stopped.
void HijackRouter::handle(const Event& event) {
  auto request = paused_request(event.params);
  // Answers are sent under the run's context, so a cancelled run does not leave tasks waiting for
  // replies.
  auto page = page_.WithContext(run_.ctx);
  // Routes are tried in the order they were added, and the first handler to continue or fail the
  // request settles it.
  for (const auto& route : routes()) {
    if (!glob_match(route.pattern, request.url)) continue;
    Hijack hijack(request);
    route.handler(hijack);
    switch (hijack.decision_) {
      case Hijack::Decision::continue_request:
        (void)page.Call("Fetch.continueRequest", {{"requestId", request.request_id}});
        return;
      case Hijack::Decision::fail_request:
        (void)page.Call("Fetch.failRequest", {{"requestId", request.request_id}, {"errorReason", hijack.error_reason_}});
        return;
      case Hijack::Decision::none:
        // This leaves only the switch, so an undecided request goes on to the next matching route
        // and, after the last, to the fulfil call below.
        break;
    }
  }
  (void)page.Call("Fetch.fulfillRequest", {{"requestId", request.request_id}, {"responseCode", 200}});
}

}  // namespace ovrin::devtools
