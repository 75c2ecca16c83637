#include "devtools/page_activity.h"

#include <algorithm>
#include <optional>

#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "devtools/element.h"
#include "devtools/json_fields.h"
#include "devtools/page.h"
#include "devtools/page_state.h"
#include "devtools/protocol_error.h"

namespace ovrin::devtools {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using Millis = std::chrono::duration<double, std::milli>;

// A world of our own beside the page's scripts: they cannot see the watcher,
// and it cannot be mistaken for something of theirs.
constexpr std::string_view kWorld = "ovrin";

// Installs the watcher once per document and yields it. Changes are kept
// for 10 s, at most 100,000 of them. An added or removed element weighs as
// many as it holds; a changed attribute or text counts once per node within
// a window, so a ticking clock weighs one however often it ticks.
constexpr std::string_view kWatcher = R"((() => {
  if (globalThis.__ovrinWatch) return globalThis.__ovrinWatch;
  const now = () => performance.now();
  const started = now();
  const changes = [];
  const restyled = new WeakMap();
  const observed = new WeakSet();
  const options = { subtree: true, childList: true, attributes: true, characterData: true };
  let total = 0;
  const parentWatch = () => {
    try { return window.parent !== window ? window.parent.__ovrinWatch : undefined; } catch { return undefined; }
  };
  const note = (batch) => {
    const at = now();
    for (const change of batch) {
      changes.push({ at, weight: change.weight, node: change.node });
      total += change.weight;
    }
    let drop = 0;
    while (drop < changes.length && (changes[drop].at < at - 10000 || changes.length - drop > 100000)) drop++;
    if (drop) changes.splice(0, drop);
    const parent = parentWatch();
    if (parent) parent.note(batch);
  };
  const observer = new MutationObserver((records) => {
    const at = now();
    const batch = [];
    for (const record of records) {
      if (record.type === 'attributes') restyled.set(record.target, at);
      if (record.type !== 'childList') { batch.push({ weight: 1, node: record.target }); continue; }
      let elements = 0;
      for (const node of record.addedNodes) elements += adopt(node);
      for (const node of record.removedNodes) elements += node.nodeType === 1 ? 1 + node.getElementsByTagName('*').length : 0;
      batch.push(elements ? { weight: elements, node: null } : { weight: 1, node: record.target });
    }
    note(batch);
  });
  const watchRoot = (root) => {
    if (observed.has(root)) return;
    observed.add(root);
    observer.observe(root, options);
    for (const el of root.querySelectorAll('*')) if (el.shadowRoot) watchRoot(el.shadowRoot);
  };
  const adopt = (node) => {
    if (node.nodeType !== 1) return 0;
    const all = node.getElementsByTagName('*');
    if (node.shadowRoot) watchRoot(node.shadowRoot);
    for (const el of all) if (el.shadowRoot) watchRoot(el.shadowRoot);
    return 1 + all.length;
  };
  const weightSince = (from) => {
    const seen = new Set();
    let weight = 0;
    let newest = -1;
    for (let i = changes.length - 1; i >= 0 && changes[i].at > from; i--) {
      const change = changes[i];
      if (newest < 0) newest = change.at;
      if (change.node) {
        if (seen.has(change.node)) continue;
        seen.add(change.node);
      }
      weight += change.weight;
    }
    return { weight, newest };
  };
  const size = () => Math.max(document.getElementsByTagName('*').length, 1);
  const watch = {
    note,
    id: `${Math.random().toString(36).slice(2)}-${started}`,
    mark: () => ({
      watcher: watch.id,
      changes: total,
      elements: size(),
      loaded: document.readyState === 'complete',
      shown: document.visibilityState === 'visible',
    }),
    // The mark once the tasks queued so far have run (a form's submission is
    // one); message tasks are not held back in background tabs as timers are.
    markAfterTasks: () => new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(watch.mark());
      channel.port2.postMessage(0);
    }),
    quietWait: (windowMs, tolerated) => {
      const t = now();
      const { weight, newest } = weightSince(t - windowMs);
      const watched = t - started;
      if (watched >= windowMs && weight <= tolerated * size()) return 0;
      return Math.max(1, windowMs - Math.min(watched, newest < 0 ? watched : t - newest));
    },
    sinceRestyled: (el) => {
      let latest = started;
      for (let node = el; node; node = node.parentNode || node.host) {
        const at = restyled.get(node);
        if (at !== undefined && at > latest) latest = at;
      }
      return now() - latest;
    },
  };
  Object.defineProperty(globalThis, '__ovrinWatch', { value: watch });
  watchRoot(document);
  if (document.documentElement) adopt(document.documentElement);
  return watch;
})())";

