#pragma once
// The player's progress bar: a slider that reports its value only when the finger lifts,
// draws how much of the MV has been buffered under the thumb, and scrubs slower the farther
// the finger strays from the bar vertically (full speed within 70 points, then half, a
// quarter, and a tenth from 210 points on), so a listener can aim finely on a long MV.

#include "kit/ui/Slider.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace kit::ui {
class ImageView;
}

namespace qelu {

class CustomSlider : public kit::ui::Slider {
public:
    // Where the buffered bar lies in the slider; the bar itself is drawn in the same band.
    static constexpr double kBarY = 6;
    static constexpr double kBarHeight = 11;

    explicit CustomSlider(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "CustomSlider"; }

    [[nodiscard]] static std::vector<float> defaultScrubbingSpeeds();
    [[nodiscard]] static std::vector<float> defaultScrubbingSpeedChangePositions();
    // The first position greater than the offset; none when no position is.
    [[nodiscard]] static std::optional<std::size_t>
    indexOfLowerScrubbingSpeed(const std::vector<float>& positions, float offset);
    // The speed for a finger this far (vertically) from where the drag began.
    [[nodiscard]] float speedForOffset(float offset) const;

    // The buffered fraction of the MV, 0 to 1 (anything else shows as the nearest bound, a
    // value that is not a number as 0).
    void setCacheValue(float value);
    [[nodiscard]] float cacheValue() const { return cacheValue_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& cacheView() const { return cacheView_; }
    [[nodiscard]] bool showCache() const { return showCache_; }
    void setShowCache(bool on) { showCache_ = on; }

    [[nodiscard]] float scrubbingSpeed() const { return scrubbingSpeed_; }
    [[nodiscard]] const std::vector<float>& scrubbingSpeeds() const { return scrubbingSpeeds_; }
    void setScrubbingSpeeds(std::vector<float> speeds);
    [[nodiscard]] const std::vector<float>& scrubbingSpeedChangePositions() const { return changePositions_; }
    void setScrubbingSpeedChangePositions(std::vector<float> positions);
    [[nodiscard]] kit::ui::Point beganTrackingLocation() const { return beganTrackingLocation_; }
    [[nodiscard]] float realPositionValue() const { return realPositionValue_; }

    [[nodiscard]] kit::ui::Rect trackRectForBounds(const kit::ui::Rect& bounds) const override;
    [[nodiscard]] kit::ui::Rect thumbRectForBounds(const kit::ui::Rect& bounds, const kit::ui::Rect& track,
                                                   double value) const override;
    // The thumb reaches past the slider's thin frame; touches on it still count.
    [[nodiscard]] bool pointInside(kit::ui::Point p) const override;

    bool beginTracking(const kit::ui::Touch& touch) override;
    bool continueTracking(const kit::ui::Touch& touch) override;
    void endTracking(const kit::ui::Touch* touch) override;
    void cancelTracking(const kit::ui::Touch* touch) override;
    void layoutSubviews() override;

private:
    void placeCacheView();

    std::vector<float> scrubbingSpeeds_;
    std::vector<float> changePositions_;
    float scrubbingSpeed_ = 1.0f;
    kit::ui::Point beganTrackingLocation_{};
    float realPositionValue_ = 0;
    std::shared_ptr<kit::ui::ImageView> cacheView_;
    std::weak_ptr<kit::ui::View> playedTrack_;
    float cacheValue_ = 0;
    bool cacheShown_ = false;
    bool showCache_ = false;
};

} // namespace qelu
