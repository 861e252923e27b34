/*
 * Measures text with pango and breaks it into the lines a label draws. A Font is turned into a
 * pango description, then into a short-lived layout on the one shared context, and results are
 * divided by PANGO_SCALE to get back to the caller's units. layoutText first shortens very long
 * text, then either handles lines singly or lets pango wrap them, and hands a line that must be
 * cut to truncateLine. Since measuring and drawing share the context, its options must stay the
 * same for both.
 */
#include "kit/ui/Font.h"
#include "kit/ui/TextContext.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace kit::ui {

namespace {

constexpr const char* kCjkFamily = "Noto Sans CJK SC";
constexpr const char* kEllipsis = "\xE2\x80\xA6";

} // namespace

// One text context for the process, for measuring and for drawing, with hinting off so sizes
// do not depend on the machine's font settings and text lands where the layout computed it.
// Never torn down: fontconfig's caches behind a font map are not freed with it.
PangoContext* textContext() {
    // A function-local static, so the setup runs once, on first use, even if several threads
    // arrive together.
    static PangoContext* ctx = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* c = pango_font_map_create_context(map);
        // The context holds its own reference to the map, so this one can be released.
        g_object_unref(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(c, options);
        cairo_font_options_destroy(options);
        pango_context_set_language(c, pango_language_from_string("zh-cn"));
        return c;
    }();
    return ctx;
}

namespace {

struct DescDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using DescPtr = std::unique_ptr<PangoFontDescription, DescDeleter>;

DescPtr makeDescription(const Font& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.family().c_str());
    // The FontWeight values equal pango's own numbers (300, 400, 500, 700), which is what makes
    // the cast valid; a new weight must keep to that scale.
    pango_font_description_set_weight(d, PangoWeight(int(font.weight())));
    // An absolute size is not scaled by the screen's resolution. Sizes below 1 are measured as 1,
    // and 15 becomes 15 * 1024 = 15360 pango units.
    pango_font_description_set_absolute_size(d, std::max(1.0, font.pointSize()) * PANGO_SCALE);
    return DescPtr(d);
}

struct LayoutDeleter {
    void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

LayoutPtr makeLayout(std::string_view text, const Font& font) {
    PangoLayout* l = pango_layout_new(textContext());
    auto desc = makeDescription(font);
    pango_layout_set_font_description(l, desc.get());
    // The length is passed because a string_view need not end in a null byte. Pango copies both
    // the text and the description, so neither has to outlive this call.
    pango_layout_set_text(l, text.data(), int(text.size()));
    return LayoutPtr(l);
}

double singleLineWidth(std::string_view text, const Font& font) {
    if (text.empty()) return 0;
    auto layout = makeLayout(text, font);
    PangoRectangle logical;
    // The logical box counts advances, including spaces at the ends, where the ink box would leave
    // them out. No width is set, so nothing wraps.
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return double(logical.width) / PANGO_SCALE;
}

// Byte offsets where a cut keeps whole characters (grapheme clusters), 0 and size included.
std::vector<std::size_t> cursorOffsets(std::string_view text, const Font& font) {
    std::vector<std::size_t> out;
    auto layout = makeLayout(text, font);
    const PangoLogAttr* attrs = nullptr;
    int n = 0;
    attrs = pango_layout_get_log_attrs_readonly(layout.get(), &n);
    const char* base = text.data();
    const char* p = base;
    for (int i = 0; i < n; ++i) {
        // Pango gives one entry per character plus one for the end, while p walks the bytes: "aé"
        // yields 0, 1 and 3. The check below stops the walk once the end is recorded, before p
        // could step past the text.
        if (attrs[i].is_cursor_position) out.push_back(std::size_t(p - base));
        if (std::size_t(p - base) >= text.size()) break;
        p = g_utf8_next_char(p);
    }
    // Both ends are forced in because truncateLine indexes cuts from either side and takes the
    // count as size minus one.
    if (out.empty() || out.front() != 0) out.insert(out.begin(), 0);
    if (out.back() != text.size()) out.push_back(text.size());
    return out;
}

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    return s;
}

