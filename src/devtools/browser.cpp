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

constexpr Clock::duration kDetachLimit = 5s;

}  // namespace

// The attached pages, by session and by target; cancels a page when its
// session detaches or its target is destroyed.
class Browser::Pages : public EventSink {
 public:
  explicit Pages(EnabledDomains& domains) : domains_(domains) {}

  std::shared_ptr<PageState> cached(std::string_view target_id) const {
    std::lock_guard lock(mu_);
    auto found = by_target_.find(std::string(target_id));
    return found != by_target_.end() ? found->second : nullptr;
  }

  // From right after attaching, so that a detach during set-up is seen.
  void watch(const std::shared_ptr<PageState>& page) {
    std::lock_guard lock(mu_);
    by_session_[page->session_id] = page;
  }

  void forget(const std::shared_ptr<PageState>& page) {
    std::lock_guard lock(mu_);
    by_session_.erase(page->session_id);
  }

  // Caches the page unless another attach of its target won; the page in
  // the cache. Fails when the session detached meanwhile.
  Result<std::shared_ptr<PageState>> publish(const std::shared_ptr<PageState>& page) {
    std::lock_guard lock(mu_);
    if (!by_session_.contains(page->session_id)) return fail("target detached while attaching");
    auto [slot, inserted] = by_target_.emplace(page->target_id, page);
    return slot->second;
  }

  void on_event(const EventPtr& event) override {
    if (event->method == "Target.detachedFromTarget") {
      end_pages([&](const PageState& page) { return page.session_id == string_field(event->params, "sessionId"); });
    } else if (event->method == "Target.targetDestroyed") {
      end_pages([&](const PageState& page) { return page.target_id == string_field(event->params, "targetId"); });
    }
  }

  void on_closed(const Error&) override {
    end_pages([](const PageState&) { return true; });
  }

 private:
  template <class Predicate>
  void end_pages(Predicate ended) {
    std::vector<std::shared_ptr<PageState>> gone;
    {
      std::lock_guard lock(mu_);
      std::erase_if(by_session_, [&](const auto& item) {
        if (!ended(*item.second)) return false;
        gone.push_back(item.second);
        return true;
      });
      std::erase_if(by_target_, [&](const auto& item) { return ended(*item.second); });
    }
    for (const auto& page : gone) {
      domains_.forget_session(page->session_id);
      page->attachment.cancel();
    }
  }

  EnabledDomains& domains_;  // the connection's, which outlives its event sinks
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<PageState>> by_session_;
  std::map<std::string, std::shared_ptr<PageState>> by_target_;
};

Browser::Browser(const Context& root, std::shared_ptr<Connection> connection, BrowserOptions options)
    : root_(root),
      connection_(std::move(connection)),
      options_(options),
      pages_(std::make_shared<Pages>(connection_->domains())),
      pages_subscription_(connection_->events().add(pages_)) {}

Result<std::unique_ptr<Browser>> Browser::Connect(const Context& ctx, std::unique_ptr<Transport> transport,
                                                  BrowserOptions options) {
  std::unique_ptr<Browser> browser(
      new Browser(Context::background(), Connection::Start(std::move(transport)), options));
  TRY(browser->Call(ctx, "Target.setDiscoverTargets", {{"discover", true}}));
  return browser;
}

Browser::~Browser() {
  pages_subscription_.reset();
  (void)Close();
}

Status Browser::Close() { return connection_->Close(); }

Result<json::value> Browser::Call(const Context& ctx, std::string_view method, json::object params) {
  return connection_->Call(ctx, "", method, std::move(params));
}

Result<json::value> Browser::SessionCall(const Context& ctx, std::string_view session_id, std::string_view method,
                                        json::object params) {
  return connection_->Call(ctx, session_id, method, std::move(params));
}

Subscription Browser::Watch(std::shared_ptr<EventSink> sink) { return connection_->events().add(std::move(sink)); }

