#include "app/bridge_mode.h"

#include "app/auth_file.h"
#include "app/tool_endpoint.h"
#include "base/log.h"
#include "platform/paths.h"
#include "platform/signals.h"
#include "tabwright/mcp/bridge.h"

namespace ovrin::app {

Status runBridge() {
  auto dataDir = TRY(platform::dataDir());
  auto token = TRY(readAuthToken(dataDir));
  auto endpoint = TRY(toolEndpoint());
  auto signals = TRY(platform::TerminationSignals::Watch());
  // A client that closes our standard output ends serving with that cause in
  // the log, instead of killing the bridge without a word.
  platform::ignoreBrokenPipes();
  mcp::Bridge bridge;
  bridge.backendURL = endpoint.URL();
  bridge.authToken = std::move(token);
  logf("Ovrin MCP stdio bridge started, forwarding to {}", bridge.backendURL);
  auto served = bridge.ListenAndServe(signals->GetContext());
  logLine("Ovrin MCP stdio bridge shutting down");
  return served;
}

}  // namespace ovrin::app
