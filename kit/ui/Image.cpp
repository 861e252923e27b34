#include "kit/ui/Image.h"

#include "kit/base/Config.h"
#include "kit/base/Log.h"
#include "kit/base/Shared.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace kit::ui {

Color Color::pattern(std::shared_ptr<const Image> image) {
    Color c(0, 0, 0, 1);
    c.patternImage = std::move(image);
    return c;
}

Color mix(const Color& a, const Color& b, double t) {
    Color c(a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t,
            a.alpha + (b.alpha - a.alpha) * t);
    c.patternImage = t < 1 ? a.patternImage : b.patternImage;
    return c;
}

std::uint32_t PixelBuffer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 4, 4);
    return opaque ? v | 0xFF000000u : v;
}

struct ImageAccess {
    static std::shared_ptr<Image> make(std::shared_ptr<const PixelBuffer> px, double scale, std::string name,
                                       bool placeholder) {
        auto img = std::make_shared<Image>();
        img->pixels_ = std::move(px);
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
    std::map<std::string, std::shared_ptr<Image>, std::less<>> cache;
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

// `fit` (pixels), when given, is the least the copy must cover on both axes: a larger picture is
// scaled down to it, keeping its proportions.
std::shared_ptr<PixelBuffer> bufferFromSurface(cairo_surface_t* src, std::optional<Size> fit = std::nullopt) {
    if (!src || cairo_surface_status(src) != CAIRO_STATUS_SUCCESS) return nullptr;
    const int sw = cairo_image_surface_get_width(src), sh = cairo_image_surface_get_height(src);
    if (sw <= 0 || sh <= 0) return nullptr;
    double factor = 1;
    if (fit && fit->width > 0 && fit->height > 0)
        factor = std::min(1.0, std::max(fit->width / sw, fit->height / sh));
    const int w = std::max(1, int(std::lround(sw * factor))), h = std::max(1, int(std::lround(sh * factor)));
    // Normalise every PNG flavour to premultiplied ARGB32 by painting it once.
    cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(dst);
    if (w != sw || h != sh) cairo_scale(cr, double(w) / sw, double(h) / sh);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(dst);
    auto buf = std::make_shared<PixelBuffer>();
    buf->width = w;
    buf->height = h;
    buf->stride = cairo_image_surface_get_stride(dst);
    const unsigned char* data = cairo_image_surface_get_data(dst);
    buf->bytes.assign(data, data + std::size_t(buf->stride) * std::size_t(h));
    cairo_surface_destroy(dst);
    return buf;
}

struct ByteReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t pos = 0;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<ByteReader*>(closure);
    if (r->pos + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes->data() + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<PixelBuffer> decodePng(const std::vector<std::uint8_t>& bytes,
                                       std::optional<Size> fit = std::nullopt) {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), sig, 8) != 0) return nullptr;
    ByteReader r{&bytes};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readBytes, &r);
    auto buf = bufferFromSurface(s, fit);
    cairo_surface_destroy(s);
    return buf;
}

// The width and height a PNG's header announces (the IHDR chunk comes first).
std::optional<Size> decodePngSize(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 24) return std::nullopt;
    auto word = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
               std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
    };
    const std::uint32_t w = word(16), h = word(20);
    if (w == 0 || h == 0) return std::nullopt;
    return Size{double(w), double(h)};
}

std::shared_ptr<PixelBuffer> decodePngFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    auto buf = bufferFromSurface(s);
    cairo_surface_destroy(s);
    return buf;
}

// "a/b@2x.png" -> base "a/b", scale from the name.
std::string baseName(std::string_view name) {
    std::string s(name);
    if (s.size() > 4 && s.compare(s.size() - 4, 4, ".png") == 0) s.resize(s.size() - 4);
    if (s.size() > 3 && s.compare(s.size() - 3, 3, "@2x") == 0) s.resize(s.size() - 3);
    return s;
}

std::shared_ptr<Image> placeholderImage(std::string name) {
    // Half-transparent grey: visible where the picture should be, without pretending to be it.
    auto buf = std::make_shared<PixelBuffer>();
    buf->width = buf->height = 1;
    buf->stride = 4;
    const std::uint32_t grey = 0x80606060u;
    buf->bytes.resize(4);
    std::memcpy(buf->bytes.data(), &grey, 4);
    auto img = ImageAccess::make(buf, 1, std::move(name), true);
    return img;
}

} // namespace

void Image::setResourceDirectory(std::string dir) {
    std::lock_guard lock(settings().mutex);
    settings().dir = std::move(dir);
}

