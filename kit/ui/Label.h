#pragma once
// Text on screen. Lines, truncation and wrapping come from the kit's text layout, so what the
// dump and tests see is exactly what the renderer draws.

#include "kit/ui/Font.h"
#include "kit/ui/View.h"

#include <string>

namespace kit::ui {

class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);
    [[nodiscard]] std::string className() const override { return "Label"; }

    [[nodiscard]] const std::string& text() const { return text_; }
    void setText(std::string text);
    [[nodiscard]] const Font& font() const { return font_; }
    void setFont(const Font& font);
    [[nodiscard]] const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    [[nodiscard]] const Color& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const Color& c);
    [[nodiscard]] bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);
    [[nodiscard]] bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    [[nodiscard]] TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    [[nodiscard]] int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n);
    [[nodiscard]] LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m);
    // Accepted; the kit keeps the font size.
    bool adjustsFontSizeToFitWidth = false;
    double minimumFontSize = 0;
    Color shadowColor = Color::clear();
    Point shadowOffset{0, -1};

    // The lines as drawn in the current bounds.
    [[nodiscard]] TextLayout currentLayout() const;
    // The colour the text is drawn in now (highlighted and disabled included).
    [[nodiscard]] Color effectiveTextColor() const;

    [[nodiscard]] virtual Rect textRectForBounds(const Rect& bounds, int numberOfLines) const;
    // The custom-draw hook: the base draws the lines centred vertically in `rect`.
    virtual void drawTextInRect(GraphicsContext& context, const Rect& rect);
    void draw(GraphicsContext& context, const Rect& rect) override;
    [[nodiscard]] Size sizeThatFits(Size size) const override;
    void dumpAttributes(std::string& out) const override;

private:
    std::string text_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    Color highlightedTextColor_ = Color::clear();
    bool highlighted_ = false;
    bool enabled_ = true;
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
};

// Text quoted for the view dump: backslash, quote and line breaks escaped.
[[nodiscard]] std::string dumpQuote(const std::string& text);

} // namespace kit::ui
