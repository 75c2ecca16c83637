#include "app/bridge_mode.h"

#include "app/auth_file.h"
#include "app/tool_endpoint.h"
#include "base/log.h"
#include "platform/paths.h"
#include "platform/signals.h"
#include "tabwright/mcp/bridge.h"

namespace ovrin::app {

Status runBridge() {
  auto data_dir = TRY(platform::data_dir());
  auto token = TRY(readAuthToken(data_dir));
  auto endpoint = TRY(toolEndpoint());
  auto signals = TRY(platform::TerminationSignals::watch());
  // A client that closes our standard output ends serving with that cause in
  // the log, instead of killing the bridge without a word.
  platform::ignore_broken_pipes();
  mcp::Bridge bridge;
  bridge.BackendURL = endpoint.url();
  bridge.AuthToken = std::move(token);
  logf("Ovrin MCP stdio bridge started, forwarding to {}", bridge.BackendURL);
  auto served = bridge.ListenAndServe(signals->context());
  log_line("Ovrin MCP stdio bridge shutting down");
  return served;
}

}  // namespace ovrin::app
