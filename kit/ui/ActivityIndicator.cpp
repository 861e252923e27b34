/*
 * Draws a ring of twelve fading spokes whose phase comes from the main run loop's clock.
 * startAnimating records the start time and unhides the view; draw works out the phase from the
 * time elapsed since then, so no counter has to be advanced between frames.
 */
#include "kit/ui/ActivityIndicator.h"

#include "kit/runtime/RunLoop.h"
#include "kit/ui/Graphics.h"

#include <cmath>

namespace kit::ui {

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style) : style_(style) {
    const double s = style == ActivityIndicatorStyle::WhiteLarge ? 37 : 20;
    setFrame({0, 0, s, s});
    setHidden(true);
    setUserInteractionEnabled(false);
    if (style == ActivityIndicatorStyle::Gray) color = Color::gray();
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle s) {
    style_ = s;
    color = s == ActivityIndicatorStyle::Gray ? Color::gray() : Color::whiteColor();
    setNeedsDisplay();
}

void ActivityIndicator::startAnimating() {
    // A repeated start keeps the first start time, so the wheel doesn't jump back to phase zero.
    if (animating_) return;
    animating_ = true;
    started_ = RunLoop::main().now();
    setHidden(false);
    setNeedsDisplay();
}

void ActivityIndicator::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped) setHidden(true);
    setNeedsDisplay();
}

void ActivityIndicator::draw(GraphicsContext& ctx, const Rect&) {
    // Twelve spokes; the bright one turns once a second.
    const Rect b = bounds();
    const double r = std::min(b.width(), b.height()) / 2;
    const int lead = animating_ ? int(std::fmod(RunLoop::main().now() - started_, 1.0) * 12) : 0;
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6 - M_PI / 2;
        // A quarter second in, lead is 3: spoke 3 gets 0 / 11 and is dimmest at 0.25, while spoke
        // 2 gets (2 - 3 + 12) % 12 = 11 and full strength. Adding 12 keeps the remainder from
        // going negative.
        const double fade = 0.25 + 0.75 * double((i - lead + 12) % 12) / 11;
        const Point c = b.center();
        ctx.strokeLine({c.x + std::cos(a) * r * 0.5, c.y + std::sin(a) * r * 0.5},
                       {c.x + std::cos(a) * r, c.y + std::sin(a) * r}, color.withAlpha(color.alpha * fade),
                       r * 0.18);
    }
}

void ActivityIndicator::dumpAttributes(std::string& out) const {
    out += std::string(" state=") + (animating_ ? "animating" : "stopped");
}

} // namespace kit::ui