EventStream Browser::Events(std::optional<std::string> session_id) {
  return EventStream::open(connection_->events(), std::move(session_id));
}

Result<EventWait> Browser::WaitEvents(const Context& ctx, std::string session_id, std::vector<EventCallback> callbacks) {
  return EventWait::Start(connection_, ctx, std::move(session_id), std::move(callbacks));
}

Result<Page> Browser::CreatePage(const Context& ctx, std::string_view url) {
  auto created = TRY(Call(ctx, "Target.createTarget", {{"url", "about:blank"}}));
  auto page = TRY(PageFromTarget(ctx, string_field(created, "targetId")));
  if (!url.empty()) TRY(page.WithContext(ctx).navigation().NavigateWithResult(url));
  return page;
}

Result<Page> Browser::PageFromTarget(const Context& ctx, std::string_view target_id) {
  auto state = pages_->cached(target_id);
  if (!state) state = TRY(attach(ctx, target_id));
  return Page(state, state->attachment.ctx);
}

Result<Page> Browser::AdoptPage(const Context& ctx, std::string_view target_id, std::string_view session_id) {
  auto state = TRY(adopt(ctx, target_id, std::string(session_id), true));
  return Page(state, state->attachment.ctx);
}

Page Browser::WorkerSession(std::string_view target_id, std::string_view session_id) {
  auto state = std::make_shared<PageState>(connection_, root_, std::string(target_id), std::string(session_id), false, "");
  pages_->watch(state);
  return Page(state, state->attachment.ctx);
}

Result<std::shared_ptr<PageState>> Browser::attach(const Context& ctx, std::string_view target_id) {
  auto attached = TRY(Call(ctx, "Target.attachToTarget", {{"targetId", target_id}, {"flatten", true}}));
  return adopt(ctx, target_id, string_field(attached, "sessionId"), false);
}

Result<std::shared_ptr<PageState>> Browser::adopt(const Context& ctx, std::string_view target_id,
                                                  const std::string& session_id, bool held) {
  auto overlay_id = TRY(random_hex(4));
  auto page = std::make_shared<PageState>(connection_, root_, std::string(target_id), session_id,
                                          options_.cursor_overlay, std::move(overlay_id));
  pages_->watch(page);
  auto cached = enable_and_publish(ctx, page, held);
  if (!cached || *cached != page) {
    pages_->forget(page);
    page->attachment.cancel();
    auto detached = detach(session_id);
    if (!cached && !detached) {
      auto message = fmt::format("{} (detach of session failed: {})", cached.error().message(),
                                 detached.error().message());
      return fail(Error::with_cause(std::move(message), std::move(cached).error()));
    }
  }
  return cached;
}

// The page in the cache: this one, or the one a concurrent attach put there first.
// A held tab that was opened without an opener has no renderer until it
// runs, and answers nothing of its page meanwhile: its set-up is sent for
// the browser to pass on in order once it runs.
Result<std::shared_ptr<PageState>> Browser::enable_and_publish(const Context& ctx,
                                                               const std::shared_ptr<PageState>& page, bool held) {
  if (held) {
    connection_->Post(page->session_id, "Page.enable");
    connection_->domains().on_command(page->session_id, "Page.enable");
    post_page_activity_watch(Page(page, ctx));
  } else {
    TRY(connection_->Call(ctx, page->session_id, "Page.enable"));
    TRY(watch_page_activity(Page(page, ctx)));
  }
  return pages_->publish(page);
}

// Under the browser's own context: the caller's may be what ended the attach.
Status Browser::detach(const std::string& session_id) {
  auto [ctx, cancel] = with_timeout(root_, kDetachLimit);
  auto detached = Call(ctx, "Target.detachFromTarget", {{"sessionId", session_id}});
  cancel();
  if (!detached) return fail(std::move(detached).error());
  return {};
}

}  // namespace ovrin::devtools
