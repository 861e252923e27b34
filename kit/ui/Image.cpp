/*
 * Loads, builds and hands out pictures as premultiplied 32-bit pixels that cairo can use directly.
 * PNG data goes through one decoding path, which limits the size and premultiplies, and can then
 * be scaled down to the size it is drawn at. Pictures looked up by name or by base path read just
 * the file header at first: that gives their size for layout, and the pixels are decoded by the
 * first draw. Named pictures are shared through a cache, which, like the settings, sits behind its
 * own mutex. The deferred pixels have no lock and belong to the main thread.
 */
#include "kit/ui/Image.h"

#include "kit/base/Config.h"
#include "kit/base/Log.h"
#include "kit/base/Shared.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace kit::ui {

// The plain components are opaque black, for whatever reads the colour without its pattern.
Color Color::pattern(std::shared_ptr<const Image> image) {
    Color c(0, 0, 0, 1);
    c.patternImage = std::move(image);
    return c;
}

Color mix(const Color& a, const Color& b, double t) {
    Color c(a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t,
            a.alpha + (b.alpha - a.alpha) * t);
    // Patterns cannot be blended: a's stays until t reaches 1, then b's takes over.
    c.patternImage = t < 1 ? a.patternImage : b.patternImage;
    return c;
}

std::uint32_t PixelBuffer::pixel(int x, int y) const {
    // Outside the picture reads as transparent.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 4, 4);
    // The top byte of an opaque buffer carries no meaning, so full alpha is put in its place.
    return opaque ? v | 0xFF000000u : v;
}

// The files a picture read when drawn comes from, and what was decoded of them. Main thread
// only, as drawing is.
struct DeferredPixels {
    struct File {
        std::string path;
        double scale; // pixels a point
        Size pixels;
    };
    // Holds at least one file, as toDraw and Image::size() take the last one unchecked.
    std::vector<File> files; // fewest pixels first
    bool whole = false;      // always read whole: a named picture is shared by views of any size
    // Null until the first draw, then replaced when a larger drawing needs more pixels.
    std::shared_ptr<const PixelBuffer> decoded;
    bool full = false; // `decoded` is the largest file at its own size: nothing sharper to read

    std::shared_ptr<const PixelBuffer> toDraw(Size drawn);
};

struct ImageAccess {
    static std::shared_ptr<Image> make(std::shared_ptr<const PixelBuffer> px, double scale, std::string name,
                                       bool placeholder) {
        auto img = std::make_shared<Image>();
        img->pixels_ = std::move(px);
        // size() divides by the scale, so zero and negative values become 1.
        img->scale_ = scale > 0 ? scale : 1;
        img->name_ = std::move(name);
        img->placeholder_ = placeholder;
        return img;
    }
    static std::shared_ptr<Image> copy(const Image& i) { return std::make_shared<Image>(i); }
    static void setCaps(Image& i, EdgeInsets caps, ImageResizingMode mode) {
        i.caps_ = caps;
        i.mode_ = mode;
    }
};