// Pauses between retries double from the first to the longest: 10, 20, 40 ms and so on up to 640
// ms, then 1 s each.
constexpr Clock::duration kFirstBackoff = 10ms;
constexpr Clock::duration kLongestBackoff = 1s;
// The watcher may ask for as little as 1 ms; this floor keeps the wait from flooding the page with
// calls.
constexpr Clock::duration kShortestPoll = 10ms;
constexpr Clock::duration kLongestPoll = 100ms;

// A fresh look at the watcher's world in the page's current document.
Result<std::int64_t> watcherContext(const Page& page) {
  auto world = TRY(page.Call("Page.createIsolatedWorld", {{"frameId", page.FrameID()}, {"worldName", kWorld}}));
  const auto* id = field(world, "executionContextId").if_int64();
  if (id == nullptr) return fail("Page.createIsolatedWorld gave no context");
  return *id;
}

// Runtime.evaluate in the world, or Runtime.callFunctionOn when params name
// an object of it; the value.
Result<json::value> evaluateInWorld(const Page& page, std::int64_t context, json::object params) {
  const bool onObject = params.contains("objectId");
  if (!onObject) params["contextId"] = context;
  params["returnByValue"] = true;
  params["awaitPromise"] = true;
  auto reply = TRY(page.Call(onObject ? "Runtime.callFunctionOn" : "Runtime.evaluate", std::move(params)));
  if (const auto* thrown = reply.is_object() ? reply.as_object().if_contains("exceptionDetails") : nullptr) {
    return fail(fmt::format("the page's watcher failed: {}", stringField(*thrown, "text")));
  }
  auto* value = reply.is_object() ? reply.as_object().if_contains("result") : nullptr;
  if (value == nullptr || !value->is_object()) return json::value();
  auto* inner = value->as_object().if_contains("value");
  return inner != nullptr ? json::value(std::move(*inner)) : json::value();
}

// The answer of an expression on the world's watcher as {id, value}: the id
// names the watcher that answered.
json::value answeredValue(json::value& answer) {
  auto* value = answer.is_object() ? answer.as_object().if_contains("value") : nullptr;
  return value != nullptr ? json::value(std::move(*value)) : json::value();
}

// The watcher known to be the document's, as a script expression: none when
// the world remembered is not this document's (a context id a new document
// reuses, even one of the page's own worlds, cannot show the id, which only
// our world has seen).
std::string knownWatcher(const PageState::WatcherWorld& world) {
  return fmt::format(
      "(() => {{ try {{ const w = globalThis.__ovrinWatch; return w && w.id === {} ? w : undefined; }} "
      "catch {{ return undefined; }} }})()",
      json::serialize(json::string(world.watcher)));
}

// What call (an expression on `watch`) gives as {id, value}, the watcher as
// the expression `watch` (or undefined for none).
std::string asking(std::string_view call, std::string_view watch) {
  return fmt::format("(async watch => watch ? {{ id: watch.id, value: await ({}) }} : {{}})({})", call, watch);
}

// The value of call in the watcher's world of the current document. The
// world and its watcher are remembered per document, so the watcher's script
// is sent once per document and the world looked up once, unless freshLook
// asks to look it up again; a new document shows as a context gone, another
// context found or a watcher not the one remembered. Retried while a
// navigation replaces the document.
Result<json::value> ask(const Page& page, std::string_view call, bool freshLook = false) {
  auto backoff = kFirstBackoff;
  for (;;) {
    auto known = page.State()->GetWatcherWorld();
    const bool remembered = !freshLook && known.context != 0;
    std::optional<Result<json::value>> answer = [&]() -> std::optional<Result<json::value>> {
      if (!remembered) {
        auto context = watcherContext(page);
        if (!context) return Result<json::value>(fail(std::move(context).error()));
        if (*context != known.context) known = {.context = *context, .watcher = {}};
      }
      if (!known.watcher.empty()) {
        auto reply = evaluateInWorld(page, known.context, {{"expression", asking(call, knownWatcher(known))}});
        if (!reply || !stringField(*reply, "id").empty()) return reply ? answeredValue(*reply) : std::move(reply);
        // A world remembered may now be anything's: the watcher goes only
        // into one just looked up.
        if (remembered) return std::nullopt;
      }
      auto reply = evaluateInWorld(page, known.context, {{"expression", asking(call, kWatcher)}});
      if (!reply) return reply;
      page.State()->SetWatcherWorld({.context = known.context, .watcher = stringField(*reply, "id")});
      return answeredValue(*reply);
    }();
    if (answer && (*answer || !contextGone(answer->error()))) return std::move(*answer);
    page.State()->SetWatcherWorld({});
    if (remembered) continue;  // the document changed: look its world up at once
    TRY(page.GetContext().Sleep(backoff));
    backoff = std::min(backoff * 2, kLongestBackoff);
  }
}

