#include "tabwright/browser/opened_tabs.h"

#include <chrono>

#include <boost/url/parse.hpp>

#include "base/log.h"
#include "devtools/json_fields.h"

namespace ovrin::browser {

namespace json = boost::json;
using namespace std::chrono_literals;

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

void OpenedTabs::Watch(const Context& ctx, const std::shared_ptr<devtools::Browser>& client) {
  std::lock_guard lock(mu_);
  if (opened_ || owner_.client() != client) return;
  auto started =
      devtools::OpenedTargets::Start(ctx, *client, [this](const Opened& opened) { return adopt(opened); });
  if (!started) {
    logf("popups and shared workers of attached tabs are not followed: {}", started.error().Message());
    return;
  }
  opened_ = std::move(*started);
}

void OpenedTabs::Clear() {
  std::unique_ptr<devtools::OpenedTargets> opened;
  {
    std::lock_guard lock(mu_);
    opened = std::move(opened_);
  }
  sharedWorkers_.Clear();
}

OpenedTabs::Decision OpenedTabs::adopt(const Opened& opened) {
  auto client = owner_.client();
  if (!client) return Decision::LetGo;
  auto bounded = withTimeout(client->RootContext(), kAdoptLimit);
  if (opened.type == "shared_worker") return adoptSharedWorker(bounded.ctx, *client, opened);
  return adoptPopup(bounded.ctx, *client, opened);
}

// A popup of an attached tab (or of one of its frames) becomes a tab of its
// own, its interception set up before it runs.
OpenedTabs::Decision OpenedTabs::adoptPopup(const Context& ctx, devtools::Browser& client, const Opened& opened) {
  if (opened.openerID.empty() || !isOpenedByAttachedTab(opened)) return Decision::LetGo;
  auto page = client.AdoptPage(ctx, opened.targetID, opened.sessionID);
  if (!page) {
    logf("popup {}: kept from running: {}", opened.targetID, page.error().Message());
    return Decision::Hold;
  }
  if (auto tab = owner_.attach(ctx, std::move(*page), true); !tab) {
    logf("popup {}: kept from running: {}", opened.targetID, tab.error().Message());
    return Decision::Hold;
  }
  return Decision::Adopt;
}

// Not for a target attached already: it has its session.
bool OpenedTabs::isOpenedByAttachedTab(const Opened& opened) {
  const auto attached = owner_.attached();
  if (attached.contains(opened.targetID)) return false;
  if (attached.contains(opened.openerID)) return true;
  for (const auto& [id, tab] : attached) {
    for (const auto& frame : tab->Frames().Sessions()) {
      if (frame.TargetID() == opened.openerID) return true;
    }
  }
  return false;
}

// A shared worker of the origin of a document in an attached tab serves that
// tab, whoever started it (the browser lets only documents of its own origin
// start or reach one), so its requests are judged like the tab's.
OpenedTabs::Decision OpenedTabs::adoptSharedWorker(const Context& ctx, devtools::Browser& client,
                                                   const Opened& opened) {
  const auto origin = originOf(opened.url);
  if (origin.empty() || !attachedOrigins(ctx, client).contains(origin)) return Decision::LetGo;
  if (auto judged = sharedWorkers_.Add(client.WorkerSession(opened.targetID, opened.sessionID), owner_.inForce);
      !judged) {
    logf("shared worker {}: kept from running: {}", opened.targetID, judged.error().Message());
    return Decision::Hold;
  }
  return Decision::Adopt;
}

// The origins of the documents attached tabs show: their pages' and their
// frames' in other processes.
std::set<std::string> OpenedTabs::attachedOrigins(const Context& ctx, devtools::Browser& client) {
  std::set<std::string> ours;
  for (const auto& [id, tab] : owner_.attached()) {
    ours.insert(id);
    for (const auto& frame : tab->Frames().Sessions()) ours.insert(frame.TargetID());
  }
  std::set<std::string> origins;
  auto targets = client.Call(ctx, "Target.getTargets");
  if (!targets) {
    logf("listing targets: {}", targets.error().Message());
    return origins;
  }
  const auto& infos = devtools::field(*targets, "targetInfos");
  for (const auto& info : infos.is_array() ? infos.get_array() : json::array()) {
    if (ours.contains(devtools::stringField(info, "targetId"))) {
      origins.insert(originOf(devtools::stringField(info, "url")));
    }
  }
  return origins;
}

}  // namespace ovrin::browser
