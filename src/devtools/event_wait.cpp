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

bool needs_enable(std::string_view domain) {
  return std::find(kDomainsWithoutEnable.begin(), kDomainsWithoutEnable.end(), domain) == kDomainsWithoutEnable.end();
}

// Disabling runs after the wait, whose context may have ended.
constexpr Clock::duration kDisableLimit = 5s;

}  // namespace

EventWait::EventWait(std::shared_ptr<Connection> connection, Context ctx, std::string session_id,
                     std::vector<EventCallback> callbacks, EventStream stream)
    : connection_(std::move(connection)),
      ctx_(std::move(ctx)),
      session_id_(std::move(session_id)),
      callbacks_(std::move(callbacks)),
      stream_(std::move(stream)) {}

Result<EventWait> EventWait::Start(std::shared_ptr<Connection> connection, const Context& ctx, std::string session_id,
                                   std::vector<EventCallback> callbacks) {
  auto stream = EventStream::open(connection->events(), session_id);
  EventWait wait(std::move(connection), ctx, std::move(session_id), std::move(callbacks), std::move(stream));
  TRY(wait.hold_domains());
  return wait;
}

EventWait::~EventWait() { release_domains(); }

Status EventWait::hold_domains() {
  auto& domains = connection_->domains();
  for (const auto& callback : callbacks_) {
    std::string domain(domain_of(callback.method));
    if (!needs_enable(domain) || std::ranges::find(held_domains_, domain) != held_domains_.end()) continue;
    if (domains.hold(session_id_, domain)) {
      if (auto enabled = connection_->Call(ctx_, session_id_, domain + ".enable"); !enabled) {
        domains.abandon(session_id_, domain);
        return fail(Error::wrap("enabling " + domain, std::move(enabled).error()));
      }
    }
    held_domains_.push_back(std::move(domain));
  }
  return {};
}

void EventWait::release_domains() {
  if (!connection_) return;  // moved from
  auto [ctx, cancel] = with_timeout(Context::background(), kDisableLimit);
  for (const auto& domain : held_domains_) {
    if (connection_->domains().release(session_id_, domain)) (void)connection_->Call(ctx, session_id_, domain + ".disable");
  }
  held_domains_.clear();
  cancel();
}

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
    auto event = stream_.next(ctx);
    if (!event) {
      outcome = fail(std::move(event).error());
      break;
    }
    if (dispatch(**event)) break;
  }
  release_domains();
  return outcome;
}

}  // namespace ovrin::devtools
