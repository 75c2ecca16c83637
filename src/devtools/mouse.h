#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "devtools/geometry.h"
#include "devtools/page.h"

namespace ovrin::devtools {

enum class MouseButton { Left, Middle, Right, Back, Forward };

// Where the mouse of one page is and which buttons are down.
class MouseState {
 public:
  explicit MouseState(std::string overlayID) : overlayID_(std::move(overlayID)) {}

  Point Position() const;
  void Move(Point to);
  void Press(MouseButton button);
  void Release(MouseButton button);
  // "none" or the first button held down.
  std::string_view FirstButton() const;
  // The Input "buttons" bit set.
  int Buttons() const;
  // Names the page-side pointer of the cursor overlay.
  const std::string& OverlayID() const { return overlayID_; }

 private:
  mutable std::mutex mu_;
  Point position_;
  std::vector<MouseButton> pressed_;
  const std::string overlayID_;
};

// The mouse of a page, under the page's context.
class Mouse {
 public:
  explicit Mouse(Page page);

  Status MoveTo(Point point) const;
  // Pressed then released at the current position. A failed release is sent
  // once more under the browser's own context.
  Status Click(MouseButton button, int count) const;
  // Moved to point, then clicked there: the press queued right behind the
  // move has the page handle both, as MoveTo's release of no button does.
  Status ClickAt(Point point, MouseButton button, int count) const;

 private:
  Status send(const Page& page, boost::json::object event) const;
  // The move, sent without waiting for the page to handle it.
  void postMove(Point point) const;
  // The state and the cursor shown follow a move.
  void moved(Point point) const;

  Page page_;
};

std::string_view buttonName(MouseButton button);

}  // namespace ovrin::devtools
