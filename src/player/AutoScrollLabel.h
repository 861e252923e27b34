#pragma once
// The players' title line as a marquee. Two copies of the two-colour line sit side by side,
// 100 points apart, in a horizontally scrolling view that takes no touches. A line wider than
// the view slides past (one pass takes the leading copy's width / scrollSpeed seconds, linear),
// rests pauseInterval seconds and slides again; a line that fits stands still, centred.

#include "kit/ui/Font.h"
#include "kit/ui/ScrollView.h"

#include <array>
#include <memory>
#include <string>

namespace qelu {

class CombineLabel;

class AutoScrollLabel : public kit::ui::ScrollView {
public:
    static constexpr double kLabelGap = 100;
    static constexpr float kDefaultScrollSpeed = 30.0f;
    static constexpr double kDefaultPauseInterval = 0.5;
    static constexpr const char* kScrollAnimation = "scroll";

    AutoScrollLabel();
    explicit AutoScrollLabel(const kit::ui::Rect& frame);
    ~AutoScrollLabel() override;
    [[nodiscard]] std::string className() const override { return "AutoScrollLabel"; }

    // A new line lays the copies out again. The same name and singer again only restarts the
    // pass from the start (when the line is too wide).
    void setSongName(const std::string& name, const std::string& singer);
    // The same rule for a plain text; the singer part keeps what it had.
    void setText(const std::string& text);
    [[nodiscard]] std::string text() const;

    [[nodiscard]] kit::ui::Color textColor() const;
    void setTextColor(const kit::ui::Color& color);
    [[nodiscard]] kit::ui::Font font() const;
    void setFont(const kit::ui::Font& font);

    [[nodiscard]] int scrollDirection() const { return scrollDirection_; }
    void setScrollDirection(int direction);
    [[nodiscard]] float scrollSpeed() const { return scrollSpeed_; }
    // A speed of 0 or less would never end a pass: it counts as the default 30.
    void setScrollSpeed(float speed);
    [[nodiscard]] double pauseInterval() const { return pauseInterval_; }
    void setPauseInterval(double seconds) { pauseInterval_ = seconds; }
    // Kept for callers only: the layout always leaves 100 points between the copies.
    [[nodiscard]] int bufferSpaceBetweenLabels() const { return bufferSpaceBetweenLabels_; }
    void setBufferSpaceBetweenLabels(int space) { bufferSpaceBetweenLabels_ = space; }

    // Lays the copies out, resets the offset and starts a pass at once when the line is too wide.
    void readjustLabels();
    // One pass from the start.
    void scroll();

    [[nodiscard]] const std::shared_ptr<CombineLabel>& label(int index) const {
        return labels_[index == 0 ? 0 : 1];
    }
    // Whether the line is wider than the view (so it moves).
    [[nodiscard]] bool isScrolling() const;

private:
    void setUp();
    void passDidStop(bool finished);
    [[nodiscard]] double leadingWidth() const;

    std::array<std::shared_ptr<CombineLabel>, 2> labels_;
    int scrollDirection_ = 1;
    float scrollSpeed_ = kDefaultScrollSpeed;
    double pauseInterval_ = kDefaultPauseInterval;
    int bufferSpaceBetweenLabels_ = 100;
};

} // namespace qelu
