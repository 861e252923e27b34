/*
 * Holds a text with its style and turns it into drawn lines through layoutText, which also backs
 * the measuring methods. The setters store a value and ask for a redraw; no layout is cached, so
 * drawing works the lines out again from the stored fields. draw hands the whole bounds to
 * drawTextInRect, which places the lines and takes their colour from effectiveTextColor.
 */
#include "kit/ui/Label.h"

#include "kit/ui/Graphics.h"

#include <cmath>

namespace kit::ui {

std::string dumpQuote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // The text a"b comes out as "a\"b" with its outer quotes. Control characters other than
        // these three pass through unchanged.
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

Label::Label() { setUserInteractionEnabled(false); }
Label::Label(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::string text) {
    if (text_ == text) return;
    text_ = std::move(text);
    setNeedsDisplay();
}
void Label::setFont(const Font& font) {
    font_ = font;
    setNeedsDisplay();
}
void Label::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}
void Label::setHighlightedTextColor(const Color& c) {
    highlightedTextColor_ = c;
    setNeedsDisplay();
}
void Label::setHighlighted(bool on) {
    highlighted_ = on;
    setNeedsDisplay();
}
void Label::setEnabled(bool on) {
    enabled_ = on;
    setNeedsDisplay();
}
void Label::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}
void Label::setNumberOfLines(int n) {
    lines_ = n;
    setNeedsDisplay();
}
void Label::setLineBreakMode(LineBreakMode m) {
    lineBreak_ = m;
    setNeedsDisplay();
}

Color Label::effectiveTextColor() const {
    // The highlighted colour starts out clear, so a highlighted label that was never given one
    // keeps textColor_.
    Color c = (highlighted_ && highlightedTextColor_.alpha > 0) ? highlightedTextColor_ : textColor_;
    // Disabling scales the alpha of whichever colour was picked: 0.5 becomes 0.22.
    if (!enabled_) c.alpha *= 0.44;
    return c;
}

TextLayout Label::currentLayout() const {
    const Rect b = bounds();
    return layoutText(text_, font_, {b.width(), b.height()}, lineBreak_, lines_);
}

Rect Label::textRectForBounds(const Rect& b, int numberOfLines) const {
    const auto layout = layoutText(text_, font_, {b.width(), b.height()}, lineBreak_, numberOfLines);
    // The origin is the top left of b, whereas drawTextInRect centres the lines vertically.
    return {b.x(), b.y(), layout.size.width, layout.size.height};
}

void Label::drawTextInRect(GraphicsContext& ctx, const Rect& rect) {
    if (text_.empty()) return;
    const auto layout = layoutText(text_, font_, rect.size, lineBreak_, lines_);
    // A 20 high layout in a 40 high rect starts 10 down; one taller than the rect starts above its
    // top.
    const double top = rect.y() + (rect.height() - layout.size.height) / 2;
    const Color color = effectiveTextColor();
    for (const auto& line : layout.lines) {
        double x = rect.x();
        if (alignment_ == TextAlignment::Center) x += (rect.width() - line.width) / 2;
        else if (alignment_ == TextAlignment::Right) x += rect.width() - line.width;
        // The shadow goes first so that the text paints over it.
        if (shadowColor.alpha > 0)
            ctx.drawText(line.text, font_, shadowColor, {x + shadowOffset.x, top + line.y + shadowOffset.y});
        ctx.drawText(line.text, font_, color, {x, top + line.y});
    }
}

void Label::draw(GraphicsContext& ctx, const Rect&) { drawTextInRect(ctx, bounds()); }

Size Label::sizeThatFits(Size size) const {
    // With one line the offered width has no effect, so the result is the size of the unwrapped
    // text. The offered height is not used in either case.
    const double w = size.width > 0 && lines_ != 1 ? size.width : 0;
    const auto layout = layoutText(text_, font_, {w, 0}, lines_ == 1 ? LineBreakMode::Clip : lineBreak_, lines_);
    return layout.size;
}

void Label::dumpAttributes(std::string& out) const { out += " text=" + dumpQuote(text_); }

} // namespace kit::ui
