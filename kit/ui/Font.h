#pragma once
// Fonts by the names the screens use, and text measurement (pango underneath, in the .cpp).
// "STHeitiJ-*" and the system fonts map to the CJK font the build installs, so Chinese text
// measures and draws the same on every machine.

#include "kit/ui/Geometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace kit::ui {

enum class FontWeight { Light = 300, Regular = 400, Medium = 500, Bold = 700 };

class Font {
public:
    Font(); // the system font at 17
    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    // A named font ("STHeitiJ-Medium", "Helvetica-Bold", ...). Unknown names fall back to the
    // system family with the weight the name's suffix gives.
    static Font named(std::string_view name, double size);

    [[nodiscard]] const std::string& fontName() const { return name_; }
    [[nodiscard]] double pointSize() const { return size_; }
    [[nodiscard]] const std::string& family() const { return family_; }
    [[nodiscard]] FontWeight weight() const { return weight_; }
    [[nodiscard]] Font withSize(double size) const {
        Font f = *this;
        f.size_ = size;
        return f;
    }
    // Line metrics in points.
    [[nodiscard]] double lineHeight() const;
    [[nodiscard]] double ascender() const;
    [[nodiscard]] double descender() const; // negative, below the baseline
    // The pango description string ("Noto Sans CJK SC Medium 15px"-like) the renderer uses.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const Font& a, const Font& b) {
        return a.name_ == b.name_ && a.size_ == b.size_;
    }

private:
    struct Raw {};
    explicit Font(Raw) {}
    std::string name_;
    std::string family_;
    FontWeight weight_ = FontWeight::Regular;
    double size_ = 17;
};

enum class LineBreakMode { WordWrap = 0, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };
enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

// One laid-out line: the exact text to draw (an ellipsis included when cut), its width, and
// its top in the layout.
struct TextLine {
    std::string text;
    double width = 0;
    double y = 0;
};

struct TextLayout {
    std::vector<TextLine> lines;
    Size size;              // bounding size of the lines (widths rounded up like the platform)
    double lineHeight = 0;
    bool truncated = false;
};

// Size of a single line of text (no wrapping).
[[nodiscard]] Size sizeOfText(std::string_view text, const Font& font);
// Where the glyphs of a single line actually put ink, relative to the top-left of the line as
// a graphics context draws it; empty for empty text. A font's line box carries its own leading
// above and below: a line centred in a box shorter than that box is centred by its ink.
[[nodiscard]] Rect inkRectOfText(std::string_view text, const Font& font);
// Size of text wrapped within `constraint` (width limits lines; height limits how many fit).
[[nodiscard]] Size sizeOfText(std::string_view text, const Font& font, Size constraint,
                              LineBreakMode mode = LineBreakMode::WordWrap);
// Lays text out as a label does: at most `numberOfLines` lines (0 = unlimited) within `bounds`;
// the last line is truncated per `mode` when text remains. Cuts fall on character boundaries.
[[nodiscard]] TextLayout layoutText(std::string_view text, const Font& font, Size bounds, LineBreakMode mode,
                                    int numberOfLines);

} // namespace kit::ui
