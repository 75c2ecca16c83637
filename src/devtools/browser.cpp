#include "devtools/browser.h"

#include "devtools/page_activity.h"

#include <map>
#include <mutex>

#include <fmt/format.h>

#include "base/random.h"
#include "devtools/json_fields.h"
#include "devtools/page_activity.h"
#include "devtools/page_navigation.h"
#include "devtools/page_state.h"

namespace ovrin::devtools {

namespace json = boost::json;
namespace {

using namespace std::chrono_literals;

// Detaching does not run under the caller's context, so the caller's deadline cannot bound it;
// this does.
constexpr Clock::duration kDetachLimit = 5s;

}  // namespace

// The attached pages, by session and by target; cancels a page when its
// session detaches or its target is destroyed.
class Browser::Pages : public EventSink {
 public:
  explicit Pages(EnabledDomains& domains) : domains_(domains) {}

  std::shared_ptr<PageState> Cached(std::string_view targetID) const {
    std::lock_guard lock(mu_);
    auto found = byTarget_.find(std::string(targetID));
    return found != byTarget_.end() ? found->second : nullptr;
  }

  // From right after attaching, so that a detach during set-up is seen.
  void Watch(const std::shared_ptr<PageState>& page) {
    std::lock_guard lock(mu_);
    bySession_[page->sessionID] = page;
  }

  void Forget(const std::shared_ptr<PageState>& page) {
    std::lock_guard lock(mu_);
    bySession_.erase(page->sessionID);
  }

  // Caches the page unless another attach of its target won; the page in
  // the cache. Fails when the session detached meanwhile.
  Result<std::shared_ptr<PageState>> Publish(const std::shared_ptr<PageState>& page) {
    std::lock_guard lock(mu_);
    if (!bySession_.contains(page->sessionID)) return fail("target detached while attaching");
    auto [slot, inserted] = byTarget_.emplace(page->targetID, page);
    return slot->second;
  }

  void OnEvent(const EventPtr& event) override {
    if (event->method == "Target.detachedFromTarget") {
      endPages([&](const PageState& page) { return page.sessionID == stringField(event->params, "sessionId"); });
    } else if (event->method == "Target.targetDestroyed") {
      endPages([&](const PageState& page) { return page.targetID == stringField(event->params, "targetId"); });
    }
  }

  void OnClosed(const Error&) override {
    endPages([](const PageState&) { return true; });
  }

 private:
  template <class Predicate>
  void endPages(Predicate ended) {
    std::vector<std::shared_ptr<PageState>> gone;
    {
      std::lock_guard lock(mu_);
      std::erase_if(bySession_, [&](const auto& item) {
        if (!ended(*item.second)) return false;
        gone.push_back(item.second);
        return true;
      });
      std::erase_if(byTarget_, [&](const auto& item) { return ended(*item.second); });
    }
    for (const auto& page : gone) {
      domains_.ForgetSession(page->sessionID);
      page->attachment.cancel();
    }
  }

