/*
 * Turns the page's JSON message into a typed HostRequest or an error whose text the page gets to
 * see. The length is checked first, then the shape, then the method's arguments through
 * stringArgs.
 */
#include "shell/window/host_request.h"

#include <array>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "shell/window/web_origin.h"

namespace ovrin::shell {
namespace {

// These limits count bytes of the decoded UTF-8 string, not characters or escapes: "é" counts as
// 2.
constexpr std::size_t kMaxURL = 8 * 1024;
constexpr std::size_t kMaxTitle = 256;
constexpr std::size_t kMaxPath = 4096;
constexpr std::size_t kMaxText = 1024 * 1024;
// The longest message: the largest text with room for JSON escapes.
constexpr std::size_t kMaxMessage = 6 * kMaxText + 1024;

// The arguments of a call, each a string of at most its limit.
template <std::size_t N>
Result<std::array<std::string, N>> stringArgs(const boost::json::object& call, std::string_view method,
                                               const std::array<std::size_t, N>& limits) {
  const auto* args = call.if_contains("args");
  // The count must match exactly: chooseFolder with one argument, or with three, is refused.
  if (args == nullptr || !args->is_array() || args->as_array().size() != N) {
    return fail(fmt::format("{} takes {} argument{}", method, N, N == 1 ? "" : "s"));
  }
  std::array<std::string, N> values;
  for (std::size_t i = 0; i < N; ++i) {
    const auto& arg = args->as_array()[i];
    if (!arg.is_string()) return fail(fmt::format("{}: argument {} is not a string", method, i + 1));
    if (arg.as_string().size() > limits[i]) {
      return fail(fmt::format("{}: argument {} is longer than {} bytes", method, i + 1, limits[i]));
    }
    values[i] = std::string(arg.as_string());
  }
  return values;
}

}  // namespace

Result<HostRequest> parseHostRequest(std::string_view message) {
  // Checked before parsing, so an oversized message costs no parsing work or memory.
  if (message.size() > kMaxMessage) return fail("the message is too long");
  boost::system::error_code ec;
  auto parsed = boost::json::parse(message, ec);
  if (ec || !parsed.is_object()) return fail("the message is not a JSON object");
  const auto& call = parsed.as_object();
  const auto* method = call.if_contains("method");
  if (method == nullptr || !method->is_string()) return fail("the message names no method");
  const std::string_view name = method->as_string();
  if (name == "openURL") {
    auto [url] = TRY(stringArgs<1>(call, name, {kMaxURL}));
    if (!webOrigin(url)) return fail("openURL: only http and https addresses open in the browser");
    return OpenURLRequest{.url = std::move(url)};
  }
  if (name == "chooseFolder") {
    auto [title, start] = TRY(stringArgs<2>(call, name, {kMaxTitle, kMaxPath}));
    return ChooseFolderRequest{.title = std::move(title), .start = std::move(start)};
  }
  if (name == "copyText") {
    auto [text] = TRY(stringArgs<1>(call, name, {kMaxText}));
    return CopyTextRequest{.text = std::move(text)};
  }
  return fail("unknown method");
}

}  // namespace ovrin::shell
