#pragma once
// A slider with per-state track and thumb pictures. Its parts are real subviews in a fixed
// order — minimum track (0), maximum track (1), thumb (2) — so a view inserted below index 2
// lies under the thumb.

#include "kit/ui/Control.h"
#include "kit/ui/Image.h"

#include <map>
#include <memory>

namespace kit::ui {

class ImageView;

class Slider : public Control {
public:
    Slider();
    explicit Slider(const Rect& frame);
    [[nodiscard]] std::string className() const override { return "Slider"; }

    [[nodiscard]] double value() const { return value_; }
    void setValue(double v, bool animated = false);
    [[nodiscard]] double minimumValue() const { return min_; }
    void setMinimumValue(double v);
    [[nodiscard]] double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    // Continuous: value-changed while dragging; otherwise once at the end.
    bool continuous = true;

    void setThumbImage(std::shared_ptr<const Image> image, unsigned state = ControlStateNormal);
    void setMinimumTrackImage(std::shared_ptr<const Image> image, unsigned state = ControlStateNormal);
    void setMaximumTrackImage(std::shared_ptr<const Image> image, unsigned state = ControlStateNormal);
    [[nodiscard]] std::shared_ptr<const Image> thumbImageForState(unsigned state) const;
    [[nodiscard]] std::shared_ptr<const Image> minimumTrackImageForState(unsigned state) const;
    [[nodiscard]] std::shared_ptr<const Image> maximumTrackImageForState(unsigned state) const;
    [[nodiscard]] std::shared_ptr<const Image> currentThumbImage() const { return thumbImageForState(state()); }

    [[nodiscard]] virtual Rect trackRectForBounds(const Rect& bounds) const;
    [[nodiscard]] virtual Rect thumbRectForBounds(const Rect& bounds, const Rect& trackRect, double value) const;

    // The base begins tracking only for touches on the thumb (a little slop around it).
    bool beginTracking(const Touch& touch) override;
    bool continueTracking(const Touch& touch) override;
    void endTracking(const Touch* touch) override;
    [[nodiscard]] bool claimsTouchFrom(const GestureRecognizer& r) const override;
    void layoutSubviews() override;
    void dumpAttributes(std::string& out) const override;

protected:
    void stateDidChange() override;
    void boundsSizeDidChange(Size oldSize) override;
    [[nodiscard]] double valueForLocation(Point p) const;

private:
    void setUp();
    void update();
    std::map<unsigned, std::shared_ptr<const Image>> thumb_, minTrack_, maxTrack_;
    std::shared_ptr<ImageView> minView_, maxView_, thumbView_;
    double value_ = 0, min_ = 0, max_ = 1;
    double grabOffset_ = 0;
};

} // namespace kit::ui
