/*
 * Declares a view that keeps just a flag and a start time as its animation state and leaves the
 * phase to be worked out when drawing.
 */
#pragma once
// The spinning wheel: start/stop, hides when stopped unless told otherwise.

#include "kit/ui/View.h"

namespace kit::ui {

enum class ActivityIndicatorStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicator : public View {
public:
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    [[nodiscard]] std::string className() const override { return "ActivityIndicator"; }
    [[nodiscard]] ActivityIndicatorStyle style() const { return style_; }
    void setStyle(ActivityIndicatorStyle s);
    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool isAnimating() const { return animating_; }
    // Read at the moment of stopAnimating; setting it later doesn't hide or show a wheel that has
    // already stopped.
    bool hidesWhenStopped = true;
    Color color = Color::whiteColor();
    void draw(GraphicsContext& context, const Rect& rect) override;
    void dumpAttributes(std::string& out) const override;

private:
    ActivityIndicatorStyle style_;
    bool animating_ = false;
    // Run loop time of the last start from rest; draw uses it only while animating_ is true.
    double started_ = 0;
};

} // namespace kit::ui
