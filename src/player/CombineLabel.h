#pragma once
// The playing MV as one line in two colours: the song name in a light warm grey, then the
// singer in orange, 30 points apart, centred in the label. It draws itself; the label's own
// text colour and alignment play no part.

#include "kit/ui/Label.h"

#include <string>

namespace qelu {

class CombineLabel : public kit::ui::Label {
public:
    static constexpr double kGap = 30;

    CombineLabel();
    explicit CombineLabel(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "CombineLabel"; }

    [[nodiscard]] static kit::ui::Color nameColor();
    [[nodiscard]] static kit::ui::Color singerColor();

    // The label's text is the song name.
    void setSongName(std::string name, std::string singer);
    [[nodiscard]] const std::string& singer() const { return singer_; }
    void setSinger(std::string singer);

    // Name width + singer width + 60 by the name's height, each measured on one line in the
    // label's font (2000 points at most); the size given is not read.
    [[nodiscard]] kit::ui::Size sizeThatFits(kit::ui::Size size) const override;
    void draw(kit::ui::GraphicsContext& context, const kit::ui::Rect& rect) override;
    void dumpAttributes(std::string& out) const override;

    // Where the two parts land inside the label's own size (what draw() uses).
    struct Parts {
        kit::ui::Rect name;
        kit::ui::Rect singer;
    };
    [[nodiscard]] Parts partRects() const;
    // The top of the line both parts are drawn on, in the label's own coordinates.
    [[nodiscard]] double lineTop() const;

private:
    [[nodiscard]] kit::ui::Size measure(const std::string& text) const;

    std::string singer_;
};

} // namespace qelu
