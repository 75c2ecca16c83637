#include "tabwright/browser/tab/popups.h"

#include <map>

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

// The tabs still blank, and what became of each while waited for.
struct Progress {
  std::set<std::string> waiting;
  std::map<std::string, std::string> navigated;  // target id: its new address
  std::set<std::string> closed;
};

}  // namespace

std::set<std::string> TabPopups::openers() const {
  std::set<std::string> ids{page_.targetID()};
  for (const auto& frame : frames_.sessions()) ids.insert(frame.target_id());
  return ids;
}

Result<std::vector<TabPopups::Opened>> TabPopups::openedSoFar(const Context& ctx) const {
  auto reply = TRY(page_.under(ctx).CallBrowser("Target.getTargets"));
  const auto ours = openers();
  std::vector<Opened> opened;
  const auto& infos = devtools::field(reply, "targetInfos");
  for (const auto& info : infos.is_array() ? infos.get_array() : json::array()) {
    if (devtools::string_field(info, "type") != "page") continue;
    if (!ours.contains(devtools::string_field(info, "openerId"))) continue;
    opened.push_back({devtools::string_field(info, "targetId"), devtools::string_field(info, "url")});
  }
  return opened;
}

TabPopups::Mark TabPopups::mark(const Context& ctx) const {
  auto opened = openedSoFar(ctx);
  if (!opened) return std::nullopt;
  std::set<std::string> ids;
  for (auto& tab : *opened) ids.insert(std::move(tab.target_id));
  return ids;
}

std::string TabPopups::report(const Context& ctx, const Mark& before) const {
  if (!before) return {};
  auto budget = with_timeout(ctx, kFirstNavigationBudget);
  // Followed from before the list is read, so no navigation falls between.
  Progress progress;
  auto changes = page_.under(budget.ctx).WaitBrowserEvents(
      {{"Target.targetInfoChanged",
        [&progress](const json::object& params) {
          const auto& info = devtools::field(params, "targetInfo");
          auto id = devtools::string_field(info, "targetId");
          auto url = devtools::string_field(info, "url");
          if (isBlank(url) || progress.waiting.erase(id) == 0) return false;
          progress.navigated[id] = std::move(url);
          return progress.waiting.empty();
        }},
       {"Target.targetDestroyed", [&progress](const json::object& params) {
          auto id = devtools::string_field(params, "targetId");
          if (progress.waiting.erase(id) == 0) return false;
          progress.closed.insert(std::move(id));
          return progress.waiting.empty();
        }}});
  auto opened = openedSoFar(budget.ctx);
  if (!opened) return {};
  std::erase_if(*opened, [&](const Opened& tab) { return before->contains(tab.target_id); });
  for (const auto& tab : *opened) {
    if (isBlank(tab.url)) progress.waiting.insert(tab.target_id);
  }
  if (!progress.waiting.empty() && changes) (void)changes->Wait(budget.ctx);
  std::vector<std::string> lines;
  for (auto& tab : *opened) {
    if (auto found = progress.navigated.find(tab.target_id); found != progress.navigated.end()) tab.url = found->second;
    if (auto line = describe(tab, progress.closed.contains(tab.target_id)); !line.empty()) lines.push_back(std::move(line));
  }
  return fmt::format("{}", fmt::join(lines, "\n"));
}

// Ovrin's own pages are never listed, nor told of.
std::string TabPopups::describe(const Opened& tab, bool closed) const {
  const auto id = prefixOf(tab.target_id);
  if (closed) return fmt::format("opened tab {}, closed again", id);
  if (isBlank(tab.url)) return fmt::format("opened tab {}, still blank (listed once it shows a page)", id);
  if (own_surface_()->covers(tab.url)) return {};
  return fmt::format("opened tab {} at {}", id, quote(truncate_utf8(tab.url, kURLLimit)));
}

}  // namespace ovrin::browser
