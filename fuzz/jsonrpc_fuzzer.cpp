// Any message body gets a reply that is JSON, or no reply, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "base/context.h"
#include "mcp_protocol/server.h"

namespace {

using namespace ovrin::mcp_protocol;

// The one tool echoes its arguments as text, so content from the input travels through the reply's
// JSON encoding too.
MCPServer makeServer() {
  MCPServer server("fuzz", "1.0.0");
  server.AddTool({"echo", "Echoes its arguments.", R"({"type":"object"})"},
                  [](const ovrin::Context&, const ToolCall& call) {
                    return ToolResult{{ToolContent::TextItem(boost::json::serialize(call.arguments))}, false};
                  });
  return server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and kept for the whole run; being const, it is used only through
  // const calls.
  static const MCPServer kServer = makeServer();
  auto reply = kServer.Handle(std::string_view(reinterpret_cast<const char*>(data), size), ovrin::Context::Background());
  boost::system::error_code ec;
  if (reply) (void)boost::json::parse(*reply, ec);
  // With no reply ec stays clear, so only a reply that fails to parse as JSON aborts.
  if (ec) std::abort();
  return 0;
}
