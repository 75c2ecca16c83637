#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "devtools/page.h"
#include "devtools/page_navigation.h"
#include "tabwright/browser/tab/frames.h"
#include "tabwright/browser/tab/page_reading.h"
#include "tabwright/browser/tab/page_waits.h"
#include "tabwright/browser/tab/tab_page.h"

namespace ovrin::browser {

struct ScreenshotOpts {
  bool full = false;         // the whole page
  std::string element = {};  // an element id; wins over Full
  int maxHeight = 0;         // 0: the default cap; negative: none
};

// A tab's page-level actions, on its worker: navigation, activation,
// pauses, scrolling, evaluation and screenshots.
class PageActions {
 public:
  PageActions(const TabPage& page, const TabFrames& frames, const PageWaits& waits, const PageReading& reading)
      : page_(page), frames_(frames), waits_(waits), reading_(reading) {}

  Result<std::string> DoOpen(const Context& ctx, const std::string& url) const;
  // Back, forward and reload: one page step, then the settle wait.
  Result<std::string> DoNavigate(const Context& ctx, std::string_view failure,
                                 Status (devtools::PageNavigation::*step)() const) const;
  Status DoActivate(const Context& ctx) const;
  Result<std::string> DoWait(const Context& ctx, Clock::duration length) const;
  Result<std::string> DoScroll(const Context& ctx, int pixels) const;
  // By the height of the tab's window.
  Result<std::string> DoScrollPage(const Context& ctx, bool up) const;
  // The value of a JavaScript expression as text.
  Result<std::string> DoEval(const Context& ctx, std::string_view expression) const;
  // The image as base64 JPEG.
  Result<std::string> DoScreenshot(const Context& ctx, const ScreenshotOpts& options) const;

 private:
  Result<std::string> elementScreenshot(const Context& ctx, std::string_view id) const;

  const TabPage& page_;
  const TabFrames& frames_;
  const PageWaits& waits_;
  const PageReading& reading_;
};

}  // namespace ovrin::browser
