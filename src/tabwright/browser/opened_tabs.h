#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "devtools/browser.h"
#include "devtools/opened_targets.h"
#include "devtools/page.h"
#include "tabwright/browser/shared_workers.h"
#include "tabwright/browser/tab/tab.h"

namespace ovrin::browser {

// What attached tabs open, taken in before it runs: a popup of an attached
// tab becomes a tab of its own, and a shared worker of an attached tab's
// origin has its requests judged like the tab's.
class OpenedTabs {
 public:
  // What of the browser the adoption uses.
  struct Owner {
    // The connection in use, or null.
    std::function<std::shared_ptr<devtools::Browser>()> client;
    // Registers a page as a tab; held: it waits at its start.
    std::function<Result<TabPtr>(const Context&, devtools::Page, bool held)> attach;
    // The attached tabs by target id, as they are now.
    std::function<std::map<std::string, TabPtr>()> attached;
    SharedWorkers::InForce inForce;
  };

  explicit OpenedTabs(Owner owner) : owner_(std::move(owner)) {}

  // Starts following what client's targets open, once per connection.
  void Watch(const Context& ctx, const std::shared_ptr<devtools::Browser>& client);
  // Puts what is in force on every shared worker still running.
  void ResetWorkers() { sharedWorkers_.Reset(owner_.inForce); }
  // Lets go of everything followed: the connection has gone.
  void Clear();

 private:
  using Decision = devtools::OpenedTargets::Decision;
  using Opened = devtools::OpenedTargets::Opened;

  Decision adopt(const Opened& opened);
  Decision adoptPopup(const Context& ctx, devtools::Browser& client, const Opened& opened);
  bool isOpenedByAttachedTab(const Opened& opened);
  Decision adoptSharedWorker(const Context& ctx, devtools::Browser& client, const Opened& opened);
  std::set<std::string> attachedOrigins(const Context& ctx, devtools::Browser& client);

  const Owner owner_;
  SharedWorkers sharedWorkers_;
  std::mutex mu_;  // guards opened_; never held while the owner's lock is taken
  std::unique_ptr<devtools::OpenedTargets> opened_;  // null until a tab is attached on this connection
};

}  // namespace ovrin::browser