std::string Image::resourceDirectory() {
    std::lock_guard lock(settings().mutex);
    return settings().dir;
}

void Image::setPreferredScale(double scale) {
    std::lock_guard lock(settings().mutex);
    settings().preferredScale = scale >= 2 ? 2 : 1;
}

void Image::clearCache() {
    auto reg = kit::shared<ImageRegistry>();
    std::lock_guard lock(reg->mutex);
    reg->cache.clear();
}

std::shared_ptr<Image> Image::named(std::string_view name) {
    auto reg = kit::shared<ImageRegistry>();
    {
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
    const bool safe = !base.empty() && base.find("..") == std::string::npos && base.front() != '/';
    if (safe) {
        const std::string one = dir + "/" + base + ".png", two = dir + "/" + base + "@2x.png";
        const std::vector<std::pair<std::string, double>> order =
            preferred >= 2 ? std::vector<std::pair<std::string, double>>{{two, 2}, {one, 1}}
                           : std::vector<std::pair<std::string, double>>{{one, 1}, {two, 2}};
        for (const auto& [path, scale] : order) {
            if (auto buf = decodePngFile(path)) {
                img = ImageAccess::make(std::move(buf), scale, base, false);
                break;
            }
        }
    }
    std::lock_guard lock(reg->mutex);
    if (!img) {
        if (reg->missingLogged.insert(base).second) kit::logWarning("ui", "missing picture \"" + base + "\"");
        img = placeholderImage(base);
    }
    reg->cache.emplace(std::string(name), img);
    return img;
}

std::shared_ptr<Image> Image::fromFile(const std::string& path) {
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

std::shared_ptr<Image> Image::fromData(const std::vector<std::uint8_t>& bytes, Size drawn, double screenScale) {
    const double ss = screenScale > 0 ? screenScale : 1;
    auto probe = decodePngSize(bytes);
    auto buf = decodePng(bytes, Size{drawn.width * ss, drawn.height * ss});
    if (!buf || !probe) return nullptr;
    // Fewer pixels, the same size in points: the picture lays out as the one the server sent.
    return ImageAccess::make(std::move(buf), double(buf->width) / probe->width, {}, false);
}

double Image::preferredScale() {
    std::lock_guard lock(settings().mutex);
    return settings().preferredScale;
}

std::shared_ptr<Image> Image::withColor(const Color& color, Size size) {
    auto buf = std::make_shared<PixelBuffer>();
    buf->width = std::max(1, int(std::ceil(size.width)));
    buf->height = std::max(1, int(std::ceil(size.height)));
    buf->stride = buf->width * 4;
    auto ch = [&](double v) { return std::uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * color.alpha * 255)); };
    const std::uint32_t a = std::uint32_t(std::lround(std::clamp(color.alpha, 0.0, 1.0) * 255));
    const std::uint32_t word = (a << 24) | (ch(color.red) << 16) | (ch(color.green) << 8) | ch(color.blue);
    buf->bytes.resize(std::size_t(buf->stride) * std::size_t(buf->height));
    for (std::size_t i = 0; i < buf->bytes.size(); i += 4) std::memcpy(buf->bytes.data() + i, &word, 4);
    return ImageAccess::make(std::move(buf), 1, {}, false);
}

std::shared_ptr<Image> Image::fromPixels(PixelBuffer pixels, double scale) {
    return ImageAccess::make(std::make_shared<PixelBuffer>(std::move(pixels)), scale, {}, false);
}

std::shared_ptr<Image> Image::fromSharedPixels(std::shared_ptr<const PixelBuffer> pixels, double scale) {
    return ImageAccess::make(std::move(pixels), scale, {}, false);
}

Size Image::size() const {
    if (!pixels_ || placeholder_) return {0, 0};
    return {pixels_->width / scale_, pixels_->height / scale_};
}

std::shared_ptr<Image> Image::stretchable(int leftCapWidth, int topCapHeight) const {
    const Size s = size();
    EdgeInsets caps;
    caps.left = std::max(0, leftCapWidth);
    caps.top = std::max(0, topCapHeight);
    caps.right = leftCapWidth > 0 ? std::max(0.0, s.width - caps.left - 1) : 0;
    caps.bottom = topCapHeight > 0 ? std::max(0.0, s.height - caps.top - 1) : 0;
    return resizable(caps, ImageResizingMode::Stretch);
}

std::shared_ptr<Image> Image::resizable(const EdgeInsets& caps, ImageResizingMode mode) const {
    auto img = ImageAccess::copy(*this);
    ImageAccess::setCaps(*img, caps, mode);
    return img;
}

} // namespace kit::ui
