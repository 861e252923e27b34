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

void CombineLabel::draw(GraphicsContext& context, const Rect& /*rect*/) {
    const Parts parts = partRects();
    if (!text().empty()) {
        context.save();
        context.drawText(text(), font(), nameColor(), parts.name.origin);
        context.restore();
    }
    if (!singer_.empty()) {
        context.save();
        context.drawText(singer_, font(), singerColor(), parts.singer.origin);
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
