#include "tabwright/browser/policy_router.h"

#include <algorithm>
#include <mutex>

#include <boost/url/parse.hpp>

#include "base/log.h"
#include "devtools/protocol_error.h"
#include "tabwright/browser/handshake_rules.h"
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

// Judges one paused request: Ovrin's own pages first, then the policy; a
// request that cannot be judged is blocked.
void judge(const policy::Policy* policy, const OwnSurface& own, const PolicyRouter::OnBlocked& onBlocked,
           devtools::Hijack& hijack) {
  const auto& paused = hijack.Request();
  auto block = [&](std::string url, std::string_view rule) {
    onBlocked(ErrBlocked(paused.method, std::move(url), std::string(rule)));
    hijack.FailRequest("BlockedByClient");
  };
  if (own.Covers(paused.url)) return block(paused.url, kOwnPagesRule);
  if (!policy || !policy->network.IsEnabled()) return hijack.ContinueRequest();
  auto request = judgedRequest(paused);
  auto judged = policy->network.IsAllowed(request);
  if (judged && judged->allowed) return hijack.ContinueRequest();
  auto url = request.url ? std::string(request.url->buffer()) : paused.url;
  if (!judged) {
    // Fails closed: what cannot be judged does not leave.
    logf("policy error: {}", judged.error().Message());
    return block(std::move(url), "request cannot be judged");
  }
  block(std::move(url), judged->rule->String());
}

// What the browser must pause: the own surface's patterns and the policy's.
std::vector<std::string> pausedPatterns(const policy::Policy* policy, const OwnSurface& own) {
  auto patterns = own.Patterns();
  if (policy && policy->network.IsEnabled()) {
    auto denied = policy->network.DenyPatterns();
    patterns.insert(patterns.end(), denied.begin(), denied.end());
  }
  if (std::ranges::find(patterns, "*") != patterns.end()) return {"*"};
  std::ranges::sort(patterns);
  patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
  return patterns;
}

Result<std::unique_ptr<devtools::HandshakeBlock>> blockHandshakes(const devtools::Page& session,
                                                                  const policy::PolicyPtr& policy,
                                                                  const OwnSurface& own,
                                                                  const PolicyRouter::OnBlocked& onBlocked,
                                                                  bool answersWhileHeld) {
  auto rules = std::make_shared<const HandshakeRules>(policy.get(), own);
  if (rules->Empty()) return nullptr;
  // The handshake is not ours to hold, only to report: the browser has
  // failed it by the same rules.
  return devtools::HandshakeBlock::Start(
      session, rules->BrowserRules(),
      [rules, onBlocked](const std::string& url) {
        if (auto rule = rules->BlockedBy(url)) onBlocked(ErrBlocked("GET", url, *rule));
      },
      answersWhileHeld);
}

// Once a run: every session of such a browser would say the same.
void warnHandshakesUnheld(const Error& err) {
  static std::once_flag warned;
  std::call_once(warned, [&] {
    logf("this browser cannot fail WebSocket handshakes, so they go out unjudged: {}", err.Message());
  });
}

}  // namespace

// Requests first: what a worker sends as it starts must meet interception
// that is on already.
Result<PolicyRouter> PolicyRouter::Start(const devtools::Page& session, policy::PolicyPtr policy, OwnSurfacePtr own,
                                         OnBlocked onBlocked, Covers covers) {
  std::unique_ptr<devtools::HijackRouter> router;
  std::jthread run;
  const auto patterns = covers == Covers::Handshakes      ? std::vector<std::string>{}
                        : covers == Covers::EveryRequest ? std::vector<std::string>{"*"}
                                                          : pausedPatterns(policy.get(), *own);
  if (!patterns.empty()) {
    router = TRY(devtools::HijackRouter::Start(session, patterns, [policy, own, onBlocked](devtools::Hijack& hijack) {
      judge(policy.get(), *own, onBlocked, hijack);
    }));
    run = std::jthread([raw = router.get()] {
      if (auto ran = raw->Run(); !ran) logf("hijack router stopped: {}", ran.error().Message());
    });
  }
  const bool answersWhileHeld = covers != Covers::ServiceWorker && covers != Covers::HeldPage;
  auto handshakes = blockHandshakes(session, policy, *own, onBlocked, answersWhileHeld);
  if (!handshakes && devtools::methodUnknown(handshakes.error())) {
    // A browser too old to hold handshakes still has its requests judged.
    warnHandshakesUnheld(handshakes.error());
    handshakes = nullptr;
  }
  if (!handshakes) {
    if (router) router->Abandon();
    return fail(Error::Wrap("blocking WebSocket handshakes", std::move(handshakes).error()));
  }
  return PolicyRouter(std::move(*handshakes), std::move(router), std::move(run));
}

PolicyRouter::~PolicyRouter() {
  if (router_) router_->Abandon();
  if (run_.joinable()) run_.join();
}

Status PolicyRouter::Stop() {
  Status first;
  if (router_) first = router_->Stop();
  if (handshakes_) {
    if (auto lifted = handshakes_->Stop(); !lifted && first) first = std::move(lifted);
  }
  return first;
}

}  // namespace ovrin::browser
