/*
 * Turns finger movement into slider values at a speed that depends on the vertical distance, and
 * lays a buffered bar beneath the played part and the thumb. beginTracking notes the thumb's
 * centre and the current value; continueTracking then picks a speed through speedForOffset, moves
 * the value by the scaled step and keeps in realPositionValue_ what full speed would have given.
 * Ending or cancelling sets the speed back to the first entry. The buffered bar is independent of
 * the slider's value: setCacheValue stores its share and layoutSubviews places it again.
 */
#include "src/player/CustomSlider.h"

#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"

#include <algorithm>
#include <cmath>

namespace qelu {

using namespace kit::ui;

namespace {
// The thumb can be grabbed this far around its picture.
constexpr double kThumbSlop = 10;
const Size kDefaultThumb{18, 18};
} // namespace

CustomSlider::CustomSlider(const Rect& frame) : Slider(frame) {
    continuous = false;
    setMaximumTrackImage(Image::named("progressbar_bg"), ControlStateNormal);
    setMinimumTrackImage(Image::named("progressbar_now"), ControlStateNormal);
    setThumbImage(Image::named("progressbar_btn"), ControlStateNormal);
    setThumbImage(Image::named("progressbar_btn"), ControlStateHighlighted);
    scrubbingSpeeds_ = defaultScrubbingSpeeds();
    changePositions_ = defaultScrubbingSpeedChangePositions();
    scrubbingSpeed_ = scrubbingSpeeds_.front();
    if (!subviews().empty()) playedTrack_ = subviews().front(); // the track left of the thumb
    cacheView_ = std::make_shared<ImageView>(Rect(0, 3, 0, kBarHeight));
    addSubview(cacheView_);
}

std::vector<float> CustomSlider::defaultScrubbingSpeeds() {
    return {1.0f, 0.5f, 0.25f, 0.1f};
}

std::vector<float> CustomSlider::defaultScrubbingSpeedChangePositions() {
    return {0.0f, 70.0f, 140.0f, 210.0f};
}

// The list is never left empty, because speedForOffset and the end of a drag take its first or
// last entry unchecked.
void CustomSlider::setScrubbingSpeeds(std::vector<float> speeds) {
    // Without a speed a drag could not move at all: keep the defaults then.
    scrubbingSpeeds_ = speeds.empty() ? defaultScrubbingSpeeds() : std::move(speeds);
    if (!isTracking()) scrubbingSpeed_ = scrubbingSpeeds_.front();
}

void CustomSlider::setScrubbingSpeedChangePositions(std::vector<float> positions) {
    changePositions_ = std::move(positions);
}

std::optional<std::size_t> CustomSlider::indexOfLowerScrubbingSpeed(const std::vector<float>& positions,
                                                                    float offset) {
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (positions[i] > offset) return i;
    return std::nullopt;
}

// With the default lists an offset of 100 finds 140 at index 2 and takes entry 1, half speed. An
// offset of 70 does the same, as the search wants a strictly greater position, while 210 finds
// none and takes the last entry. The positions must rise for this to work.
float CustomSlider::speedForOffset(float offset) const {
    const auto index = indexOfLowerScrubbingSpeed(changePositions_, offset);
    if (!index) return scrubbingSpeeds_.back();
    // A first position above the offset (a negative offset, or lists that start above 0)
    // leaves full speed.
    if (*index == 0) return scrubbingSpeeds_.front();
    // Keeps the index inside the list when there are more positions than speeds.
    return scrubbingSpeeds_[std::min(*index - 1, scrubbingSpeeds_.size() - 1)];
}

// ---- The buffered bar

void CustomSlider::setCacheValue(float value) {
    // std::clamp would pass a NaN on, so it is caught first.
    cacheValue_ = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    cacheView_->setImage(Image::named("progressbar_buffer")->resizable({0, 0, 0, 0}));
    cacheShown_ = true;
    placeCacheView();
    // Under the thumb, and under the played part of the bar as well.
    const auto subs = subviews();
    // After an earlier call the buffered bar may itself be the third subview, and it cannot go
    // below itself.
    if (subs.size() >= 3 && subs[2] != cacheView_) insertSubviewBelow(cacheView_, subs[2].get());
    if (auto played = playedTrack_.lock(); played && played->superviewPtr() == this)
        insertSubviewAbove(played, cacheView_.get());
}

void CustomSlider::placeCacheView() {
    cacheView_->setFrame({0, kBarY, double(cacheValue_) * bounds().width(), kBarHeight});
}

void CustomSlider::layoutSubviews() {
    Slider::layoutSubviews();
    if (cacheView_ && cacheShown_) placeCacheView();
}

// ---- Geometry

Rect CustomSlider::trackRectForBounds(const Rect& b) const {
    return {b.x(), b.y() + kBarY, b.width(), kBarHeight};
}

Rect CustomSlider::thumbRectForBounds(const Rect& b, const Rect& track, double value) const {
    auto img = currentThumbImage();
    const Size s = img && img->size().width > 0 ? img->size() : kDefaultThumb;
    const double span = maximumValue() - minimumValue();
    const double t = span > 0 ? (value - minimumValue()) / span : 0;
    // The left edge travels only the track's width less the thumb's, so the picture stays within
    // the track: a 400-point track, an 18-point thumb and a value halfway give 191 from the
    // track's left end.
    const double x = track.x() + (track.width() - s.width) * std::clamp(t, 0.0, 1.0);
    (void)b;
    return {x, track.midY() - s.height / 2, s.width, s.height};
}

bool CustomSlider::pointInside(Point p) const {
    if (Slider::pointInside(p)) return true;
    const Rect track = trackRectForBounds(bounds());
    return thumbRectForBounds(bounds(), track, value()).insetBy(-kThumbSlop, -kThumbSlop).contains(p);
}

// ---- Scrubbing

bool CustomSlider::beginTracking(const Touch& touch) {
    if (!Slider::beginTracking(touch)) return false;
    const Rect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), value());
    // The vertical distance counts from the thumb's centre, not from where the finger landed.
    beganTrackingLocation_ = thumb.center();
    realPositionValue_ = float(value());
    return true;
}