namespace {

struct ImageRegistry {
    std::mutex mutex;
    // Keyed by the name as asked for. The transparent comparison lets a string_view be looked up
    // without building a string.
    std::map<std::string, std::shared_ptr<Image>, std::less<>> cache;
    // Names already warned about; clearCache leaves them, so a missing picture is logged once.
    std::set<std::string, std::less<>> missingLogged;
};

struct ImageSettings {
    std::mutex mutex;
    std::string dir = kit::sourceDirectory() + "/resources/images";
    double preferredScale = 2;
};
ImageSettings& settings() {
    static ImageSettings s;
    return s;
}

// Larger sides are refused: a picture from outside must not make us allocate without bound.
constexpr png_uint_32 kMaxSide = 16384;

// The premultiplied form of a straight-alpha colour channel, rounded as cairo rounds it.
inline std::uint32_t premultiply(std::uint32_t channel, std::uint32_t alpha) {
    // Divides by 255 with rounding, using shifts alone: channel 200 at alpha 128 gives t = 25728,
    // then (100 + 25728) >> 8 = 100.
    const std::uint32_t t = channel * alpha + 0x80;
    return ((t >> 8) + t) >> 8;
}

// `fit` (pixels), when given, is the least the result must cover on both axes: a larger picture
// is scaled down to it, keeping its proportions, into a buffer of that size; the full-size one
// is let go at once.
std::shared_ptr<PixelBuffer> scaledToFit(std::shared_ptr<PixelBuffer> full, std::optional<Size> fit) {
    if (!full || !fit || fit->width <= 0 || fit->height <= 0) return full;
    const int sw = full->width, sh = full->height;
    // The larger ratio makes both axes cover: 400x200 for a fit of 100x100 has ratios 0.25 and
    // 0.5, so it becomes 200x100. The cap at 1 prevents enlarging.
    const double factor = std::min(1.0, std::max(fit->width / sw, fit->height / sh));
    // A very thin picture would round to zero on its short side, hence the least of 1.
    const int w = std::max(1, int(std::lround(sw * factor))), h = std::max(1, int(std::lround(sh * factor)));
    if (w == sw && h == sh) return full;
    const cairo_format_t format = full->opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    auto out = std::make_shared<PixelBuffer>();
    out->width = w;
    out->height = h;
    out->opaque = full->opaque;
    // cairo refuses a buffer whose stride does not suit the format, so it is asked for one.
    out->stride = cairo_format_stride_for_width(format, w);
    out->bytes.resize(std::size_t(out->stride) * std::size_t(h));
    // The surfaces borrow the bytes of both buffers, which have to outlive them.
    cairo_surface_t* src =
        cairo_image_surface_create_for_data(full->bytes.data(), format, sw, sh, full->stride);
    cairo_surface_t* dst = cairo_image_surface_create_for_data(out->bytes.data(), format, w, h, out->stride);
    cairo_t* cr = cairo_create(dst);
    // Uses the rounded sizes, not factor, so the picture fills the new buffer exactly. The source
    // is set afterwards and is scaled with it.
    cairo_scale(cr, double(w) / sw, double(h) / sh);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Replaces the target's pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Completes the drawing into out->bytes before the surface goes.
    cairo_surface_finish(dst);
    cairo_surface_destroy(dst);
    cairo_surface_destroy(src);
    return out;
}

// Finishes a read that png_image_begin_read_* started: the pixels go straight into the buffer
// in the renderer's layout (BGRA bytes are the native ARGB32 words of a little-endian machine),
// with no surface in between to paint or copy from.
std::shared_ptr<PixelBuffer> finishPng(png_image& png) {
    static_assert(std::endian::native == std::endian::little, "BGRA bytes are ARGB32 words here");
    // The size is checked before the buffer is allocated. An abandoned read has to be freed by
    // hand, as libpng still holds its state.
    if (PNG_IMAGE_FAILED(png) || png.width == 0 || png.height == 0 || png.width > kMaxSide ||
        png.height > kMaxSide) {
        png_image_free(&png);
        return nullptr;
    }
    // Read before the next line overwrites the file's own format with the one wanted.
    const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0; // an alpha channel or tRNS
    // libpng converts whatever the file holds, palette or grey included, to this layout.
    png.format = PNG_FORMAT_BGRA;
    auto buf = std::make_shared<PixelBuffer>();
    buf->width = int(png.width);
    buf->height = int(png.height);
    buf->stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, buf->width);
    buf->opaque = !alpha;
    buf->bytes.resize(std::size_t(buf->stride) * std::size_t(buf->height));
    if (!png_image_finish_read(&png, nullptr, buf->bytes.data(), buf->stride, nullptr)) {
        png_image_free(&png);
        return nullptr;
    }
    // libpng delivers straight alpha here, while cairo expects premultiplied. Opaque pictures need
    // no pass.
    if (alpha) {
        for (int y = 0; y < buf->height; ++y) {
            auto* row = buf->bytes.data() + std::size_t(y) * std::size_t(buf->stride);
            for (int x = 0; x < buf->width; ++x) {
                std::uint32_t v;
                std::memcpy(&v, row + std::size_t(x) * 4, 4);
                const std::uint32_t a = v >> 24;
                if (a == 255) continue;
                // Half-transparent red 0x80FF0000 becomes 0x80800000. At alpha 0 the hidden colour
                // is dropped, as a premultiplied channel may not exceed its alpha.
                v = a == 0 ? 0
                           : a << 24 | premultiply(v >> 16 & 0xFF, a) << 16 |
                                 premultiply(v >> 8 & 0xFF, a) << 8 | premultiply(v & 0xFF, a);
                std::memcpy(row + std::size_t(x) * 4, &v, 4);
            }
        }
    }
    return buf;
}