// The element's time since restyled as the world's watcher tells; null when
// the world's watcher is not the one remembered.
Result<json::value> restyledIn(const Page& page, const PageState::WatcherWorld& world, std::int64_t node) {
  auto resolved = TRY(page.Call("DOM.resolveNode", {{"backendNodeId", node}, {"executionContextId", world.context}}));
  auto objectID = stringField(field(resolved, "object"), "objectId");
  if (objectID.empty()) return fail("the element has no object in the watcher's world");
  return evaluateInWorld(
      page, world.context,
      {{"functionDeclaration",
        fmt::format("function() {{ const w = {}; return w ? w.sinceRestyled(this) : null; }}", knownWatcher(world))},
       {"objectId", objectID}});
}

Clock::duration millis(double ms) { return std::chrono::duration_cast<Clock::duration>(Millis(ms)); }

}  // namespace

namespace {

json::object watcherScript() { return {{"source", fmt::format("void {}", kWatcher)}, {"worldName", kWorld}}; }

}  // namespace

Status watchPageActivity(const Page& page) {
  TRY(page.Call("Page.addScriptToEvaluateOnNewDocument", watcherScript()));
  return {};
}

void postPageActivityWatch(const Page& page) { page.Post("Page.addScriptToEvaluateOnNewDocument", watcherScript()); }

Result<ActivityMark> activityMark(const Page& page, MarkOptions options) {
  auto mark = TRY(ask(page, options.afterTasks ? "watch.markAfterTasks()" : "watch.mark()", options.nextDocument));
  return ActivityMark{.watcher = stringField(mark, "watcher"),
                      .changes = numberField(mark, "changes"),
                      .elements = numberField(mark, "elements"),
                      .loaded = field(mark, "loaded").is_bool() && field(mark, "loaded").get_bool(),
                      .shown = field(mark, "shown").is_bool() && field(mark, "shown").get_bool()};
}

Status waitDOMStable(const Page& page, Clock::duration interval, double toleratedDifference) {
  const auto call = fmt::format("watch.quietWait({}, {})", Millis(interval).count(), toleratedDifference);
  for (;;) {
    auto wait = TRY(ask(page, call));
    const double ms = wait.is_number() ? wait.to_number<double>() : 0;
    if (ms <= 0) return {};
    TRY(page.GetContext().Sleep(std::clamp(millis(ms), kShortestPoll, kLongestPoll)));
  }
}

Result<Clock::duration> sinceRestyled(const Element& element) {
  const auto& page = element.GetPage();
  std::int64_t node = element.BackendNodeID();
  if (node == 0) {
    auto described = TRY(element.Describe(0, false));
    node = static_cast<std::int64_t>(numberField(json::value(std::move(described)), "backendNodeId"));
  }
  // The world remembered first; when it is no longer the document's, once
  // more in the one a question to the watcher finds or makes.
  for (bool last = false;; last = true) {
    auto world = page.State()->GetWatcherWorld();
    if (world.context == 0) {
      TRY(ask(page, "watch.id"));
      world = page.State()->GetWatcherWorld();
      last = true;
    }
    auto ms = restyledIn(page, world, node);
    if (ms && (ms->is_number() || last)) return millis(ms->is_number() ? ms->to_number<double>() : 0);
    if (!ms && (last || !contextGone(ms.error()))) return fail(std::move(ms).error());
    page.State()->SetWatcherWorld({});
  }
}

}  // namespace ovrin::devtools
