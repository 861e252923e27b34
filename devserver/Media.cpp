/*
 * Draws captioned PNG pictures in memory and turns the text of a Range header into byte positions.
 * drawPicture hashes the id into a background colour, lays out the title with Pango on a Cairo
 * surface and collects the encoded bytes in a string. Its font map is shared by the process, so
 * drawing runs under one lock. parseRange keeps no state and writes its result only when it
 * returns Partial.
 */
#include "devserver/Media.h"

#include "devserver/Seeded.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <charconv>
#include <cstring>
#include <mutex>

namespace devserver {

namespace {

// One font map for the whole process: the per-thread default map would be built anew for
// every server thread.
std::mutex& drawMutex() {
    static std::mutex m;
    return m;
}
// Call it with drawMutex held, since all threads get the same map; it is never freed.
PangoFontMap* fontMap() {
    static PangoFontMap* map = pango_cairo_font_map_new();
    return map;
}

// Cairo hands over the PNG in pieces, so each call appends to the string passed as closure.
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Digits must fill the whole text: empty, signed or overflowing input gives nullopt.
std::optional<std::size_t> number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string drawPicture(std::string_view id, std::string_view title, int width, int height, int textSize) {
    std::uint64_t h = stableHash(id);
    // Mid-tone colours keep white text readable.
    double red = 0.25 + double(h & 0xFF) / 255.0 * 0.5;
    // Each channel takes its own byte of the hash and lands between 0.25 (byte 0) and 0.75 (byte
    // 255).
    double green = 0.25 + double((h >> 8) & 0xFF) / 255.0 * 0.5;
    double blue = 0.25 + double((h >> 16) & 0xFF) / 255.0 * 0.5;

    std::lock_guard lock(drawMutex());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_paint(cr);

    PangoContext* context = pango_font_map_create_context(fontMap());
    pango_cairo_update_context(cr, context);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC");
    if (textSize <= 0) textSize = std::max(10, height / 7);
    pango_font_description_set_absolute_size(font, textSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    // The 16 pixels held back leave a margin of 8 on each side, matching the x of 8 used to draw.
    pango_layout_set_width(layout, std::max(1, width - 16) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    std::string text(title);
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    int textWidth = 0, textHeight = 0;
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // A title taller than the picture starts at the top edge, not above it.
    cairo_move_to(cr, 8, std::max(0, (height - textHeight) / 2));
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    g_object_unref(context);

    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(surface, appendPng, &png);
    cairo_surface_destroy(surface);
    return png;
}

RangeOutcome parseRange(std::string_view header, std::size_t size, ByteRange& out) {
    header = trim(header);
    constexpr std::string_view unit = "bytes=";
    if (header.substr(0, unit.size()) != unit) return RangeOutcome::Whole;
    std::string_view spec = trim(header.substr(unit.size()));
    if (spec.find(',') != std::string_view::npos) return RangeOutcome::Whole; // several ranges: send it all
    auto dash = spec.find('-');
    if (dash == std::string_view::npos) return RangeOutcome::Whole;
    auto first = number(trim(spec.substr(0, dash)));
    auto last = number(trim(spec.substr(dash + 1)));
    if (!first && !last) return RangeOutcome::Whole;
    if (!first) { // the last n bytes
        if (*last == 0 || size == 0) return RangeOutcome::Unsatisfiable;
        // With size 1000, "bytes=-200" gives 800 to 999; asking for more than size starts at 0.
        out.first = size - std::min(*last, size);
        out.last = size - 1;
        return RangeOutcome::Partial;
    }
    if (last && *last < *first) return RangeOutcome::Whole;
    // An empty resource ends here too, so size - 1 below cannot wrap round.
    if (*first >= size) return RangeOutcome::Unsatisfiable;
    out.first = *first;
    // With size 1000, "bytes=900-2000" is cut to 900 to 999.
    out.last = last ? std::min(*last, size - 1) : size - 1;
    return RangeOutcome::Partial;
}

} // namespace devserver