// Finds by binary search the most characters that fit together with the ellipsis, after returning
// text that fits unchanged. In each mode lo is a count known to fit, or 0, and hi is the highest
// still possible. If nothing fits beside it, the ellipsis alone is returned, even when it is wider
// than the width.
std::string truncateLine(std::string_view text, const Font& font, double width, LineBreakMode mode) {
    if (singleLineWidth(text, font) <= width) return std::string(text);
    const auto cuts = cursorOffsets(text, font);
    const std::size_t n = cuts.size() - 1; // characters
    auto fits = [&](const std::string& s) { return singleLineWidth(s, font) <= width; };
    if (mode == LineBreakMode::TruncateHead) {
        // Keep the longest suffix.
        std::size_t lo = 0, hi = n; // number of characters kept
        while (lo < hi) {
            // Rounds up so that the search ends: with lo = 3 and hi = 4 it tries 4, whereas
            // rounding down would try 3 again for ever.
            const std::size_t mid = (lo + hi + 1) / 2;
            if (fits(kEllipsis + std::string(text.substr(cuts[n - mid])))) lo = mid;
            else hi = mid - 1;
        }
        return kEllipsis + std::string(text.substr(cuts[n - lo]));
    }
    if (mode == LineBreakMode::TruncateMiddle) {
        std::size_t lo = 0, hi = n;
        auto build = [&](std::size_t keep) {
            // An odd character goes to the head: keeping 5 shows 3 at the start and 2 at the end.
            const std::size_t head = (keep + 1) / 2, tail = keep / 2;
            return std::string(text.substr(0, cuts[head])) + kEllipsis + std::string(text.substr(cuts[n - tail]));
        };
        while (lo < hi) {
            const std::size_t mid = (lo + hi + 1) / 2;
            if (fits(build(mid))) lo = mid;
            else hi = mid - 1;
        }
        return build(lo);
    }
    // Tail.
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        // Trailing blanks are trimmed here exactly as in the returned string; otherwise the search
        // would measure something other than what is shown.
        if (fits(trimRight(std::string(text.substr(0, cuts[mid]))) + kEllipsis)) lo = mid;
        else hi = mid - 1;
    }
    return trimRight(std::string(text.substr(0, cuts[lo]))) + kEllipsis;
}

std::string familyForName(std::string_view name) {
    (void)name;
    // Every face the screens name is a Heiti or a Helvetica; the CJK family covers Latin too,
    // so mixed titles keep one look.
    return kCjkFamily;
}

FontWeight weightForName(std::string_view name) {
    auto has = [&](std::string_view s) { return name.find(s) != std::string_view::npos; };
    // Matches substrings with case, heaviest first, so "SemiBold" gives Bold while "Demibold"
    // falls through to Regular.
    if (has("Bold") || has("Heavy") || has("Black")) return FontWeight::Bold;
    if (has("Medium")) return FontWeight::Medium;
    if (has("Light") || has("Thin")) return FontWeight::Light;
    return FontWeight::Regular;
}

} // namespace

Font Font::systemFont(double size) {
    Font f = named("System", size);
    f.weight_ = FontWeight::Regular;
    return f;
}

Font Font::boldSystemFont(double size) {
    // The name has to differ from the plain system font's, because fonts compare equal by name and
    // size alone, without the weight.
    Font f = named("System-Bold", size);
    f.weight_ = FontWeight::Bold;
    return f;
}

Font::Font() : name_("System"), family_(kCjkFamily), size_(17) {}

Font Font::named(std::string_view name, double size) {
    Font f{Raw{}};
    f.name_ = std::string(name);
    f.family_ = familyForName(name);
    f.weight_ = weightForName(name);
    f.size_ = size;
    return f;
}

std::string Font::description() const {
    auto d = makeDescription(*this);
    char* s = pango_font_description_to_string(d.get());
    std::string out = s;
    // Pango allocates the string for the caller, so it is copied and then released with g_free.
    g_free(s);
    return out;
}

namespace {
struct Metrics {
    double ascent, descent;
};
Metrics metricsOf(const Font& f) {
    auto desc = makeDescription(f);
    // A null language means the context's own. The metrics belong to the font and not to a text,
    // so line height does not vary with what is written.
    PangoFontMetrics* m = pango_context_get_metrics(textContext(), desc.get(), nullptr);
    Metrics out{double(pango_font_metrics_get_ascent(m)) / PANGO_SCALE,
                double(pango_font_metrics_get_descent(m)) / PANGO_SCALE};
    pango_font_metrics_unref(m);
    return out;
}
} // namespace

