#pragma once
// How tall the marks on a flat background are drawn: the rows of a region where some pixel
// stands out from the region's background. Text and symbols that should read as large as
// their neighbours are compared by it.

#include "kit/render/Painter.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/Image.h"
#include "kit/ui/View.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kit::ui::testing {

// Rows of `region` (pixels) holding a pixel whose colour differs from the background (the
// colour at the region's left middle) by more than `threshold` over the three channels,
// counted from the first such row to the last; 0 when there is none.
inline int inkHeight(const PixelBuffer& pixels, const Rect& region, int threshold = 96) {
    const int x0 = int(std::lround(region.x())), y0 = int(std::lround(region.y()));
    const int x1 = int(std::lround(region.maxX())), y1 = int(std::lround(region.maxY()));
    const std::uint32_t back = pixels.pixel(x0, (y0 + y1) / 2);
    auto channel = [](std::uint32_t p, int shift) { return int((p >> shift) & 0xFF); };
    auto differs = [&](std::uint32_t p) {
        int d = 0;
        for (int shift : {0, 8, 16})
            d += std::abs(channel(p, shift) - channel(back, shift));
        return d > threshold;
    };
    int first = -1, last = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (differs(pixels.pixel(x, y))) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

// The ink height of a view drawn on its own, inside its bounds less `inset` points on each side
// (borders and rounded corners left out).
inline int inkHeight(View& view, double inset = 5) {
    const PixelBuffer pixels = kit::render::Painter::renderView(view);
    return inkHeight(pixels, view.bounds().insetBy(inset, inset));
}

} // namespace kit::ui::testing
