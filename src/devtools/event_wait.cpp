#include "devtools/event_wait.h"

#include <algorithm>
#include <array>

#include "devtools/connection.h"

namespace ovrin::devtools {
namespace {

using namespace std::chrono_literals;

// Domains whose events flow without an enable command (Target's follow
// Target.setDiscoverTargets and attaching).
constexpr std::array kDomainsWithoutEnable{"Browser", "Emulation", "Input", "Storage", "Target", "Tethering", "Tracing"};

bool needsEnable(std::string_view domain) {
  return std::find(kDomainsWithoutEnable.begin(), kDomainsWithoutEnable.end(), domain) == kDomainsWithoutEnable.end();
}

// Disabling runs after the wait, whose context may have ended.
constexpr Clock::duration kDisableLimit = 5s;

}  // namespace

EventWait::EventWait(std::shared_ptr<Connection> connection, Context ctx, std::string sessionID,
                     std::vector<EventCallback> callbacks, EventStream stream)
    : connection_(std::move(connection)),
      ctx_(std::move(ctx)),
      sessionID_(std::move(sessionID)),
      callbacks_(std::move(callbacks)),
      stream_(std::move(stream)) {}

Result<EventWait> EventWait::Start(std::shared_ptr<Connection> connection, const Context& ctx, std::string sessionID,
                                   std::vector<EventCallback> callbacks) {
  auto stream = EventStream::Open(connection->Events(), sessionID);
  EventWait wait(std::move(connection), ctx, std::move(sessionID), std::move(callbacks), std::move(stream));
  TRY(wait.holdDomains());
  return wait;
}

EventWait::~EventWait() { releaseDomains(); }

Status EventWait::holdDomains() {
  auto& domains = connection_->Domains();
  for (const auto& callback : callbacks_) {
    std::string domain(domainOf(callback.method));
    if (!needsEnable(domain) || std::ranges::find(heldDomains_, domain) != heldDomains_.end()) continue;
    if (domains.Hold(sessionID_, domain)) {
      if (auto enabled = connection_->Call(ctx_, sessionID_, domain + ".enable"); !enabled) {
        domains.Abandon(sessionID_, domain);
        return fail(Error::Wrap("enabling " + domain, std::move(enabled).error()));
      }
    }
    heldDomains_.push_back(std::move(domain));
  }
  return {};
}

void EventWait::releaseDomains() {
  if (!connection_) return;  // moved from
  auto [ctx, cancel] = withTimeout(Context::Background(), kDisableLimit);
  for (const auto& domain : heldDomains_) {
    if (connection_->Domains().Release(sessionID_, domain)) (void)connection_->Call(ctx, sessionID_, domain + ".disable");
  }
  heldDomains_.clear();
  cancel();
}

// Callbacks are tried in their given order, and one that returns false lets later ones for the
// same method see the event. Params that are not an object are passed as an empty one.
bool EventWait::dispatch(const Event& event) const {
  static const boost::json::object kNoParams;
  const auto* params = event.params.if_object();
  for (const auto& callback : callbacks_) {
    if (callback.method == event.method && callback.handle(params != nullptr ? *params : kNoParams)) return true;
  }
  return false;
}

void EventWait::Poll() {
  while (auto event = stream_.Poll()) (void)dispatch(*event);
}

Status EventWait::Wait() { return Wait(ctx_); }

Status EventWait::Wait(const Context& ctx) {
  if (waited_) return fail("event wait already ran");
  waited_ = true;
  Status outcome;
  for (;;) {
    auto event = stream_.Next(ctx);
    if (!event) {
      outcome = fail(std::move(event).error());
      break;
    }
    if (dispatch(**event)) break;
  }
  releaseDomains();
  return outcome;
}

}  // namespace ovrin::devtools