double Font::lineHeight() const {
    const auto m = metricsOf(*this);
    return m.ascent + m.descent;
}
double Font::ascender() const { return metricsOf(*this).ascent; }
double Font::descender() const { return -metricsOf(*this).descent; }

Rect inkRectOfText(std::string_view text, const Font& font) {
    if (text.empty()) return {};
    auto layout = makeLayout(text, font);
    PangoRectangle ink;
    pango_layout_get_extents(layout.get(), &ink, nullptr);
    return {double(ink.x) / PANGO_SCALE, double(ink.y) / PANGO_SCALE, double(ink.width) / PANGO_SCALE,
            double(ink.height) / PANGO_SCALE};
}

Size sizeOfText(std::string_view text, const Font& font) {
    if (text.empty()) return {0, 0};
    // Both are rounded up so that a box of this size is never narrower than the text: a width of
    // 40.2 becomes 41.
    return {std::ceil(singleLineWidth(text, font)), std::ceil(font.lineHeight())};
}

namespace {

// What can show: no glyph a caption uses is narrower than this share of the font's size,
// no line measured without a width is wider than this, and no label shows more lines.
constexpr double kNarrowestGlyph = 0.15;
constexpr double kWidestMeasuredLine = 8192;
constexpr int kMostLinesShown = 64;

// The byte where a cut at `at` falls back to the start of its character.
std::size_t characterStart(std::string_view text, std::size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    // UTF-8 continuation bytes start with the bits 10, so a cut at 5 inside a character that spans
    // bytes 3 to 5 moves back to 3. A cut at 0 or at the end stays put.
    return at;
}

// `text` as far as a label can show it in `lines` lines of `width`: when it is longer, its
// start and its end (what a head or middle cut shows), each more than the lines can hold, so
// pango measures a few lines whatever the caption's length. Empty when the text is short.
std::string visiblePart(std::string_view text, const Font& font, double width, int lines) {
    // For width 100 at size 20, the narrowest glyph is 3 wide, so a line holds at most 34 + 1 = 35
    // characters. With 2 lines and the spare one, at 4 bytes a character, each piece is 4 * 35 * 3
    // = 420 bytes, and only text above 840 bytes is shortened.
    const double perLine = std::ceil(width / std::max(1.0, font.pointSize() * kNarrowestGlyph)) + 1;
    const double bytes = 4 * perLine * double(std::min(lines, kMostLinesShown) + 1);
    if (double(text.size()) <= 2 * bytes) return {};
    const auto n = std::size_t(bytes);
    return std::string(text.substr(0, characterStart(text, n))) +
           std::string(text.substr(characterStart(text, text.size() - n)));
}

} // namespace

