#include <chrono>
#include <set>

#include <boost/url/parse.hpp>

#include "base/log.h"
#include "devtools/json_fields.h"
#include "tabwright/browser/browser.h"

namespace ovrin::browser {

namespace json = boost::json;
using namespace std::chrono_literals;
using Decision = devtools::OpenedTargets::Decision;

namespace {

// Setting up one popup or worker; it waits meanwhile.
constexpr Clock::duration kAdoptLimit = 15s;

// scheme://host:port, or empty for an address without an origin.
std::string originOf(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_authority()) return {};
  return std::string(parsed->scheme()) + "://" + std::string(parsed->encoded_host_and_port());
}

}  // namespace

void Browser::watchOpenedTargets(const Context& ctx, const std::shared_ptr<devtools::Browser>& client) {
  std::lock_guard lock(opened_mu_);
  if (opened_ || client_.load() != client) return;
  auto started = devtools::OpenedTargets::Start(
      ctx, *client, [this](const devtools::OpenedTargets::Opened& opened) { return adoptOpened(opened); });
  if (!started) {
    logf("popups and shared workers of attached tabs are not followed: {}", started.error().message());
    return;
  }
  opened_ = std::move(*started);
}

Decision Browser::adoptOpened(const devtools::OpenedTargets::Opened& opened) {
  auto client = getClient();
  if (!client) return Decision::let_go;
  auto bounded = with_timeout((*client)->root_context(), kAdoptLimit);
  if (opened.type == "shared_worker") return adoptSharedWorker(bounded.ctx, **client, opened);
  return adoptPopup(bounded.ctx, **client, opened);
}

// A popup of an attached tab (or of one of its frames) becomes a tab of its
// own, its interception set up before it runs.
Decision Browser::adoptPopup(const Context& ctx, devtools::Browser& client,
                             const devtools::OpenedTargets::Opened& opened) {
  if (opened.opener_id.empty() || !isOpenedByAttachedTab(opened)) return Decision::let_go;
  auto page = client.AdoptPage(ctx, opened.target_id, opened.session_id);
  if (!page) {
    logf("popup {}: kept from running: {}", opened.target_id, page.error().message());
    return Decision::hold;
  }
  if (auto tab = attachPage(ctx, std::move(*page), true); !tab) {
    logf("popup {}: kept from running: {}", opened.target_id, tab.error().message());
    return Decision::hold;
  }
  return Decision::adopt;
}

// Not for a target attached already: it has its session.
bool Browser::isOpenedByAttachedTab(const devtools::OpenedTargets::Opened& opened) {
  std::vector<TabPtr> tabs;
  {
    std::lock_guard lock(mu_);
    if (known_.contains(opened.target_id)) return false;
    if (known_.contains(opened.opener_id)) return true;
    for (const auto& [id, tab] : known_) tabs.push_back(tab);
  }
  for (const auto& tab : tabs) {
    for (const auto& frame : tab->frames().sessions()) {
      if (frame.target_id() == opened.opener_id) return true;
    }
  }
  return false;
}

// A shared worker of the origin of a document in an attached tab serves that
// tab, whoever started it (the browser lets only documents of its own origin
// start or reach one), so its requests are judged like the tab's.
Decision Browser::adoptSharedWorker(const Context& ctx, devtools::Browser& client,
                                    const devtools::OpenedTargets::Opened& opened) {
  const auto origin = originOf(opened.url);
  if (origin.empty() || !attachedOrigins(ctx, client).contains(origin)) return Decision::let_go;
  if (auto judged = shared_workers_.add(client.WorkerSession(opened.target_id, opened.session_id),
                                         [this] { return SharedWorkers::Enforcement{Policy(), ownSurface()}; });
      !judged) {
    logf("shared worker {}: kept from running: {}", opened.target_id, judged.error().message());
    return Decision::hold;
  }
  return Decision::adopt;
}

// The origins of the documents attached tabs show: their pages' and their
// frames' in other processes.
std::set<std::string> Browser::attachedOrigins(const Context& ctx, devtools::Browser& client) {
  std::set<std::string> ours;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, tab] : known_) {
      ours.insert(id);
      for (const auto& frame : tab->frames().sessions()) ours.insert(frame.target_id());
    }
  }
  std::set<std::string> origins;
  auto targets = client.Call(ctx, "Target.getTargets");
  if (!targets) {
    logf("listing targets: {}", targets.error().message());
    return origins;
  }
  const auto& infos = devtools::field(*targets, "targetInfos");
  for (const auto& info : infos.is_array() ? infos.get_array() : json::array()) {
    if (ours.contains(devtools::string_field(info, "targetId"))) {
      origins.insert(originOf(devtools::string_field(info, "url")));
    }
  }
  return origins;
}

}  // namespace ovrin::browser
