#include "tabwright/browser/policy_router.h"

#include <boost/url/parse.hpp>

#include "base/log.h"
#include "tabwright/browser/tab/element_errors.h"

namespace ovrin::browser {

namespace {

// The paused request as the policy judges it: its URL parsed (absent when it
// does not parse), its headers, its body when it has one.
policy::Request judgedRequest(const devtools::PausedRequest& paused) {
  policy::Request request{.method = paused.method, .url = std::nullopt, .headers = {}, .body = {}};
  if (auto parsed = boost::urls::parse_uri(paused.url)) request.url = boost::urls::url(*parsed);
  for (const auto& [name, value] : paused.headers) request.headers[name].push_back(value);
  if (!paused.body.empty()) request.body = [&body = paused.body]() -> Result<std::string> { return body; };
  return request;
}

// Judges one paused request; a request that cannot be judged is blocked.
void judge(const policy::Policy& policy, const PolicyRouter::OnBlocked& on_blocked, devtools::Hijack& hijack) {
  const auto& paused = hijack.request();
  auto request = judgedRequest(paused);
  auto judged = policy.Network.IsAllowed(request);
  if (judged && judged->allowed) {
    hijack.ContinueRequest();
    return;
  }
  auto url = request.url ? std::string(request.url->buffer()) : paused.url;
  if (!judged) {
    // Fails closed: what cannot be judged does not leave.
    logf("policy error: {}", judged.error().message());
    on_blocked(ErrBlocked(paused.method, std::move(url), "request cannot be judged"));
  } else {
    on_blocked(ErrBlocked(paused.method, std::move(url), judged->rule->String()));
  }
  hijack.FailRequest("BlockedByClient");
}

}  // namespace

Result<PolicyRouter> PolicyRouter::Start(const devtools::Page& session, policy::PolicyPtr policy,
                                         OnBlocked on_blocked) {
  auto router = TRY(devtools::HijackRouter::Start(
      session, policy->Network.DenyPatterns(),
      [policy, on_blocked](devtools::Hijack& hijack) { judge(*policy, on_blocked, hijack); }));
  std::jthread run([raw = router.get()] {
    if (auto ran = raw->Run(); !ran) logf("hijack router stopped: {}", ran.error().message());
  });
  return PolicyRouter(std::move(router), std::move(run));
}

PolicyRouter::~PolicyRouter() {
  if (router_) router_->Abandon();
  if (run_.joinable()) run_.join();
}

Status PolicyRouter::Stop() { return router_->Stop(); }

}  // namespace ovrin::browser
