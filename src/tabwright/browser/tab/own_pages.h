#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "tabwright/browser/own_surface.h"
#include "tabwright/browser/tab/tab_page.h"

namespace ovrin::browser {

// One of Ovrin's own pages stood in an agent's way. The message never shows
// that page's address, which may carry the front end's secret.
struct OwnPageRefused : ErrorKind {
  std::optional<boost::json::object> JSON(const Error& self) const override;
};

// A tab that shows one of Ovrin's own pages: no agent uses it.
Error ErrOwnPageTab(std::string_view tabID);
// An address of Ovrin's own, given to open: refused before anything happens.
Status refuseOwnAddress(const OwnSurface& surface, std::string_view url);

// Files to upload: none may be in the data directory or lead there.
Status refuseOwnFiles(const OwnSurface& surface, const std::vector<std::string>& paths);

// Keeps a tab's operations off Ovrin's own pages: the page it shows, and the
// history entry a step back or forward would show.
class OwnPages {
 public:
  using Source = std::function<OwnSurfacePtr()>;
  OwnPages(const TabPage& page, Source surface) : page_(page), surface_(std::move(surface)) {}

  OwnSurfacePtr Surface() const { return surface_(); }
  // Whether the tab's document is one now; one that cannot be read is none.
  bool Shown(const Context& ctx) const;
  // The same with the target's address as just read.
  bool ShownAt(const Context& ctx, std::string_view targetURL) const;
  // Fails when the entry steps away in the tab's history is one; read
  // before moving, since a page kept in memory comes back without a request.
  Status RefuseHistoryStep(const Context& ctx, int steps) const;

 private:
  const TabPage& page_;
  const Source surface_;
};

}  // namespace ovrin::browser
