/*
 * Value types for layout and drawing, with small inline operations that return new values and
 * leave their operands alone. A rectangle may hold a negative size; the edge accessors turn it
 * into ordered edges, and the containment, overlap and union tests are built on those. Transforms
 * treat points as row vectors, so in a chain the left operand acts first. Comparisons are exact,
 * with no tolerance for rounding.
 */
#pragma once
// Plain geometry in points: the numbers the screens' layouts are written in.

#include <cmath>

namespace kit::ui {

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    // Distances inwards from each edge; a negative one moves that edge outwards.
    double top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
    [[nodiscard]] bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    // Compares the stored fields: {10, 0, -4, 5} and {6, 0, 4, 5} cover the same area but are not
    // equal.
    friend bool operator==(const Rect&, const Rect&) = default;

    [[nodiscard]] double x() const { return origin.x; }
    [[nodiscard]] double y() const { return origin.y; }
    [[nodiscard]] double width() const { return size.width; }
    [[nodiscard]] double height() const { return size.height; }
    // Edges of the standardized rectangle (negative sizes count from the far edge).
    [[nodiscard]] double minX() const { return std::fmin(origin.x, origin.x + size.width); }
    // With origin 10 and width -4 the edges are 6 and 10, so minX() <= maxX() holds for either
    // sign.
    [[nodiscard]] double maxX() const { return std::fmax(origin.x, origin.x + size.width); }
    [[nodiscard]] double minY() const { return std::fmin(origin.y, origin.y + size.height); }
    [[nodiscard]] double maxY() const { return std::fmax(origin.y, origin.y + size.height); }
    // Needs no standardizing: origin 10 with width -4 gives 8, halfway between the edges 6 and 10.
    [[nodiscard]] double midX() const { return origin.x + size.width / 2; }
    [[nodiscard]] double midY() const { return origin.y + size.height / 2; }
    [[nodiscard]] Point center() const { return {midX(), midY()}; }
    // Zero on either axis is empty; a negative size is not, as it still spans an area.
    [[nodiscard]] bool isEmpty() const { return size.width == 0 || size.height == 0; }
    [[nodiscard]] Rect standardized() const { return {minX(), minY(), maxX() - minX(), maxY() - minY()}; }
    // Half-open on the far edges, like the platform's point-in-rect test.
    [[nodiscard]] bool contains(Point p) const {
        // {0, 0, 10, 10} holds (0, 0) but not (10, 5), so a point on the edge between two
        // adjoining rectangles belongs to one of them. An empty rectangle holds no point.
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    [[nodiscard]] bool intersects(const Rect& o) const {
        // Strict comparisons: rectangles that merely share an edge do not intersect.
        return !isEmpty() && !o.isEmpty() && minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() &&
               o.minY() < maxY();
    }
    [[nodiscard]] Rect intersection(const Rect& o) const;
    [[nodiscard]] Rect unionWith(const Rect& o) const;
    [[nodiscard]] Rect insetBy(double dx, double dy) const {
        // Standardized first, so a positive dx moves both vertical edges inwards whatever the sign
        // of the width. A width of 10 inset by 2 starts 2 further on and is 6 wide.
        Rect s = standardized();
        return {s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy};
    }
    [[nodiscard]] Rect inset(const EdgeInsets& e) const {
        // Works from the raw origin, unlike insetBy, so left and top mean the near edges for
        // non-negative sizes.
        return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right, size.height - e.top - e.bottom};
    }
    [[nodiscard]] Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
};

// a b 0 / c d 0 / tx ty 1, applied as x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    // The defaults are the identity. The factories below fill the fields by position, so this
    // order matters.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians) {
        const double c = std::cos(radians), s = std::sin(radians);
        // Takes (1, 0) to (cos, sin): a positive angle turns the x axis towards the y axis.
        return {c, s, -s, c, 0, 0};
    }
    // An exact test: a rotation by a full turn can miss it through rounding in the sine.
    [[nodiscard]] bool isIdentity() const { return *this == AffineTransform{}; }
    // this followed by o.
    [[nodiscard]] AffineTransform concat(const AffineTransform& o) const {
        // The order matters: scale(2, 2).concat(translation(10, 0)) takes x = 1 to 12, while the
        // reverse order takes it to 22.
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx,
                tx * o.b + ty * o.d + o.ty};
    }
    // Puts the new step before this transform, so its distances are in the inner coordinates:
    // scale(2, 2).translated(10, 0) takes x = 1 to 22. scaled and rotated work likewise.
    [[nodiscard]] AffineTransform translated(double x, double y) const { return translation(x, y).concat(*this); }
    [[nodiscard]] AffineTransform scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }
    [[nodiscard]] AffineTransform rotated(double r) const { return rotation(r).concat(*this); }
    [[nodiscard]] AffineTransform inverted() const;
    [[nodiscard]] Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    [[nodiscard]] Rect apply(const Rect& r) const;
};

} // namespace kit::ui
