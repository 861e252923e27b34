/*
 * Works out overlaps and bounding boxes of rectangles and inverts affine maps, reading rectangles
 * by their standardized edges so that negative sizes count too.
 */
#include "kit/ui/Geometry.h"

#include <algorithm>

namespace kit::ui {

Rect Rect::intersection(const Rect& o) const {
    if (!intersects(o)) return {};
    // {0, 0, 10, 10} and {5, 5, 10, 10} share 5 to 10 on both axes, giving {5, 5, 5, 5}.
    const double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    const double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& o) const {
    // An empty side adds nothing, not even its origin.
    if (isEmpty()) return o.standardized();
    if (o.isEmpty()) return standardized();
    const double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
    const double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

AffineTransform AffineTransform::inverted() const {
    const double det = a * d - b * c;
    if (det == 0) return *this; // singular: the platform hands the transform back unchanged
    AffineTransform r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // The offset goes back through the inverted matrix: x' = 2x + 10 becomes x = 0.5x' - 5.
    r.tx = -(tx * r.a + ty * r.c);
    r.ty = -(tx * r.b + ty * r.d);
    return r;
}

Rect AffineTransform::apply(const Rect& r) const {
    const Rect s = r.standardized();
    // All four corners are mapped, since a rotation can make any of them the outermost; the result
    // is their bounding box.
    const Point p[4] = {apply(Point{s.minX(), s.minY()}), apply(Point{s.maxX(), s.minY()}),
                        apply(Point{s.minX(), s.maxY()}), apply(Point{s.maxX(), s.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace kit::ui
