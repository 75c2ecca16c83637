#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "tabwright/browser/tab/frames.h"
#include "tabwright/browser/tab/own_pages.h"
#include "tabwright/browser/tab/tab_page.h"

namespace ovrin::browser {

// The tabs a tab's page opens (window.open, a link or form with a target),
// told to the action that opened them. The browser's own target list says
// which tabs the page or one of its frames opened, so a tab is known to the
// action however late the registry adopts it.
class TabPopups {
 public:
  TabPopups(const TabPage& page, const TabFrames& frames, OwnPages::Source own_surface)
      : page_(page), frames_(frames), own_surface_(std::move(own_surface)) {}

  // The target ids of the tabs opened so far; none when the browser could
  // not be asked, and then nothing is reported.
  using Mark = std::optional<std::set<std::string>>;
  Mark mark(const Context& ctx) const;
  // One line for each tab opened since before, once it has left about:blank
  // (up to 2 s for all of them), so a roster taken next lists it with its
  // address; empty when none opened. Never fails: a tab still blank at the
  // bound is told as such.
  std::string report(const Context& ctx, const Mark& before) const;

 private:
  struct Opened {
    std::string target_id;
    std::string url;
  };
  Result<std::vector<Opened>> openedSoFar(const Context& ctx) const;
  std::set<std::string> openers() const;
  // Its report line; empty for one of Ovrin's own pages.
  std::string describe(const Opened& tab, bool closed) const;

  const TabPage& page_;
  const TabFrames& frames_;
  const OwnPages::Source own_surface_;
};

}  // namespace ovrin::browser
