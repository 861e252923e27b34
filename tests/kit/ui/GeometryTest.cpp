/*
 * Fixes the edge rules of rectangles and the order in which transforms combine, using numbers
 * small enough to check by hand.
 */
#include "kit/ui/Geometry.h"

#include <gtest/gtest.h>

using namespace kit::ui;

TEST(Geometry, RectEdgesAndIntersection) {
    Rect a(0, 0, 100, 50), b(50, 25, 100, 100);
    EXPECT_TRUE(a.intersects(b));
    EXPECT_EQ(a.intersection(b), Rect(50, 25, 50, 25));
    EXPECT_EQ(a.unionWith(b), Rect(0, 0, 150, 125));
    EXPECT_TRUE(a.contains({0, 0}));
    // The right edge is outside: x runs from 0 up to but not including 100.
    EXPECT_FALSE(a.contains({100, 10}));
    Rect neg(10, 10, -10, 5);
    // A width of -10 from x = 10 covers 0 to 10.
    EXPECT_EQ(neg.minX(), 0);
    EXPECT_EQ(neg.standardized(), Rect(0, 10, 10, 5));
}

TEST(Geometry, TransformInverseRoundTrips) {
    auto t = AffineTransform::scale(2, 3).concat(AffineTransform::translation(5, -7));
    Point p{1.5, -2};
    Point q = t.inverted().apply(t.apply(p));
    EXPECT_NEAR(q.x, p.x, 1e-9);
    EXPECT_NEAR(q.y, p.y, 1e-9);
    // Scale comes first: (1*2+5, 1*3-7) = (7, -4). The other order would give (12, -18).
    EXPECT_EQ(t.apply(Point{1, 1}), (Point{7, -4}));
}
