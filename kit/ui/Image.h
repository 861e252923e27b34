#pragma once
// Pictures: named resources (with "@2x" variants), files, PNG bytes, one-colour images made in
// code, and stretchable variants with cap insets. Pixels are kept as an opaque buffer in the
// renderer's native layout, so no drawing library leaks into this header. Pixel buffers are
// shared, never copied: a picture and its stretchable variants hold the same one.

#include "kit/ui/Color.h"
#include "kit/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit::ui {

// Leaves the bytes a resize adds as they come: a decoder overwrites them at once, and
// zero-filling megabytes first would touch each of them twice.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// ARGB32, premultiplied alpha, native-endian 32-bit words, rows `stride` bytes apart (the
// layout cairo's image surfaces use).
struct PixelBuffer {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>> bytes;
    // The high byte of each word is padding, not alpha: every pixel is opaque (a movie frame).
    bool opaque = false;
    // The premultiplied ARGB word at (x, y); 0 outside.
    [[nodiscard]] std::uint32_t pixel(int x, int y) const;
};

enum class ImageResizingMode { Stretch, Tile };

struct DeferredPixels;

class Image {
public:
    // A bundled picture from the resource folder. "name", "name.png" and "name@2x.png" all find
    // the same file family; the @2x variant is preferred when the preferred scale is 2. A missing
    // picture logs once and comes back as a neutral placeholder (isPlaceholder()). Its pixels
    // are read when it is first drawn, whole.
    static std::shared_ptr<Image> named(std::string_view name);
    // A picture file read afresh (not cached); nullptr when it cannot be read as a picture.
    static std::shared_ptr<Image> fromFile(const std::string& path);
    // PNG bytes; nullptr when they are not a picture.
    static std::shared_ptr<Image> fromData(const std::vector<std::uint8_t>& bytes, double scale = 1);
    // PNG bytes decoded no larger than they are drawn: `drawn` points at `screenScale` pixels a
    // point. The picture keeps its size in points; only its pixels are fewer.
    static std::shared_ptr<Image> fromData(const std::vector<std::uint8_t>& bytes, Size drawn,
                                           double screenScale);
    // A bundled picture whose pixels are read only when it is first drawn, and then no larger than
    // drawn: of "<base>.png" and "<base>@2x.png", the smaller one that covers the pixels drawn
    // (scaled down to them when larger). Until then only the files' headers are read, for its
    // size. Not cached: the pixels go with the last holder of the picture. nullptr when neither
    // file is a picture.
    static std::shared_ptr<Image> fromFilesWhenDrawn(const std::string& base);
    // A picture filled with one colour (1 x 1 points by default).
    static std::shared_ptr<Image> withColor(const Color& color, Size size = {1, 1});
    static std::shared_ptr<Image> fromPixels(PixelBuffer pixels, double scale = 1);
    // Pixels their owner keeps drawing into (a movie's frames): shown as they are at each draw,
    // never copied.
    static std::shared_ptr<Image> fromSharedPixels(std::shared_ptr<const PixelBuffer> pixels, double scale = 1);

    // Where named pictures live (default: the repository's resources/images).
    static void setResourceDirectory(std::string dir);
    [[nodiscard]] static std::string resourceDirectory();
    // 1 or 2: which variant named() prefers (default 2, the device's screen scale).
    static void setPreferredScale(double scale);
    [[nodiscard]] static double preferredScale();
    static void clearCache();

    Image() = default;

    [[nodiscard]] Size size() const; // in points
    [[nodiscard]] double scale() const { return scale_; }
    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] bool isPlaceholder() const { return placeholder_; }
    // The pixels decoded so far: a picture read when drawn has none before it is drawn.
    [[nodiscard]] std::shared_ptr<const PixelBuffer> pixels() const;
    // The pixels to draw the picture with when it covers `drawn` pixels of the screen: a picture
    // read when drawn decodes them now (once, and again only when drawn larger); any other
    // gives its own. An empty size asks for the picture's full size.
    [[nodiscard]] std::shared_ptr<const PixelBuffer> pixelsToDraw(Size drawn) const;
    [[nodiscard]] const EdgeInsets& capInsets() const { return caps_; }
    [[nodiscard]] ImageResizingMode resizingMode() const { return mode_; }
    [[nodiscard]] int leftCapWidth() const { return int(caps_.left); }
    [[nodiscard]] int topCapHeight() const { return int(caps_.top); }

    // The older stretch form: the one-point column after leftCap and row after topCap stretch.
    [[nodiscard]] std::shared_ptr<Image> stretchable(int leftCapWidth, int topCapHeight) const;
    [[nodiscard]] std::shared_ptr<Image> resizable(const EdgeInsets& caps,
                                                   ImageResizingMode mode = ImageResizingMode::Stretch) const;

private:
    friend struct ImageAccess;
    std::shared_ptr<const PixelBuffer> pixels_;
    std::shared_ptr<DeferredPixels> deferred_; // shared by the stretchable copies
    double scale_ = 1;
    std::string name_;
    bool placeholder_ = false;
    EdgeInsets caps_;
    ImageResizingMode mode_ = ImageResizingMode::Stretch;
};

using ImageRef = std::shared_ptr<const Image>;

} // namespace kit::ui
