#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "tabwright/config/config_store.h"
#include "tabwright/mcp/action_services.h"
#include "tabwright/mcp/request.h"
#include "tabwright/mcp/response.h"

namespace ovrin::browser {
class Tab;
}

namespace ovrin::mcp {

// Runs one authorised call: its groups in parallel under the worker limit,
// each step under the timeout setting, then the browser actions.
class CallRunner {
 public:
  CallRunner(const config::ConfigStore& settings, ActionServices services)
      : settings_(settings), services_(std::move(services)) {}

  // The answer; a fatal error drops every result.
  Result<ToolResponse> Run(const Context& ctx, const BoundCall& bound);

 private:
  std::int64_t maxWorkers() const;
  // A step of the call: bounded by the timeout setting and by the call.
  CancelableContext stepContext(const Context& ctx) const;
  // Runs `work` as one step; the step's deadline ends when it returns.
  template <typename Work>
  auto inStep(const Context& ctx, Work&& work) const {
    const auto step = stepContext(ctx);
    return std::forward<Work>(work)(step.ctx);
  }
  // The error a failed step ends the whole call with, if any: the
  // connection is gone, the call itself has ended (whatever the error says),
  // or the step ran out of time and the browser does not answer either, so
  // that every later step would wait out its own deadline too.
  std::optional<Error> fatalError(const Context& callCtx, const Error& err) const;
  bool browserAnswers(const Context& callCtx) const;
  Result<std::vector<TabResponse>> runGroups(const Context& ctx, const std::vector<BoundGroup>& groups);
  Status runGroup(const Context& ctx, const BoundGroup& group, TabResponse& out);
  Status runNewGroup(const Context& ctx, const OpenRequest& open, const BoundGroup& group, TabResponse& out);
  Status runActions(const Context& ctx, const BoundGroup& group, browser::Tab& tab, TabResponse& out);
  Status produceOutput(const Context& ctx, const BoundGroup& group, browser::Tab& tab, TabResponse& out);
  Result<std::string> pageOutput(const Context& ctx, const BoundGroup& group, browser::Tab& tab);

  const config::ConfigStore& settings_;
  const ActionServices services_;
};

}  // namespace ovrin::mcp
