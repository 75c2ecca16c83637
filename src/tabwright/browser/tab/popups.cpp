#include "tabwright/browser/tab/popups.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/quote.h"
#include "base/text.h"
#include "devtools/json_fields.h"
#include "tabwright/browser/tab/tab.h"

namespace ovrin::browser {

namespace json = boost::json;
using namespace std::chrono_literals;

namespace {

// How long an action waits for the tabs it opened to leave about:blank.
constexpr Clock::duration kFirstNavigationBudget = 2s;
// A page chooses the address; a report keeps this much of it.
constexpr std::size_t kURLLimit = 2000;

// What a tab shows before its first navigation: the roster leaves it out.
bool isBlank(std::string_view url) { return url.empty() || url.starts_with("about:"); }

}  // namespace

// What the announcements told of the tabs an action opened.
struct TabPopups::Progress {
  std::vector<Opened> opened;  // in the order announced
  bool ended = false;          // the action has ended: what opens from now on is not its own
  std::set<std::string> waiting;  // still blank when the action ended
  std::set<std::string> closed;   // closed while waited for
};

std::set<std::string> TabPopups::openers() const {
  std::set<std::string> ids{page_.TargetID()};
  for (const auto& frame : frames_.Sessions()) ids.insert(frame.TargetID());
  return ids;
}

// Until the action ends, the tabs it opens are gathered and a tab closed
// again is dropped, as a list of targets read then would not hold it;
// afterwards only the blank ones are followed, until each has navigated or
// closed.
std::vector<devtools::EventCallback> TabPopups::follow(const std::shared_ptr<Progress>& shared) const {
  auto* progress = shared.get();
  auto opened = [progress](std::string_view id) {
    return std::ranges::find(progress->opened, id, &Opened::targetID);
  };
  return {{"Target.targetCreated",
           [this, progress](const json::object& params) {
             const auto& info = devtools::field(params, "targetInfo");
             if (progress->ended || devtools::stringField(info, "type") != "page") return false;
             if (!openers().contains(devtools::stringField(info, "openerId"))) return false;
             progress->opened.push_back({devtools::stringField(info, "targetId"), devtools::stringField(info, "url")});
             return false;
           }},
          {"Target.targetInfoChanged",
           [progress, opened](const json::object& params) {
             const auto& info = devtools::field(params, "targetInfo");
             auto tab = opened(devtools::stringField(info, "targetId"));
             if (tab == progress->opened.end()) return false;
             auto url = devtools::stringField(info, "url");
             if (!progress->ended) {
               tab->url = std::move(url);
               return false;
             }
             if (isBlank(url) || progress->waiting.erase(tab->targetID) == 0) return false;
             tab->url = std::move(url);
             return progress->waiting.empty();
           }},
          {"Target.targetDestroyed", [progress, opened](const json::object& params) {
             auto tab = opened(devtools::stringField(params, "targetId"));
             if (tab == progress->opened.end()) return false;
             if (!progress->ended) {
               progress->opened.erase(tab);
               return false;
             }
             if (progress->waiting.erase(tab->targetID) == 0) return false;
             progress->closed.insert(tab->targetID);
             return progress->waiting.empty();
           }}};
}

TabPopups::Mark TabPopups::GetMark(const Context& ctx) const {
  Mark mark{.progress = std::make_shared<Progress>(), .events = std::nullopt};
  if (auto events = page_.Under(ctx).WaitBrowserEvents(follow(mark.progress))) mark.events.emplace(std::move(*events));
  return mark;
}

std::string TabPopups::Report(const Context& ctx, Mark& before) const {
  if (!before.events) return {};
  auto& progress = *before.progress;
  before.events->Poll();
  progress.ended = true;
  for (const auto& tab : progress.opened) {
    if (isBlank(tab.url)) progress.waiting.insert(tab.targetID);
  }
  if (!progress.waiting.empty()) {
    auto budget = withTimeout(ctx, kFirstNavigationBudget);
    (void)before.events->Wait(budget.ctx);
  }
  std::vector<std::string> lines;
  for (const auto& tab : progress.opened) {
    if (auto line = describe(tab, progress.closed.contains(tab.targetID)); !line.empty()) lines.push_back(std::move(line));
  }
  return fmt::format("{}", fmt::join(lines, "\n"));
}

// Ovrin's own pages are never listed, nor told of.
std::string TabPopups::describe(const Opened& tab, bool closed) const {
  const auto id = prefixOf(tab.targetID);
  if (closed) return fmt::format("opened tab {}, closed again", id);
  if (isBlank(tab.url)) return fmt::format("opened tab {}, still blank (listed once it shows a page)", id);
  if (ownSurface_()->Covers(tab.url)) return {};
  return fmt::format("opened tab {} at {}", id, quote(truncateUTF8(tab.url, kURLLimit)));
}

}  // namespace ovrin::browser
