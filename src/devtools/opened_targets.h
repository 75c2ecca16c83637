#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/context.h"
#include "base/error.h"
#include "devtools/browser.h"

namespace ovrin::devtools {

// The browser's new tabs and popups, each attached and held at its start
// until a hook has decided on it: kept with its set-up done, or let go at
// once. The tabs there when the watch begins keep an idle session of it
// until the connection goes: the announcement of one cannot be told from
// that of an attach of our own, which must stay.
class OpenedTargets {
 public:
  struct Opened {
    std::string target_id;
    std::string opener_id;  // the target that opened a popup; empty otherwise
    std::string session_id;
  };
  // On the run thread while the target waits: true keeps the session (the
  // hook owns it from then on), false lets the target go untouched.
  using Hook = std::function<bool(const Opened&)>;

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
