#include "devtools/hijack_router.h"

#include <chrono>

#include "devtools/base64.h"
#include "devtools/json_fields.h"
#include "devtools/page_state.h"

namespace ovrin::devtools {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

// Answering one paused request.
constexpr Clock::duration kAnswerLimit = 5s;

// postData, or the decoded postDataEntries when the browser left it out.
std::string requestBody(const json::value& request) {
  if (const auto* data = field(request, "postData").if_string()) return std::string(*data);
  std::string body;
  if (const auto* entries = field(request, "postDataEntries").if_array()) {
    for (const auto& entry : *entries) {
      if (auto bytes = base64Decode(stringField(entry, "bytes"))) body += *bytes;
    }
  }
  return body;
}

PausedRequest pausedRequest(const json::value& params) {
  const auto& request = field(params, "request");
  PausedRequest paused{.requestID = stringField(params, "requestId"),
                       .method = stringField(request, "method"),
                       .url = stringField(request, "url"),
                       .headers = {},
                       .body = requestBody(request)};
  for (const auto& [name, value] : objectField(request, "headers")) {
    paused.headers.emplace_back(std::string(name), stringOf(value));
  }
  return paused;
}

}  // namespace

HijackRouter::HijackRouter(const Page& page, EventStream paused, HijackHandler handler)
    : page_(page), run_(withCancel(page.GetContext())), paused_(std::move(paused)), handler_(std::move(handler)) {}

Result<std::unique_ptr<HijackRouter>> HijackRouter::Start(const Page& page, const std::vector<std::string>& patterns,
                                                         HijackHandler handler) {
  auto connection = TRY(page.State()->GetConnection());
  auto paused = EventStream::Open(connection->Events(), page.SessionID());
  std::unique_ptr<HijackRouter> router(new HijackRouter(page, std::move(paused), std::move(handler)));
  json::array enabled;
  for (const auto& pattern : patterns) enabled.push_back(json::object{{"urlPattern", pattern}});
  TRY(page.Call("Fetch.enable", {{"patterns", std::move(enabled)}}));
  return router;
}

HijackRouter::~HijackRouter() { run_.cancel(); }

Status HijackRouter::Run() {
  for (;;) {
    auto event = paused_.Next(run_.ctx);
    if (!event) {
      // Stop closes the stream too: its cancellation is the reason to report.
      if (auto stopped = run_.ctx.Err()) return fail(std::move(*stopped));
      return fail(std::move(event).error());
    }
    if ((*event)->method != "Fetch.requestPaused") continue;
    tasks_.Spawn([this, paused = *event] { handle(*paused); });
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
  run_.cancel();
  paused_.Close();
}

// Answered under the page's context, not the run's: a router let go while
// it judges still answers, so the request does not stay paused. The
// answers' errors are dropped: the request or the session is gone.
void HijackRouter::handle(const Event& event) {
  auto request = pausedRequest(event.params);
  Hijack hijack(request);
  handler_(hijack);
  auto bounded = withTimeout(page_.GetContext(), kAnswerLimit);
  auto page = page_.WithContext(bounded.ctx);
  if (hijack.decision_ == Hijack::Decision::ContinueRequest) {
    (void)page.Call("Fetch.continueRequest", {{"requestId", request.requestID}});
    return;
  }
  const auto reason = hijack.decision_ == Hijack::Decision::FailRequest ? hijack.errorReason_ : "BlockedByClient";
  (void)page.Call("Fetch.failRequest", {{"requestId", request.requestID}, {"errorReason", reason}});
}

}  // namespace ovrin::devtools
