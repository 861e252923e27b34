/*
 * Draws text through a cache of Pango layouts, one for each pair of text and font, so a line that
 * stays on screen is laid out once. draw() finds or builds the layout and paints it, marking it as
 * used; endFrame() drops the unmarked ones and clears the marks. It has to be called once after
 * each frame, or the cache only grows.
 */
#include "kit/render/TextDrawing.h"

#include "kit/ui/TextContext.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace kit::render {

namespace {

// The map entry holds one reference to the layout. There is no destructor to release it, so
// whoever removes an entry must unref it first.
struct LayoutEntry {
    PangoLayout* layout = nullptr;
    bool used = false;
};

// The text goes last because it may contain the separator itself. A key looks like
// "Sans|400|17.000000|Hello".
std::string keyFor(std::string_view text, const ui::Font& font) {
    std::string k = font.family();
    k += '|';
    k += std::to_string(int(font.weight()));
    k += '|';
    k += std::to_string(font.pointSize());
    k += '|';
    k += text;
    return k;
}


} // namespace

struct TextDrawing::Impl {
    std::unordered_map<std::string, LayoutEntry> layouts;

    ~Impl() {
        for (auto& [k, e] : layouts)
            g_object_unref(e.layout);
    }

    // The returned layout is borrowed from the cache: callers must not unref it or keep it past
    // endFrame().
    PangoLayout* layoutFor(std::string_view text, const ui::Font& font) {
        const std::string key = keyFor(text, font);
        auto it = layouts.find(key);
        if (it != layouts.end()) {
            it->second.used = true;
            return it->second.layout;
        }
        PangoLayout* l = pango_layout_new(ui::textContext());
        PangoFontDescription* d = pango_font_description_new();
        pango_font_description_set_family(d, font.family().c_str());
        pango_font_description_set_weight(d, PangoWeight(int(font.weight())));
        // Pango counts in units of PANGO_SCALE (1024), so a size of 17 is passed as 17408. Sizes
        // below 1 are raised to 1.
        pango_font_description_set_absolute_size(d, std::max(1.0, font.pointSize()) * PANGO_SCALE);
        pango_layout_set_font_description(l, d);
        pango_font_description_free(d);
        // The length is passed because a string_view need not end in a null byte.
        pango_layout_set_text(l, text.data(), int(text.size()));
        layouts.emplace(key, LayoutEntry{l, true});
        return l;
    }
};

TextDrawing::TextDrawing() : impl_(std::make_unique<Impl>()) {}

TextDrawing::~TextDrawing() = default;

void TextDrawing::draw(_cairo* cr, std::string_view text, const ui::Font& font, ui::Point topLeft) {
    if (text.empty()) return;
    PangoLayout* l = impl_->layoutFor(text, font);
    // Glyph positions come from the unhinted context, independent of the cairo matrix: the
    // matrix only places and scales them, so a cached line stays valid at any scale.
    cairo_move_to(cr, topLeft.x, topLeft.y);
    pango_cairo_show_layout(cr, l);
}

void TextDrawing::endFrame() {
    auto& m = impl_->layouts;
    for (auto it = m.begin(); it != m.end();) {
        // A line drawn in one frame survives that sweep with its mark cleared; if the next frame
        // does not draw it, the next sweep removes it.
        if (!it->second.used) {
            g_object_unref(it->second.layout);
            it = m.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

} // namespace kit::render
