/*
 * Watches one session's WebSocket creations and has the browser apply offline rules to matching
 * handshakes. Start subscribes the sink, turns the network domain on and then installs the rules;
 * Stop undoes the last two. Destruction only ends the reporting and sends the browser nothing, so
 * rules still in force need Stop first.
 */
#include "devtools/handshake_block.h"

#include <mutex>

#include "devtools/json_fields.h"
#include "devtools/page_state.h"

namespace ovrin::devtools {

namespace json = boost::json;

// Hands the session's WebSocket creations on until it is cut off; cutting
// off waits for a report under way.
struct HandshakeBlock::Sink : EventSink {
  Sink(std::string sessionID, OnCreated onCreated) : sessionID(std::move(sessionID)), onCreated(std::move(onCreated)) {}

  void OnEvent(const EventPtr& event) override {
    if (event->sessionID != sessionID || event->method != "Network.webSocketCreated") return;
    // Held during the callback, so once CutOff returns none is running and none will start. The
    // callback must therefore not stop or destroy its own block, which would lock this mutex twice
    // on one thread.
    std::lock_guard lock(mu);
    if (onCreated) onCreated(stringField(event->params, "url"));
  }
  void OnClosed(const Error&) override {}

  void CutOff() {
    std::lock_guard lock(mu);
    onCreated = nullptr;
  }

  const std::string sessionID;
  std::mutex mu;
  OnCreated onCreated;
};

HandshakeBlock::HandshakeBlock(const Page& session, std::shared_ptr<Sink> sink, Subscription subscription)
    : session_(session), sink_(std::move(sink)), subscription_(std::move(subscription)) {}

Result<std::unique_ptr<HandshakeBlock>> HandshakeBlock::Start(const Page& session,
                                                             const std::vector<HandshakeRule>& rules,
                                                             OnCreated onCreated, bool answersWhileHeld) {
  auto connection = TRY(session.State()->GetConnection());
  auto sink = std::make_shared<Sink>(session.SessionID(), std::move(onCreated));
  // Subscribed before the domain is turned on, so that no early creation is missed. The block owns
  // the subscription from here, and an early return below cleans up through its destructor.
  std::unique_ptr<HandshakeBlock> block(new HandshakeBlock(session, sink, connection->Events().Add(sink)));
  // Emulation applies only while the session's network domain is on; it
  // keeps no bodies for us.
  json::object enable{{"maxTotalBufferSize", 0}, {"maxResourceBufferSize", 0}, {"maxPostDataSize", 0}};
  if (answersWhileHeld) {
    TRY(session.Call("Network.enable", std::move(enable)));
  } else {
    // No outcome is seen here, so Start goes on even if the command fails.
    session.Post("Network.enable", std::move(enable));
  }
  json::array conditions;
  for (const auto& rule : rules) {
    // Unthrottled otherwise: no latency, no limits.
    json::object condition{{"urlPattern", rule.urlPattern}, {"latency", 0}, {"downloadThroughput", -1},
                           {"uploadThroughput", -1}};
    // A rule that does not block is sent too: placed ahead of a wider blocking rule, it matches
    // first and lets its handshakes through.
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
  sink_->CutOff();
  subscription_.Reset();
}

Status HandshakeBlock::Stop() {
  sink_->CutOff();
  // The empty list replaces the earlier rules. If this call fails, the domain stays on, but
  // reporting has already ended.
  TRY(session_.Call("Network.emulateNetworkConditionsByRule", {{"matchedNetworkConditions", json::array()}}));
  TRY(session_.Call("Network.disable"));
  return {};
}

}  // namespace ovrin::devtools
