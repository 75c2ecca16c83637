#include "devtools/cursor_overlay.h"

namespace ovrin::devtools {
namespace {

using namespace std::chrono_literals;

constexpr Clock::duration kOverlayLimit = 1s;

// Fixed rather than absolute, so the pointer stays at the mouse's viewport
// position on a scrolled page. The tip sits 2 px right and 3 px down.
constexpr std::string_view kMovePointer = R"(function(id, x, y) {
  let pointer = document.getElementById(id);
  if (!pointer) {
    pointer = document.createElement('img');
    pointer.id = id;
    pointer.src = 'data:image/svg+xml,' + encodeURIComponent(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 17 24'>" +
      "<path d='M1 1v20l5-5 4 8 3-1-4-8h7z' fill='black' stroke='white'/></svg>");
    pointer.style.cssText = 'position: fixed; z-index: 2147483647; width: 17px; pointer-events: none;' +
      'transition: left 0.12s ease-out, top 0.12s ease-out;';
    document.documentElement.appendChild(pointer);
  }
  pointer.style.left = (x - 2) + 'px';
  pointer.style.top = (y - 3) + 'px';
})";

}  // namespace

void showCursor(const Page& page, std::string_view id, Point at) {
  auto [ctx, cancel] = withTimeout(page.GetContext(), kOverlayLimit);
  (void)page.WithContext(ctx).Evaluate(
      {.script = std::string(kMovePointer), .args = {valueArg(boost::json::string(id)), valueArg(at.x), valueArg(at.y)}});
  cancel();
}

}  // namespace ovrin::devtools
