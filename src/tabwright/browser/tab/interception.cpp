#include "tabwright/browser/tab/interception.h"

#include <utility>

#include <boost/url/parse.hpp>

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
  if (router_) router_->Abandon();
  dropRouter();
}

void TabInterception::ensureHijacked(const policy::PolicyPtr& policy) {
  {
    std::lock_guard lock(router_mu_);
    if (policy && policy->Network.IsEnabled() && !router_) setupHijackRouter(policy);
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

Status TabInterception::resetHijack(const std::function<policy::PolicyPtr()>& policy_in_force) {
  std::lock_guard lock(router_mu_);
  if (router_) {
    TRY_WRAP(router_->Stop(), "stopping hijack router");
    dropRouter();
  }
  auto policy = policy_in_force();
  if (policy && policy->Network.IsEnabled()) setupHijackRouter(policy);
  return {};
}

Status TabInterception::stopHijack() {
  std::lock_guard lock(router_mu_);
  if (!router_) return {};
  auto stopped = router_->Stop();
  if (!stopped) router_->Abandon();
  dropRouter();
  return stopped;
}

void TabInterception::dropRouter() {
  if (router_run_.joinable()) router_run_.join();
  router_.reset();
}

void TabInterception::setupHijackRouter(const policy::PolicyPtr& policy) {
  auto router = devtools::HijackRouter::New(page_.session());
  if (!router) {
    logf("hijack router: {}", router.error().message());
    return;
  }
  for (const auto& pattern : policy->Network.DenyPatterns()) {
    auto added = (*router)->Add(pattern, [this, policy](devtools::Hijack& hijack) { check(*policy, hijack); });
    if (!added) logf("hijack router add {}: {}", quote(pattern), added.error().message());
  }
  router_ = std::move(*router);
  router_run_ = std::jthread([router = router_.get()] {
    if (auto ran = router->Run(); !ran) logf("hijack router stopped: {}", ran.error().message());
  });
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
