#include <chrono>

#include "base/log.h"
#include "tabwright/browser/browser.h"

namespace ovrin::browser {

using namespace std::chrono_literals;

namespace {

// Setting up one popup as a tab; the popup waits meanwhile.
constexpr Clock::duration kAdoptLimit = 15s;

}  // namespace

void Browser::watchOpenedTargets(const Context& ctx, const std::shared_ptr<devtools::Browser>& client) {
  std::lock_guard lock(opened_mu_);
  if (opened_ || client_.load() != client) return;
  auto started = devtools::OpenedTargets::Start(
      ctx, *client, [this](const devtools::OpenedTargets::Opened& opened) { return adoptOpened(opened); });
  if (!started) {
    logf("popups of attached tabs are not followed: {}", started.error().message());
    return;
  }
  opened_ = std::move(*started);
}

// A popup of an attached tab (or of one of its frames) becomes a tab of its
// own, its interception set up before it runs; everything else is let go.
bool Browser::adoptOpened(const devtools::OpenedTargets::Opened& opened) {
  if (opened.opener_id.empty() || !isOpenedByAttachedTab(opened)) return false;
  auto client = getClient();
  if (!client) return false;
  auto bounded = with_timeout((*client)->root_context(), kAdoptLimit);
  auto page = (*client)->AdoptPage(bounded.ctx, opened.target_id, opened.session_id);
  if (!page) {
    logf("popup {}: {}", opened.target_id, page.error().message());
    return false;
  }
  if (auto tab = attachPage(bounded.ctx, std::move(*page)); !tab) {
    logf("popup {}: {}", opened.target_id, tab.error().message());
    return false;
  }
  return true;
}

// Not for a target attached already: it has its session.
bool Browser::isOpenedByAttachedTab(const devtools::OpenedTargets::Opened& opened) {
  const auto& opener_id = opened.opener_id;
  std::vector<TabPtr> tabs;
  {
    std::lock_guard lock(mu_);
    if (known_.contains(opened.target_id)) return false;
    if (known_.contains(opener_id)) return true;
    for (const auto& [id, tab] : known_) tabs.push_back(tab);
  }
  for (const auto& tab : tabs) {
    for (const auto& frame : tab->frames().sessions()) {
      if (frame.target_id() == opener_id) return true;
    }
  }
  return false;
}

}  // namespace ovrin::browser
