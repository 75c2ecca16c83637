#include "devtools/request_watch.h"

#include <mutex>
#include <set>
#include <string>

#include "devtools/connection.h"
#include "devtools/json_fields.h"
#include "devtools/page_state.h"

namespace ovrin::devtools {

namespace json = boost::json;

struct RequestWatch::Sink : EventSink {
  explicit Sink(std::string session_id) : session_id(std::move(session_id)) {}

  void on_event(const EventPtr& event) override {
    if (event->session_id != session_id) return;
    const auto& method = event->method;
    if (method == "Network.requestWillBeSent") {
      const auto type = string_field(event->params, "type");
      if (type == "EventSource" || type == "Media") return;
      std::lock_guard lock(mu);
      under_way.insert(string_field(event->params, "requestId"));
    } else if (method == "Network.loadingFinished" || method == "Network.loadingFailed") {
      std::lock_guard lock(mu);
      under_way.erase(string_field(event->params, "requestId"));
    }
  }
  void on_closed(const Error&) override {}

  const std::string session_id;
  mutable std::mutex mu;
  std::set<std::string> under_way;
};

RequestWatch::RequestWatch(std::shared_ptr<Sink> sink, Subscription subscription)
    : sink_(std::move(sink)), subscription_(std::move(subscription)) {}

RequestWatch::~RequestWatch() { subscription_.reset(); }

Result<std::unique_ptr<RequestWatch>> RequestWatch::Start(const Page& page) {
  auto connection = TRY(page.state()->connection());
  auto sink = std::make_shared<Sink>(page.session_id());
  std::unique_ptr<RequestWatch> watch(new RequestWatch(sink, connection->events().add(sink)));
  if (!connection->domains().is_enabled(page.session_id(), "Network")) {
    TRY(page.Call("Network.enable", {{"maxTotalBufferSize", 0}, {"maxResourceBufferSize", 0}, {"maxPostDataSize", 0}}));
  }
  return watch;
}

std::size_t RequestWatch::inFlight() const {
  std::lock_guard lock(sink_->mu);
  return sink_->under_way.size();
}

}  // namespace ovrin::devtools
