/*
 * Turns an error into the JSON object of an audit entry, classifying it by the types in its chain.
 */
#include "tabwright/logger/error_json.h"

#include "base/context.h"

namespace ovrin::logger {

boost::json::object errorJSON(const Error& err) {
  if (auto own = err.JSON()) return std::move(*own);
  return {{"kind", errorKind(err)}, {"message", err.Message()}};
}

std::string errorKind(const Error& err) {
  if (is<DeadlineExceeded>(err)) return "timeout";
  if (is<Canceled>(err)) return "canceled";
  // A network error that timed out counts as "timeout".
  if (const auto* network = as<NetworkError>(err)) return network->timeout ? "timeout" : "network";
  return "other";
}

}  // namespace ovrin::logger