TextLayout layoutText(std::string_view text, const Font& font, Size bounds, LineBreakMode mode, int numberOfLines) {
    TextLayout out;
    const double lh = font.lineHeight();
    // Set before the empty check, so an empty text still reports a line height, though no lines
    // and a zero size.
    out.lineHeight = lh;
    if (text.empty()) return out;
    int maxLines = numberOfLines > 0 ? numberOfLines : 1 << 20;
    // Half a unit of slack keeps a line that misses by rounding: height 28.6 with lines of 14.5
    // gives 29.1 / 14.5, so 2 lines. At least one line is laid out however low the box, and a
    // height of 0 or less sets no limit.
    if (bounds.height > 0) maxLines = std::min(maxLines, std::max(1, int(std::floor((bounds.height + 0.5) / lh))));
    const bool unlimitedWidth = bounds.width <= 0;
    const std::string visible =
        visiblePart(text, font, unlimitedWidth ? kWidestMeasuredLine : bounds.width, maxLines);
    if (!visible.empty()) {
        // From here text views the local string visible, which therefore has to live to the end of
        // the function.
        text = visible;
        maxLines = std::min(maxLines, kMostLinesShown);
    }

    if (maxLines == 1 || unlimitedWidth) {
        // One line per hard line break when width is unlimited; one line otherwise.
        std::string line(text);
        if (unlimitedWidth) {
            std::size_t pos = 0;
            int count = 0;
            // The test is <= so that a final line break yields an empty last line: "a\n" gives "a"
            // and then "".
            while (pos <= text.size() && count < maxLines) {
                std::size_t nl = text.find('\n', pos);
                std::string_view part = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
                TextLine tl{std::string(part), singleLineWidth(part, font), count * lh};
                out.lines.push_back(tl);
                ++count;
                if (nl == std::string_view::npos) break;
                pos = nl + 1;
            }
            out.truncated = out.lines.size() < std::size_t(std::count(text.begin(), text.end(), '\n') + 1);
        } else {
            const std::size_t nl = line.find('\n');
            const bool more = nl != std::string::npos;
            if (more) line = line.substr(0, nl);
            std::string shown = line;
            const bool truncMode = mode == LineBreakMode::TruncateTail || mode == LineBreakMode::TruncateHead ||
                                   mode == LineBreakMode::TruncateMiddle;
            // Clip matches neither branch and keeps the whole line, so its width may exceed the
            // bounds.
            if (truncMode) {
                shown = truncateLine(more ? line + " " : line, font, bounds.width, mode);
                if (more && shown == line + " ") shown = line;
            } else if (mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharWrap) {
                // A wrapping label limited to one line shows what fits on the first line.
                auto layout = makeLayout(line, font);
                pango_layout_set_width(layout.get(), int(bounds.width * PANGO_SCALE));
                pango_layout_set_wrap(layout.get(),
                                      mode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
                PangoLayoutLine* first = pango_layout_get_line_readonly(layout.get(), 0);
                // Pango's indexes are bytes into line, and the line object belongs to the layout,
                // so the part is copied out while the layout lives.
                if (first) shown = line.substr(std::size_t(first->start_index), std::size_t(first->length));
            }
            // Compared with the whole text, so showing "a" out of "a\nb" counts as truncated
            // although the line itself was not cut.
            out.truncated = shown != std::string(text);
            out.lines.push_back({shown, singleLineWidth(shown, font), 0});
        }
    } else {
        auto layout = makeLayout(text, font);
        pango_layout_set_width(layout.get(), int(bounds.width * PANGO_SCALE));
        // WORD_CHAR breaks between words but splits a word that is wider than the line, so wrapped
        // text stays inside the width.
        pango_layout_set_wrap(layout.get(), mode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        const int count = pango_layout_get_line_count(layout.get());
        const int shown = std::min(count, maxLines);
        for (int i = 0; i < shown; ++i) {
            PangoLayoutLine* l = pango_layout_get_line_readonly(layout.get(), i);
            std::size_t start = std::size_t(l->start_index);
            std::size_t len = std::size_t(l->length);
            std::string s(text.substr(start, len));
            if (i == shown - 1 && count > shown) {
                out.truncated = true;
                const bool truncMode = mode == LineBreakMode::TruncateTail || mode == LineBreakMode::TruncateHead ||
                                       mode == LineBreakMode::TruncateMiddle;
                if (truncMode) {
                    // Takes everything from the start of this line, not just pango's share of it,
                    // so that truncateLine has the overflow to cut. Line breaks become spaces
                    // because the result must be a single line.
                    std::string rest(text.substr(start));
                    for (auto& ch : rest)
                        if (ch == '\n') ch = ' ';
                    s = truncateLine(rest, font, bounds.width, mode);
                }
            }
            while (!s.empty() && s.back() == '\n') s.pop_back();
            out.lines.push_back({s, singleLineWidth(s, font), i * lh});
        }
    }
    if (!visible.empty()) {
        // The branches above saw only the shortened text and may have found that it fits, so the
        // flag is set again here. Widths are capped because they were measured on the joined
        // pieces, not on the caption.
        out.truncated = true;
        const double widest = unlimitedWidth ? kWidestMeasuredLine : bounds.width;
        for (auto& l : out.lines) l.width = std::min(l.width, widest);
    }
    double w = 0;
    for (const auto& l : out.lines) w = std::max(w, l.width);
    // Rounds the total height and not each line: three lines of 14.5 make 43.5, so 44 and not 45.
    out.size = {std::ceil(w), std::ceil(lh * double(out.lines.size()))};
    return out;
}

Size sizeOfText(std::string_view text, const Font& font, Size constraint, LineBreakMode mode) {
    if (text.empty()) return {0, 0};
    // Passing 0 leaves the line count to the constraint's height alone.
    const auto layout = layoutText(text, font, constraint, mode, 0);
    return layout.size;
}

} // namespace kit::ui
