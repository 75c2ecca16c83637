#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/context.h"
#include "base/error.h"
#include "devtools/browser.h"

namespace ovrin::devtools {

// The browser's new tabs, popups and shared workers, each attached and held
// at its start until a hook has decided on it. The tabs there when the watch
// begins keep an idle session of it until the connection goes: the
// announcement of one cannot be told from that of an attach of our own,
// which must stay.
class OpenedTargets {
 public:
  struct Opened {
    std::string targetID;
    std::string type;       // "page" or "shared_worker"
    std::string url;
    std::string openerID;  // the target that opened a popup; empty otherwise
    std::string sessionID;
  };
  enum class Decision {
    Adopt,    // set up: let it run, the session is the hook's from now on
    Hold,     // its set-up failed: it stays held, so nothing unchecked runs
    LetGo,   // not ours: let it run untouched
  };
  // On the run thread while the target waits.
  using Hook = std::function<Decision(const Opened&)>;

  static Result<std::unique_ptr<OpenedTargets>> Start(const Context& ctx, Browser& browser, Hook hook);
  // Stops the run thread; the browser keeps what is attached until the
  // connection goes.
  ~OpenedTargets();
  OpenedTargets(const OpenedTargets&) = delete;
  OpenedTargets& operator=(const OpenedTargets&) = delete;

 private:
  OpenedTargets(Browser& browser, Hook hook);
  void run(const Context& ctx);
  void decide(const Context& ctx, const Event& event);

  Browser& browser_;
  const Hook hook_;
  EventStream events_;
  std::jthread thread_;  // last: stops before the rest goes
};

}  // namespace ovrin::devtools