png_image pngImage() {
    png_image png;
    // libpng requires the structure to be zeroed, with the version set, before a read begins.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    return png;
}

std::shared_ptr<PixelBuffer> decodePng(const std::vector<std::uint8_t>& bytes) {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The length is tested first, so that the comparison does not run past short data.
    if (bytes.size() < 8 || std::memcmp(bytes.data(), sig, 8) != 0) return nullptr;
    png_image png = pngImage();
    png_image_begin_read_from_memory(&png, bytes.data(), bytes.size());
    return finishPng(png);
}

// The width and height a PNG file's header announces (the IHDR chunk comes first).
std::optional<Size> pngFileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Signature (8 bytes), chunk length (4), "IHDR" (4), width (4) and height (4): the two sizes
    // sit at 16 and 20.
    unsigned char head[24];
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, sig, 8) != 0 ||
        std::memcmp(head + 12, "IHDR", 4) != 0)
        return std::nullopt;
    auto word = [&](int at) {
        // PNG numbers are big-endian: 00 00 01 00 reads as 256.
        return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 |
               std::uint32_t(head[at + 2]) << 8 | std::uint32_t(head[at + 3]);
    };
    const std::uint32_t w = word(16), h = word(20);
    // The same limits as in finishPng, so a picture is not announced at a size the decoder would
    // refuse.
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return std::nullopt;
    return Size{double(w), double(h)};
}

std::shared_ptr<PixelBuffer> decodePngFile(const std::string& path) {
    std::error_code ec;
    // The error code form reports a bad path as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    png_image png = pngImage();
    png_image_begin_read_from_file(&png, path.c_str());
    return finishPng(png);
}

// "a/b@2x.png" -> base "a/b", scale from the name.
std::string baseName(std::string_view name) {
    std::string s(name);
    // The extension goes first, as "@2x" stands before it. A name that is nothing but a suffix is
    // left as it is.
    if (s.size() > 4 && s.compare(s.size() - 4, 4, ".png") == 0) s.resize(s.size() - 4);
    if (s.size() > 3 && s.compare(s.size() - 3, 3, "@2x") == 0) s.resize(s.size() - 3);
    return s;
}

std::shared_ptr<Image> placeholderImage(std::string name) {
    // Half-transparent grey: visible where the picture should be, without pretending to be it.
    auto buf = std::make_shared<PixelBuffer>();
    buf->width = buf->height = 1;
    buf->stride = 4;
    // Premultiplied already: each colour byte is 0x60 under an alpha of 0x80.
    const std::uint32_t grey = 0x80606060u;
    buf->bytes.resize(4);
    std::memcpy(buf->bytes.data(), &grey, 4);
    auto img = ImageAccess::make(buf, 1, std::move(name), true);
    return img;
}

} // namespace

void Image::setResourceDirectory(std::string dir) {
    std::lock_guard lock(settings().mutex);
    // Pictures already cached keep coming from the old directory until clearCache.
    settings().dir = std::move(dir);
}

std::string Image::resourceDirectory() {
    std::lock_guard lock(settings().mutex);
    return settings().dir;
}

void Image::setPreferredScale(double scale) {
    std::lock_guard lock(settings().mutex);
    // Files exist for scales 1 and 2, so other values are snapped: 3 gives 2, and 1.5 gives 1.
    settings().preferredScale = scale >= 2 ? 2 : 1;
}

void Image::clearCache() {
    auto reg = kit::shared<ImageRegistry>();
    std::lock_guard lock(reg->mutex);
    // Pictures already handed out live on with their holders.
    reg->cache.clear();
}