bool CustomSlider::continueTracking(const Touch& touch) {
    const Point p = touch.locationInView(this);
    const Point previous = touch.previousLocationInView(this);
    const double dx = p.x - previous.x;
    const double offset = std::fabs(p.y - beganTrackingLocation_.y);
    scrubbingSpeed_ = speedForOffset(float(offset));
    const double width = trackRectForBounds(bounds()).width();
    if (width <= 0) return true;
    const double range = maximumValue() - minimumValue();
    realPositionValue_ += float(range * dx / width);
    double next = value() + scrubbingSpeed_ * range * dx / width;
    // Coming back towards the bar lets the thumb catch up with the finger.
    const double began = beganTrackingLocation_.y;
    // True for a finger below the centre moving up or above it moving down. The share of the gap
    // that is added grows as the finger gets nearer: 9 points away it is a tenth, so a gap of 0.2
    // adds 0.02.
    if ((began < p.y && p.y < previous.y) || (began > p.y && p.y > previous.y))
        next += (realPositionValue_ - value()) / (1 + offset);
    if (std::isfinite(next) && next != value()) {
        setValue(next);
        if (continuous) sendActionsForControlEvents(ControlEventValueChanged, &touch);
    }
    return true;
}

void CustomSlider::endTracking(const Touch* touch) {
    scrubbingSpeed_ = scrubbingSpeeds_.front();
    Slider::endTracking(touch);
}

void CustomSlider::cancelTracking(const Touch* touch) {
    scrubbingSpeed_ = scrubbingSpeeds_.front();
    Slider::cancelTracking(touch);
}

} // namespace qelu
