#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "devtools/event_wait.h"
#include "tabwright/browser/tab/frames.h"
#include "tabwright/browser/tab/own_pages.h"
#include "tabwright/browser/tab/tab_page.h"

namespace ovrin::browser {

// The tabs a tab's page opens (window.open, a link or form with a target),
// told to the action that opened them. The browser announces each new target
// with its opener, so a tab opened by the page or one of its frames is known
// to the action however late the registry adopts it, without asking the
// browser for its list of targets.
class TabPopups {
 public:
  TabPopups(const TabPage& page, const TabFrames& frames, OwnPages::Source ownSurface)
      : page_(page), frames_(frames), ownSurface_(std::move(ownSurface)) {}

  struct Progress;
  // The browser's announcements of targets, followed from before an action;
  // no events when the browser could not be asked, and then nothing is
  // reported.
  struct Mark {
    std::shared_ptr<Progress> progress;
    std::optional<devtools::EventWait> events;
  };
  Mark GetMark(const Context& ctx) const;
  // One line for each tab opened since the mark and still open when the
  // action ended, once it has left about:blank (up to 2 s for all of them),
  // so a roster taken next lists it with its address; empty when none
  // opened. Never fails: a tab still blank at the bound is told as such.
  std::string Report(const Context& ctx, Mark& before) const;

  struct Opened {
    std::string targetID;
    std::string url;
  };

 private:
  std::vector<devtools::EventCallback> follow(const std::shared_ptr<Progress>& progress) const;
  std::set<std::string> openers() const;
  // Its report line; empty for one of Ovrin's own pages.
  std::string describe(const Opened& tab, bool closed) const;

  const TabPage& page_;
  const TabFrames& frames_;
  const OwnPages::Source ownSurface_;
};

}  // namespace ovrin::browser