std::shared_ptr<Image> Image::named(std::string_view name) {
    auto reg = kit::shared<ImageRegistry>();
    {
        // Held for the lookup alone; the file headers below are read without the lock.
        std::lock_guard lock(reg->mutex);
        auto it = reg->cache.find(name);
        if (it != reg->cache.end()) return it->second;
    }
    const std::string base = baseName(name);
    std::string dir;
    double preferred;
    {
        std::lock_guard lock(settings().mutex);
        dir = settings().dir;
        preferred = settings().preferredScale;
    }
    std::shared_ptr<Image> img;
    // An empty name, an absolute path or one with ".." is not looked up and ends as the
    // placeholder.
    const bool safe = !base.empty() && base.find("..") == std::string::npos && base.front() != '/';
    if (safe) {
        const std::string one = dir + "/" + base + ".png", two = dir + "/" + base + "@2x.png";
        // The preferred scale comes first and the other stands in for it. The scale found is kept,
        // so the size in points follows the file used.
        const std::vector<std::pair<std::string, double>> order =
            preferred >= 2 ? std::vector<std::pair<std::string, double>>{{two, 2}, {one, 1}}
                           : std::vector<std::pair<std::string, double>>{{one, 1}, {two, 2}};
        // Only the header now: most named pictures of a launch belong to views not drawn yet.
        for (const auto& [path, scale] : order) {
            if (auto size = pngFileSize(path)) {
                auto deferred = std::make_shared<DeferredPixels>();
                deferred->files.push_back({path, scale, *size});
                deferred->whole = true;
                img = ImageAccess::make(nullptr, scale, base, false);
                img->deferred_ = std::move(deferred);
                break;
            }
        }
    }
    std::lock_guard lock(reg->mutex);
    if (!img) {
        if (reg->missingLogged.insert(base).second) kit::logWarning("ui", "missing picture \"" + base + "\"");
        img = placeholderImage(base);
    }
    // The placeholder is cached too, so a missing name does not go to the disk on each call.
    reg->cache.emplace(std::string(name), img);
    return img;
}

std::shared_ptr<Image> Image::fromFile(const std::string& path) {
    // Decoded at once, unlike a named picture. A failure gives nullptr, not a placeholder.
    auto buf = decodePngFile(path);
    if (!buf) return nullptr;
    std::string file = std::filesystem::path(path).filename().string();
    const double scale = file.find("@2x") != std::string::npos ? 2 : 1;
    return ImageAccess::make(std::move(buf), scale, baseName(file), false);
}

std::shared_ptr<Image> Image::fromData(const std::vector<std::uint8_t>& bytes, double scale) {
    auto buf = decodePng(bytes);
    if (!buf) return nullptr;
    return ImageAccess::make(std::move(buf), scale, {}, false);
}

std::shared_ptr<Image> Image::fromData(const std::vector<std::uint8_t>& bytes, Size drawn,
                                       double screenScale) {
    const double ss = screenScale > 0 ? screenScale : 1;
    auto full = decodePng(bytes);
    if (!full) return nullptr;
    // Noted now, because full is moved away by the next step.
    const int width = full->width;
    auto buf = scaledToFit(std::move(full), Size{drawn.width * ss, drawn.height * ss});
    // Fewer pixels, the same size in points: the picture lays out as the one the server sent.
    return ImageAccess::make(std::move(buf), double(buf->width) / width, {}, false);
}

double Image::preferredScale() {
    std::lock_guard lock(settings().mutex);
    return settings().preferredScale;
}

std::shared_ptr<Image> Image::fromFilesWhenDrawn(const std::string& base) {
    auto deferred = std::make_shared<DeferredPixels>();
    // Either file may be missing; the picture exists if one of them has a readable header.
    for (const auto& [path, scale] : {std::pair{base + ".png", 1.0}, std::pair{base + "@2x.png", 2.0}})
        if (auto size = pngFileSize(path)) deferred->files.push_back({path, scale, *size});
    if (deferred->files.empty()) return nullptr;
    // toDraw takes the first file that covers the drawing, so the smallest has to come first.
    std::sort(deferred->files.begin(), deferred->files.end(),
              [](const auto& a, const auto& b) { return a.pixels.width < b.pixels.width; });
    // Its size in points and its scale are those of the sharpest file.
    auto img = ImageAccess::make(nullptr, deferred->files.back().scale,
                                 baseName(std::filesystem::path(base).filename().string()), false);
    img->deferred_ = std::move(deferred);
    return img;
}

std::shared_ptr<const PixelBuffer> DeferredPixels::toDraw(Size drawn) {
    // A zero size means unsized: the largest file is read and kept at its own size.
    if (whole) drawn = {};
    const bool sized = drawn.width > 0 && drawn.height > 0;
    // Half a pixel short still covers: the drawn size is a product of doubles.
    auto covers = [&](Size have) {
        return have.width + 0.5 >= drawn.width && have.height + 0.5 >= drawn.height;
    };
    // Reused when it is as sharp as can be or covers this drawing. Pixels decoded 120 wide serve a
    // width of 80, but a width of 150 reads the file again.
    if (decoded && (full || (sized && covers(Size{double(decoded->width), double(decoded->height)}))))
        return decoded;
    // With files 100 and 200 wide, a width of 80 takes the first and 120 the second. When none
    // covers, the largest has to do.
    const File* pick = &files.back();
    if (sized)
        for (const auto& f : files)
            if (covers(f.pixels)) {
                pick = &f;
                break;
            }
    auto buf = decodePngFile(pick->path);
    if (!buf) return decoded; // the file went bad since: keep what was drawn before
    const bool largest = pick == &files.back();
    if (sized) buf = scaledToFit(std::move(buf), drawn);
    // Not set for a smaller file or a scaled result, so that a later, larger drawing can read
    // something sharper.
    full = largest && buf->width == int(pick->pixels.width);
    decoded = std::move(buf);
    return decoded;
}

