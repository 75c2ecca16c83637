/*
 * Turns the browser's flat lists of x, y numbers into quads and works out from them a point to aim
 * at and a bounding rectangle. Input of the wrong type is skipped, not reported, so malformed data
 * shows up later as an empty result.
 */
#include "devtools/geometry.h"

#include <algorithm>
#include <cmath>

#include "devtools/json_fields.h"

namespace ovrin::devtools {

double polygonArea(const Quad& quad) {
  double twice = 0;
  for (std::size_t i = 0; i < quad.size(); ++i) {
    const Point& a = quad[i];
    const Point& b = quad[(i + 1) % quad.size()];
    // The modulo joins the last corner to the first. A 2 by 3 rectangle at the origin sums to 0 +
    // 6 + 6 + 0 = 12, so its area is 6.
    twice += a.x * b.y - b.x * a.y;
  }
  // The sum is negative for one winding direction, hence the absolute value.
  return std::abs(twice) / 2;
}

std::optional<Point> ElementShape::OnePointInside() const {
  for (const auto& quad : quads) {
    if (quad.empty() || polygonArea(quad) < 1) continue;
    Point centre;
    for (const auto& corner : quad) {
      centre.x += corner.x;
      centre.y += corner.y;
    }
    centre.x /= static_cast<double>(quad.size());
    centre.y /= static_cast<double>(quad.size());
    return centre;
  }
  return std::nullopt;
}

std::optional<ElementShape::Box> ElementShape::BoundingBox() const {
  std::optional<Box> box;
  double right = 0, bottom = 0;
  for (const auto& quad : quads) {
    for (const auto& corner : quad) {
      // Seeded from a real corner: starting at zero would stretch the box to the origin.
      if (!box) {
        box = Box{corner.x, corner.y, 0, 0};
        right = corner.x;
        bottom = corner.y;
      }
      box->x = std::min(box->x, corner.x);
      box->y = std::min(box->y, corner.y);
      right = std::max(right, corner.x);
      bottom = std::max(bottom, corner.y);
    }
  }
  if (box) {
    box->width = right - box->x;
    box->height = bottom - box->y;
  }
  return box;
}

ElementShape ElementShape::FromQuads(const boost::json::value& quads) {
  ElementShape shape;
  const auto* list = quads.if_array();
  if (list == nullptr) return shape;
  for (const auto& item : *list) {
    const auto* numbers = item.if_array();
    if (numbers == nullptr) continue;
    Quad quad;
    // An odd trailing number is dropped: [1, 2, 3] gives one point.
    for (std::size_t i = 0; i + 1 < numbers->size(); i += 2) {
      quad.push_back(Point{numberOf((*numbers)[i]), numberOf((*numbers)[i + 1])});
    }
    shape.quads.push_back(std::move(quad));
  }
  return shape;
}

}  // namespace ovrin::devtools
