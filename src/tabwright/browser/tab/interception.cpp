#include "tabwright/browser/tab/interception.h"

#include <utility>

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "base/log.h"
#include "base/quote.h"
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

}  // namespace

TabInterception::~TabInterception() {
  std::lock_guard lock(router_mu_);
  (void)stopRouters(false);
}

void TabInterception::ensureHijacked(const policy::PolicyPtr& policy) {
  {
    std::lock_guard lock(router_mu_);
    if (policy && policy->Network.IsEnabled() && !policy_) {
      policy_ = policy;
      startRouters();
    }
  }
  {
    std::lock_guard lock(ready_mu_);
    hijack_ready_ = true;
  }
  ready_changed_.notify_all();
}

Status TabInterception::waitHijackReady(const Context& ctx) {
  std::unique_lock lock(ready_mu_);
  return ctx.wait(lock, ready_changed_, [&] { return hijack_ready_; });
}

// The new policy is in force even when an old router would not stop (its
// frame just went away, say).
Status TabInterception::resetHijack(const std::function<policy::PolicyPtr()>& policy_in_force) {
  std::lock_guard lock(router_mu_);
  auto stopped = stopRouters(true);
  auto policy = policy_in_force();
  policy_ = policy && policy->Network.IsEnabled() ? policy : nullptr;
  startRouters();
  if (!stopped) return fail(Error::wrap("stopping hijack router", std::move(stopped).error()));
  return {};
}

Status TabInterception::stopHijack() {
  std::lock_guard lock(router_mu_);
  policy_ = nullptr;
  return stopRouters(true);
}

Status TabInterception::frameAttached(const devtools::Page& frame) {
  std::lock_guard lock(router_mu_);
  frames_.insert_or_assign(frame.session_id(), frame);
  if (!policy_) return {};
  routers_.erase(frame.session_id());
  routers_.emplace(frame.session_id(), TRY(startRouter(frame, policy_)));
  return {};
}

void TabInterception::frameDetached(const std::string& session_id) {
  std::lock_guard lock(router_mu_);
  frames_.erase(session_id);
  routers_.erase(session_id);
}

TabInterception::Router::~Router() {
  if (router) router->Abandon();
  if (run.joinable()) run.join();
}

Status TabInterception::stopRouters(bool disable) {
  Status first;
  if (disable) {
    for (auto& [session, running] : routers_) {
      if (auto stopped = running.router->Stop(); !stopped && first) first = std::move(stopped);
    }
  }
  routers_.clear();
  return first;
}

void TabInterception::startRouters() {
  if (!policy_) return;
  auto start = [&](const devtools::Page& session) {
    auto started = startRouter(session, policy_);
    if (!started) {
      logf("hijack router: {}", started.error().message());
      return;
    }
    routers_.erase(session.session_id());
    routers_.emplace(session.session_id(), std::move(*started));
  };
  start(page_.session());
  for (const auto& [session, frame] : frames_) start(frame);
}

Result<TabInterception::Router> TabInterception::startRouter(const devtools::Page& session,
                                                             const policy::PolicyPtr& policy) {
  auto router = TRY(devtools::HijackRouter::New(session));
  for (const auto& pattern : policy->Network.DenyPatterns()) {
    TRY_WRAP(router->Add(pattern, [this, policy](devtools::Hijack& hijack) { check(*policy, hijack); }),
             fmt::format("adding {}", quote(pattern)));
  }
  std::jthread run([raw = router.get()] {
    if (auto ran = raw->Run(); !ran) logf("hijack router stopped: {}", ran.error().message());
  });
  return Router(std::move(router), std::move(run));
}

void TabInterception::check(const policy::Policy& policy, devtools::Hijack& hijack) {
  const auto& paused = hijack.request();
  auto request = judgedRequest(paused);
  auto judged = policy.Network.IsAllowed(request);
  if (!judged) {
    // Fails closed: what cannot be judged does not leave.
    logf("policy error: {}", judged.error().message());
    hijack.FailRequest("BlockedByClient");
    return;
  }
  if (judged->allowed) {
    hijack.ContinueRequest();
    return;
  }
  auto url = request.url ? std::string(request.url->buffer()) : paused.url;
  setPolicyErr(ErrBlocked(paused.method, std::move(url), judged->rule->String()));
  hijack.FailRequest("BlockedByClient");
}

void TabInterception::setPolicyErr(Error err) {
  std::lock_guard lock(policy_mu_);
  policy_err_ = std::move(err);
}

void TabInterception::clearPolicyErr() {
  std::lock_guard lock(policy_mu_);
  policy_err_.reset();
}

std::optional<Error> TabInterception::takePolicyErr() {
  std::lock_guard lock(policy_mu_);
  return std::exchange(policy_err_, std::nullopt);
}

}  // namespace ovrin::browser
