#pragma once
// Draws a window's view tree as it looks right now (presentation values, so mid-animation
// frames included) into an ARGB32 buffer at scale 1 or 2. A frame is drawn only when the
// tree changed since the last one, or while something on screen moves.

#include "kit/ui/Image.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kit::ui {
class View;
class Window;
} // namespace kit::ui

namespace kit::render {

class Painter {
public:
    explicit Painter(double scale = 1);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    [[nodiscard]] double scale() const { return scale_; }
    void setScale(double scale);

    // Whether a new frame would differ from the last one drawn for this window.
    [[nodiscard]] bool needsFrame(const ui::Window& window) const;
    // Lays the tree out and draws it when needsFrame (always with `force`). Returns whether it drew.
    bool renderWindow(ui::Window& window, bool force = false);

    // The last frame, in pixels (window size x scale): premultiplied ARGB32, native-endian words.
    [[nodiscard]] const std::uint8_t* frameData() const;
    [[nodiscard]] int frameWidth() const;
    [[nodiscard]] int frameHeight() const;
    [[nodiscard]] int frameStride() const;
    // A copy of the last frame.
    [[nodiscard]] ui::PixelBuffer frame() const;
    // How many frames were drawn (tests and the benchmark watch it).
    [[nodiscard]] std::uint64_t framesDrawn() const { return framesDrawn_; }

    // One view and its subviews, at its bounds size, without its superview's alpha or
    // transform. The view need not be in a window.
    [[nodiscard]] static ui::PixelBuffer renderView(ui::View& view, double scale = 1);

private:
    struct Surface;
    std::unique_ptr<Surface> surface_;
    double scale_ = 1;
    std::uint64_t generation_ = 0;
    std::uint64_t framesDrawn_ = 0;
    const ui::Window* lastWindow_ = nullptr;
    bool drawn_ = false;
    bool lastFrameMoving_ = false; // something time-driven was on screen (animations, caret)
};

// PNG files of pixel buffers, windows and single views. They make the folder of `path` when
// it is missing; on failure they return false with *error (when given) saying why.
bool writePng(const ui::PixelBuffer& pixels, const std::string& path, std::string* error = nullptr);
bool saveWindowPng(ui::Window& window, const std::string& path, double scale = 1,
                   std::string* error = nullptr);
bool saveViewPng(ui::View& view, const std::string& path, double scale = 1, std::string* error = nullptr);

} // namespace kit::render