  EnabledDomains& domains_;  // the connection's, which outlives its event sinks
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<PageState>> bySession_;
  std::map<std::string, std::shared_ptr<PageState>> byTarget_;
};

Browser::Browser(const Context& root, std::shared_ptr<Connection> connection, BrowserOptions options)
    : root_(root),
      connection_(std::move(connection)),
      options_(options),
      pages_(std::make_shared<Pages>(connection_->Domains())),
      pagesSubscription_(connection_->Events().Add(pages_)) {}

Result<std::unique_ptr<Browser>> Browser::Connect(const Context& ctx, std::unique_ptr<Transport> transport,
                                                  BrowserOptions options) {
  std::unique_ptr<Browser> browser(
      new Browser(Context::Background(), Connection::Start(std::move(transport)), options));
  TRY(browser->Call(ctx, "Target.setDiscoverTargets", {{"discover", true}}));
  return browser;
}

Browser::~Browser() {
  pagesSubscription_.Reset();
  (void)Close();
}

Status Browser::Close() { return connection_->Close(); }

Result<json::value> Browser::Call(const Context& ctx, std::string_view method, json::object params) {
  return connection_->Call(ctx, "", method, std::move(params));
}

Result<json::value> Browser::SessionCall(const Context& ctx, std::string_view sessionID, std::string_view method,
                                        json::object params) {
  return connection_->Call(ctx, sessionID, method, std::move(params));
}

Subscription Browser::Watch(std::shared_ptr<EventSink> sink) { return connection_->Events().Add(std::move(sink)); }

EventStream Browser::Events(std::optional<std::string> sessionID) {
  return EventStream::Open(connection_->Events(), std::move(sessionID));
}

Result<EventWait> Browser::WaitEvents(const Context& ctx, std::string sessionID, std::vector<EventCallback> callbacks) {
  return EventWait::Start(connection_, ctx, std::move(sessionID), std::move(callbacks));
}

Result<Page> Browser::CreatePage(const Context& ctx, std::string_view url) {
  auto created = TRY(Call(ctx, "Target.createTarget", {{"url", "about:blank"}}));
  auto page = TRY(PageFromTarget(ctx, stringField(created, "targetId")));
  if (!url.empty()) TRY(page.WithContext(ctx).Navigation().NavigateWithResult(url));
  return page;
}

Result<Page> Browser::PageFromTarget(const Context& ctx, std::string_view targetID) {
  auto state = pages_->Cached(targetID);
  if (!state) state = TRY(attach(ctx, targetID));
  return Page(state, state->attachment.ctx);
}

Result<Page> Browser::AdoptPage(const Context& ctx, std::string_view targetID, std::string_view sessionID) {
  auto state = TRY(adopt(ctx, targetID, std::string(sessionID), true));
  return Page(state, state->attachment.ctx);
}

Page Browser::WorkerSession(std::string_view targetID, std::string_view sessionID) {
  auto state = std::make_shared<PageState>(connection_, root_, std::string(targetID), std::string(sessionID), false, "");
  pages_->Watch(state);
  return Page(state, state->attachment.ctx);
}

Result<std::shared_ptr<PageState>> Browser::attach(const Context& ctx, std::string_view targetID) {
  auto attached = TRY(Call(ctx, "Target.attachToTarget", {{"targetId", targetID}, {"flatten", true}}));
  return adopt(ctx, targetID, stringField(attached, "sessionId"), false);
}

Result<std::shared_ptr<PageState>> Browser::adopt(const Context& ctx, std::string_view targetID,
                                                  const std::string& sessionID, bool held) {
  auto overlayID = TRY(randomHex(4));
  auto page = std::make_shared<PageState>(connection_, root_, std::string(targetID), sessionID,
                                          options_.cursorOverlay, std::move(overlayID));
  pages_->Watch(page);
  auto cached = enableAndPublish(ctx, page, held);
  if (!cached || *cached != page) {
    pages_->Forget(page);
    page->attachment.cancel();
    auto detached = detach(sessionID);
    if (!cached && !detached) {
      auto message = fmt::format("{} (detach of session failed: {})", cached.error().Message(),
                                 detached.error().Message());
      return fail(Error::WithCause(std::move(message), std::move(cached).error()));
    }
  }
  return cached;
}

// The page in the cache: this one, or the one a concurrent attach put there first.
// A held tab that was opened without an opener has no renderer until it
// runs, and answers nothing of its page meanwhile: its set-up is sent for
// the browser to pass on in order once it runs.
Result<std::shared_ptr<PageState>> Browser::enableAndPublish(const Context& ctx,
                                                               const std::shared_ptr<PageState>& page, bool held) {
  if (held) {
    connection_->Post(page->sessionID, "Page.enable");
    connection_->Domains().OnCommand(page->sessionID, "Page.enable");
    postPageActivityWatch(Page(page, ctx));
  } else {
    TRY(connection_->Call(ctx, page->sessionID, "Page.enable"));
    TRY(watchPageActivity(Page(page, ctx)));
  }
  return pages_->Publish(page);
}

// Under the browser's own context: the caller's may be what ended the attach.
Status Browser::detach(const std::string& sessionID) {
  auto [ctx, cancel] = withTimeout(root_, kDetachLimit);
  auto detached = Call(ctx, "Target.detachFromTarget", {{"sessionId", sessionID}});
  cancel();
  if (!detached) return fail(std::move(detached).error());
  return {};
}

}  // namespace ovrin::devtools
