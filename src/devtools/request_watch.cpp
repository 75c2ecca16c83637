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
  explicit Sink(std::string sessionID) : sessionID(std::move(sessionID)) {}

  void OnEvent(const EventPtr& event) override {
    if (event->sessionID != sessionID) return;
    const auto& method = event->method;
    if (method == "Network.requestWillBeSent") {
      const auto type = stringField(event->params, "type");
      if (type == "EventSource" || type == "Media") return;
      std::lock_guard lock(mu);
      underWay.insert(stringField(event->params, "requestId"));
    } else if (method == "Network.loadingFinished" || method == "Network.loadingFailed") {
      std::lock_guard lock(mu);
      underWay.erase(stringField(event->params, "requestId"));
    }
  }
  void OnClosed(const Error&) override {}

  const std::string sessionID;
  mutable std::mutex mu;
  std::set<std::string> underWay;
};

RequestWatch::RequestWatch(std::shared_ptr<Sink> sink, Subscription subscription)
    : sink_(std::move(sink)), subscription_(std::move(subscription)) {}

RequestWatch::~RequestWatch() { subscription_.Reset(); }

Result<std::unique_ptr<RequestWatch>> RequestWatch::Start(const Page& page) {
  auto connection = TRY(page.State()->GetConnection());
  auto sink = std::make_shared<Sink>(page.SessionID());
  std::unique_ptr<RequestWatch> watch(new RequestWatch(sink, connection->Events().Add(sink)));
  if (!connection->Domains().IsEnabled(page.SessionID(), "Network")) {
    TRY(page.Call("Network.enable", {{"maxTotalBufferSize", 0}, {"maxResourceBufferSize", 0}, {"maxPostDataSize", 0}}));
  }
  return watch;
}

std::size_t RequestWatch::InFlight() const {
  std::lock_guard lock(sink_->mu);
  return sink_->underWay.size();
}

}  // namespace ovrin::devtools
