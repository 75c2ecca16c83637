/*
 * Evaluates script in a page by calling it as a function on an object there, and tries again when
 * the execution context has gone, as after a navigation. Eval asks for a plain value and unwraps
 * it, while Evaluate loops over evaluate_once, which finds its receiver through window_object. The
 * window's object id is cached in the page's state, so a lost context must clear that cache before
 * the next try.
 */
#include <algorithm>

#include "base/text.h"
#include "devtools/errors.h"
#include "devtools/json_fields.h"
#include "devtools/page.h"
#include "devtools/page_state.h"
#include "devtools/protocol_error.h"

namespace ovrin::devtools {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

constexpr Clock::duration kFirstBackoff = 30ms;
constexpr Clock::duration kLongestBackoff = 3s;

// The script ends up inside parentheses, where a trailing semicolon would be a syntax error: "()
// => 1;" has to become "() => 1".
std::string_view strip_script(std::string_view script) {
  return trim(script, "\t\n\v\f\r ;");
}

// Moved out by construction, keeping the reply's pooled storage.
json::object take_object(json::value& reply, std::string_view key) {
  auto* found = reply.is_object() ? reply.as_object().if_contains(key) : nullptr;
  if (found == nullptr || !found->is_object()) return json::object();
  return json::object(std::move(found->as_object()));
}

Result<std::string> window_object(const Page& page) {
  // An empty id means the window has not been looked up since the cache was last cleared.
  auto cached = page.state()->window_object_id();
  if (!cached.empty()) return cached;
  auto reply = TRY(page.Call("Runtime.evaluate", {{"expression", "window"}}));
  auto id = string_field(field(reply, "result"), "objectId");
  if (id.empty()) return fail("evaluating window gave no object");
  page.state()->set_window_object_id(id);
  return id;
}

Result<json::object> evaluate_once(const Page& page, const EvalOptions& options) {
  auto receiver = options.this_object_id.empty() ? TRY(window_object(page)) : options.this_object_id;
  // The script must be an expression that yields a function. apply hands it the receiver as this,
  // along with the call's arguments.
  auto declaration = "function() { return (" + std::string(strip_script(options.script)) + ").apply(this, arguments) }";
  auto reply = TRY(page.Call("Runtime.callFunctionOn", {{"functionDeclaration", declaration},
                                                         {"objectId", receiver},
                                                         {"arguments", options.args},
                                                         {"returnByValue", options.by_value},
                                                         {"awaitPromise", options.await_promise},
                                                         {"userGesture", options.user_gesture}}));
  // A script that throws still gets a successful reply, so this check has to come before the
  // result is read.
  if (reply.is_object() && reply.as_object().contains("exceptionDetails")) {
    return fail(eval_failed(take_object(reply, "exceptionDetails")));
  }
  return take_object(reply, "result");
}

}  // namespace

Result<json::object> Page::Evaluate(const EvalOptions& options) const {
  auto backoff = kFirstBackoff;
  for (;;) {
    auto result = evaluate_once(*this, options);
    if (result || !context_gone(result.error())) return result;
    // An object named by the caller went with its context and cannot be found again, so there is
    // no retry. The window can simply be looked up anew.
    if (!options.this_object_id.empty()) {
      return fail(object_not_found(options.this_object_id, std::move(result).error()));
    }
    forget_window();
    TRY(ctx_.sleep(backoff));
    // The waits run 30, 60, 120 and so on to 1920 ms, then stay at 3000 because 3840 is past the
    // cap.
    backoff = std::min(backoff * 2, kLongestBackoff);
  }
}

Result<json::value> Page::Eval(std::string_view script, json::array args) const {
  auto remote = TRY(Evaluate({.script = std::string(script),
                              .args = std::move(args),
                              .by_value = true,
                              .await_promise = true}));
  // A result such as undefined carries no value and is returned as JSON null.
  auto* value = remote.if_contains("value");
  if (value == nullptr) return json::value();
  return json::value(std::move(*value));
}

}  // namespace ovrin::devtools
