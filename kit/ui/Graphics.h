#pragma once
// What a view's draw() hook draws with. The renderer (kit/render) implements it on cairo; the
// kit's own views (labels, image views, the activity indicator) draw through it only.

#include "kit/ui/Color.h"
#include "kit/ui/Font.h"
#include "kit/ui/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace kit::ui {

class Image;

class GraphicsContext {
public:
    virtual ~GraphicsContext() = default;
    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(double dx, double dy) = 0;
    virtual void concat(const AffineTransform& t) = 0;
    // From the current user space to the target's pixels.
    [[nodiscard]] virtual AffineTransform deviceTransform() const = 0;
    virtual void clipToRect(const Rect& r) = 0;
    // Multiplies the alpha of what follows (until restore).
    virtual void setAlpha(double alpha) = 0;
    virtual void fillRect(const Rect& r, const Color& c) = 0;
    virtual void fillRoundedRect(const Rect& r, double radius, const Color& c) = 0;
    virtual void strokeRect(const Rect& r, const Color& c, double lineWidth) = 0;
    virtual void fillEllipse(const Rect& r, const Color& c) = 0;
    virtual void strokeLine(Point a, Point b, const Color& c, double lineWidth) = 0;
    // Draws the picture into `r`, stretching by its cap insets (or tiling) as the image says.
    virtual void drawImage(const Image& image, const Rect& r) = 0;
    // One line of text with its top-left at `topLeft`; the line box is font.lineHeight() tall.
    virtual void drawText(std::string_view text, const Font& font, const Color& color, Point topLeft) = 0;

    // Opaque pixels written straight into the target's memory (a movie frame without the copy of
    // a whole picture): `write` gets the first pixel of `r`, the rectangle's size in pixels and
    // the target's bytes per row, and writes premultiplied ARGB words with alpha 0xff. Only
    // where `r` lands on whole pixels, upright, inside the clip, at full alpha and outside any
    // group; otherwise false, nothing is called, and the caller draws as usual.
    using PixelWriter = std::function<bool(std::uint8_t* first, int width, int height, std::size_t stride)>;
    virtual bool writePixels(const Rect& /*r*/, const PixelWriter& /*write*/) { return false; }
};

} // namespace kit::ui
