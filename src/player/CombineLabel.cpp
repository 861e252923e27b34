#include "src/player/CombineLabel.h"

#include "kit/ui/Graphics.h"

#include <algorithm>

namespace qelu {

using namespace kit::ui;

namespace {
constexpr double kMaxWidth = 2000;
}

CombineLabel::CombineLabel() : CombineLabel(Rect{}) {}

CombineLabel::CombineLabel(const Rect& frame) : Label(frame) {}

Color CombineLabel::nameColor() {
    return Color::rgb255(232, 227, 211);
}
Color CombineLabel::singerColor() {
    return Color::rgb255(255, 90, 0);
}

void CombineLabel::setSongName(std::string name, std::string singer) {
    setText(std::move(name));
    singer_ = std::move(singer);
    setNeedsDisplay();
}

void CombineLabel::setSinger(std::string singer) {
    singer_ = std::move(singer);
    setNeedsDisplay();
}

Size CombineLabel::measure(const std::string& text) const {
    if (text.empty()) return {0, font().lineHeight()};
    Size s = sizeOfText(text, font());
    s.width = std::min(s.width, kMaxWidth);
    return s;
}

Size CombineLabel::sizeThatFits(Size /*size*/) const {
    const Size name = measure(text());
    const Size singer = singer_.empty() ? Size{0, 0} : measure(singer_);
    return {name.width + singer.width + 2 * kGap, name.height};
}

CombineLabel::Parts CombineLabel::partRects() const {
    const Size n = measure(text());
    const Size s = singer_.empty() ? Size{0, 0} : measure(singer_);
    const double w = bounds().width();
    const double h = bounds().height();
    const double m = (w - n.width - s.width) / 2;
    return {Rect(m, (h - n.height) / 2, n.width, n.height),
            Rect(n.width + m + kGap, (h - s.height) / 2, s.width, s.height)};
}

double CombineLabel::lineTop() const {
    // Both parts share one baseline. The font's line box is taller than the title bars'
    // labels (its leading sits mostly above the glyphs), so the line is centred by the ink of
    // its glyphs: descenders and brackets stay inside the bar instead of being cut off.
    double top = 0, bottom = 0;
    bool any = false;
    for (const std::string* part : {&text(), &singer_}) {
        if (part->empty()) continue;
        const Rect ink = inkRectOfText(*part, font());
        if (ink.height() <= 0) continue;
        top = any ? std::min(top, ink.y()) : ink.y();
        bottom = any ? std::max(bottom, ink.maxY()) : ink.maxY();
        any = true;
    }
    if (!any) return partRects().name.y();
    return bounds().height() / 2 - (top + bottom) / 2;
}

void CombineLabel::draw(GraphicsContext& context, const Rect& /*rect*/) {
    const Parts parts = partRects();
    const double y = lineTop();
    if (!text().empty()) {
        context.save();
        context.drawText(text(), font(), nameColor(), {parts.name.x(), y});
        context.restore();
    }
    if (!singer_.empty()) {
        context.save();
        context.drawText(singer_, font(), singerColor(), {parts.singer.x(), y});
        context.restore();
    }
}

void CombineLabel::dumpAttributes(std::string& out) const {
    // The dump shows the whole line as it reads on screen.
    std::string line = text();
    if (!singer_.empty()) line += " " + singer_;
    out += " text=" + dumpQuote(line);
}

} // namespace qelu