std::shared_ptr<const PixelBuffer> Image::pixels() const {
    // For a picture read when drawn this is null before its first draw; it does not start a read.
    return deferred_ ? deferred_->decoded : pixels_;
}

std::shared_ptr<const PixelBuffer> Image::pixelsToDraw(Size drawn) const {
    return deferred_ ? deferred_->toDraw(drawn) : pixels_;
}

std::shared_ptr<Image> Image::withColor(const Color& color, Size size) {
    auto buf = std::make_shared<PixelBuffer>();
    // The scale is 1, so points are pixels. A fraction rounds up, and an empty size still gives
    // one pixel.
    buf->width = std::max(1, int(std::ceil(size.width)));
    buf->height = std::max(1, int(std::ceil(size.height)));
    buf->stride = buf->width * 4;
    auto ch = [&](double v) {
        // Premultiplies along the way: red 1 at alpha 0.5 gives 128 for both, the word 0x80800000.
        return std::uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * color.alpha * 255));
    };
    const std::uint32_t a = std::uint32_t(std::lround(std::clamp(color.alpha, 0.0, 1.0) * 255));
    const std::uint32_t word = (a << 24) | (ch(color.red) << 16) | (ch(color.green) << 8) | ch(color.blue);
    buf->bytes.resize(std::size_t(buf->stride) * std::size_t(buf->height));
    // The stride is exactly four bytes a pixel, so the rows have no padding and can be filled as
    // one run.
    for (std::size_t i = 0; i < buf->bytes.size(); i += 4)
        std::memcpy(buf->bytes.data() + i, &word, 4);
    return ImageAccess::make(std::move(buf), 1, {}, false);
}

std::shared_ptr<Image> Image::fromPixels(PixelBuffer pixels, double scale) {
    return ImageAccess::make(std::make_shared<PixelBuffer>(std::move(pixels)), scale, {}, false);
}

std::shared_ptr<Image> Image::fromSharedPixels(std::shared_ptr<const PixelBuffer> pixels, double scale) {
    // Shares the caller's buffer without copying it, where fromPixels takes one over.
    return ImageAccess::make(std::move(pixels), scale, {}, false);
}

Size Image::size() const {
    if (deferred_) {
        // From the header, so layout works before anything is decoded: 200 pixels at scale 2 are
        // 100 points.
        const Size px = deferred_->files.back().pixels;
        return {px.width / scale_, px.height / scale_};
    }
    // The placeholder has a real 1x1 buffer but reports no size, so it takes no room in a layout.
    if (!pixels_ || placeholder_) return {0, 0};
    return {pixels_->width / scale_, pixels_->height / scale_};
}

std::shared_ptr<Image> Image::stretchable(int leftCapWidth, int topCapHeight) const {
    const Size s = size();
    EdgeInsets caps;
    caps.left = std::max(0, leftCapWidth);
    caps.top = std::max(0, topCapHeight);
    // Leaves one point between the caps to stretch: a width of 21 with a left cap of 10 gets a
    // right cap of 10. Without a left cap there is no right one, and a cap wider than the picture
    // gives 0.
    caps.right = leftCapWidth > 0 ? std::max(0.0, s.width - caps.left - 1) : 0;
    caps.bottom = topCapHeight > 0 ? std::max(0.0, s.height - caps.top - 1) : 0;
    return resizable(caps, ImageResizingMode::Stretch);
}

std::shared_ptr<Image> Image::resizable(const EdgeInsets& caps, ImageResizingMode mode) const {
    // Works on a copy, because the original may be a cached picture that other views share.
    auto img = ImageAccess::copy(*this);
    ImageAccess::setCaps(*img, caps, mode);
    return img;
}

} // namespace kit::ui
