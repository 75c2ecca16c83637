#include "devtools/handshake_block.h"

#include <mutex>

#include "devtools/json_fields.h"
#include "devtools/page_state.h"

namespace ovrin::devtools {

namespace json = boost::json;

// Hands the session's WebSocket creations on until it is cut off; cutting
// off waits for a report under way.
struct HandshakeBlock::Sink : EventSink {
  Sink(std::string session_id, OnCreated on_created) : session_id(std::move(session_id)), on_created(std::move(on_created)) {}

  void on_event(const EventPtr& event) override {
    if (event->session_id != session_id || event->method != "Network.webSocketCreated") return;
    std::lock_guard lock(mu);
    if (on_created) on_created(string_field(event->params, "url"));
  }
  void on_closed(const Error&) override {}

  void cutOff() {
    std::lock_guard lock(mu);
    on_created = nullptr;
  }

  const std::string session_id;
  std::mutex mu;
  OnCreated on_created;
};

HandshakeBlock::HandshakeBlock(const Page& session, std::shared_ptr<Sink> sink, Subscription subscription)
    : session_(session), sink_(std::move(sink)), subscription_(std::move(subscription)) {}

Result<std::unique_ptr<HandshakeBlock>> HandshakeBlock::Start(const Page& session,
                                                             const std::vector<HandshakeRule>& rules,
                                                             OnCreated on_created, bool answers_while_held) {
  auto connection = TRY(session.state()->connection());
  auto sink = std::make_shared<Sink>(session.session_id(), std::move(on_created));
  std::unique_ptr<HandshakeBlock> block(new HandshakeBlock(session, sink, connection->events().add(sink)));
  // Emulation applies only while the session's network domain is on; it
  // keeps no bodies for us.
  json::object enable{{"maxTotalBufferSize", 0}, {"maxResourceBufferSize", 0}, {"maxPostDataSize", 0}};
  if (answers_while_held) {
    TRY(session.Call("Network.enable", std::move(enable)));
  } else {
    session.Post("Network.enable", std::move(enable));
  }
  json::array conditions;
  for (const auto& rule : rules) {
    // Unthrottled otherwise: no latency, no limits.
    json::object condition{{"urlPattern", rule.url_pattern}, {"latency", 0}, {"downloadThroughput", -1},
                           {"uploadThroughput", -1}};
    if (rule.block) condition["offline"] = true;
    conditions.push_back(std::move(condition));
  }
  auto emulated = session.Call("Network.emulateNetworkConditionsByRule", {{"matchedNetworkConditions", std::move(conditions)}});
  if (!emulated) {
    // Its events would reach nobody.
    session.Post("Network.disable");
    return fail(std::move(emulated).error());
  }
  return block;
}

HandshakeBlock::~HandshakeBlock() {
  sink_->cutOff();
  subscription_.reset();
}

Status HandshakeBlock::Stop() {
  sink_->cutOff();
  TRY(session_.Call("Network.emulateNetworkConditionsByRule", {{"matchedNetworkConditions", json::array()}}));
  TRY(session_.Call("Network.disable"));
  return {};
}

}  // namespace ovrin::devtools
