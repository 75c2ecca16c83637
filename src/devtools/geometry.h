#pragma once

#include <optional>
#include <vector>

#include <boost/json/value.hpp>

namespace ovrin::devtools {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

// Four corners in the order the browser gives them.
using Quad = std::vector<Point>;

// An element's content quads in viewport coordinates.
struct ElementShape {
  std::vector<Quad> quads;

  bool operator==(const ElementShape&) const = default;

  // The centre of the first quad with an area of at least one pixel.
  std::optional<Point> OnePointInside() const;
  // The smallest rectangle around every quad: x, y as the top left corner.
  struct Box {
    double x, y, width, height;
  };
  std::optional<Box> BoundingBox() const;

  // From DOM.getContentQuads' "quads": arrays of x, y pairs.
  static ElementShape FromQuads(const boost::json::value& quads);
};

// The area of a polygon by the shoelace formula, vertices in order.
double polygonArea(const Quad& quad);

}  // namespace ovrin::devtools
