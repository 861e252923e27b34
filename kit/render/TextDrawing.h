#pragma once
// Internal to kit/render: draws single lines of text with pango, the same fonts and metrics
// the kit measures with, keeping laid-out lines between frames so a still screen full of
// captions costs little to redraw.

#include "kit/ui/Font.h"
#include "kit/ui/Geometry.h"

#include <memory>
#include <string_view>

struct _cairo;

namespace kit::render {

class TextDrawing {
public:
    TextDrawing();
    ~TextDrawing();
    TextDrawing(const TextDrawing&) = delete;
    TextDrawing& operator=(const TextDrawing&) = delete;

    // Draws `text` with the context's current source, its line box's top-left at `topLeft`.
    void draw(_cairo* cr, std::string_view text, const ui::Font& font, ui::Point topLeft);
    // Drops the lines no frame used since the previous call.
    void endFrame();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kit::render
