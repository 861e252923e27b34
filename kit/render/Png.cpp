/*
 * Turns ARGB32 pixels into a PNG on disk through a cairo image surface. Windows and single views
 * are first drawn into a pixel buffer and then take the same writing path. That path checks the
 * buffer, makes the folder, copies the rows and renames a finished file into place; a failing step
 * returns false with the reason.
 */
#include "kit/render/Painter.h"

#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kit::render {

bool writePng(const ui::PixelBuffer& px, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (path.empty()) return fail("no file name");
    // Stride is in bytes: a row 10 pixels wide needs at least 40, and 5 such rows need 200. The
    // row copy below relies on this check.
    if (px.width <= 0 || px.height <= 0 || px.stride < px.width * 4 ||
        px.bytes.size() < std::size_t(px.stride) * std::size_t(px.height))
        return fail("no picture to write");
    const std::filesystem::path p(path);
    // A bare name such as a.png has no parent, and there is no folder to make.
    if (p.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
        if (ec) return fail("cannot make folder " + p.parent_path().string() + ": " + ec.message());
    }
    // cairo keeps its own stride; copy row by row.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px.width, px.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return fail("out of memory");
    }
    // Direct pixel access has to sit between flush and mark_dirty, or cairo may work from stale
    // contents.
    cairo_surface_flush(s);
    unsigned char* dst = cairo_image_surface_get_data(s);
    const int dstStride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < px.height; ++y)
        std::copy_n(px.bytes.data() + std::size_t(y) * std::size_t(px.stride), std::size_t(px.width) * 4,
                    dst + std::size_t(y) * std::size_t(dstStride));
    cairo_surface_mark_dirty(s);
    // Write next to the target and rename, so a reader never sees half a picture.
    const std::string tmp = path + ".part";
    const cairo_status_t st = cairo_surface_write_to_png(s, tmp.c_str());
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        return fail("cannot write " + path + ": " + cairo_status_to_string(st));
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return fail("cannot write " + path + ": " + ec.message());
    }
    return true;
}

bool saveWindowPng(ui::Window& window, const std::string& path, double scale, std::string* error) {
    Painter painter(scale);
    // A new Painter has no frame yet, so this draw must come before frame().
    painter.renderWindow(window, true);
    return writePng(painter.frame(), path, error);
}

bool saveViewPng(ui::View& view, const std::string& path, double scale, std::string* error) {
    return writePng(Painter::renderView(view, scale), path, error);
}

} // namespace kit::render
