/*
 * Maps a value range to a thumb position along a track and back, drawing with three image
 * subviews. Setters and state changes end in update(), which picks the images for the current
 * state and then lays out the parts. While tracking, touch positions become values through
 * valueForLocation(), and setValue() moves the thumb. Value-changed events come only from the
 * tracking methods, so setting a value in code sends none.
 */
#include "kit/ui/Slider.h"

#include "kit/base/Text.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"

#include <algorithm>

namespace kit::ui {

namespace {
// An entry for the exact state combination wins. With no match the result is null, and the
// geometry methods fall back on fixed sizes.
std::shared_ptr<const Image> pick(const std::map<unsigned, std::shared_ptr<const Image>>& m, unsigned s) {
    for (unsigned k : {s, s & ControlStateDisabled, s & ControlStateSelected, s & ControlStateHighlighted, 0u}) {
        auto it = m.find(k);
        if (it != m.end()) return it->second;
    }
    return nullptr;
}
} // namespace

Slider::Slider() { setUp(); }
Slider::Slider(const Rect& frame) : Control(frame) { setUp(); }

void Slider::setUp() {
    minView_ = std::make_shared<ImageView>();
    maxView_ = std::make_shared<ImageView>();
    thumbView_ = std::make_shared<ImageView>();
    addSubview(minView_);
    addSubview(maxView_);
    addSubview(thumbView_);
    update();
}

void Slider::setValue(double v, bool) {
    // The inner max keeps the bounds ordered for std::clamp while the range is being changed.
    // Raising the minimum to 5 with the maximum still 1 gives the value 5.
    value_ = std::clamp(v, min_, std::max(min_, max_));
    update();
}
void Slider::setMinimumValue(double v) {
    min_ = v;
    // Clamps the current value to the new range and lays out again.
    setValue(value_);
}
void Slider::setMaximumValue(double v) {
    max_ = v;
    setValue(value_);
}

void Slider::setThumbImage(std::shared_ptr<const Image> i, unsigned s) {
    thumb_[s] = std::move(i);
    update();
}
void Slider::setMinimumTrackImage(std::shared_ptr<const Image> i, unsigned s) {
    minTrack_[s] = std::move(i);
    update();
}
void Slider::setMaximumTrackImage(std::shared_ptr<const Image> i, unsigned s) {
    maxTrack_[s] = std::move(i);
    update();
}
std::shared_ptr<const Image> Slider::thumbImageForState(unsigned s) const { return pick(thumb_, s); }
std::shared_ptr<const Image> Slider::minimumTrackImageForState(unsigned s) const { return pick(minTrack_, s); }
std::shared_ptr<const Image> Slider::maximumTrackImageForState(unsigned s) const { return pick(maxTrack_, s); }

Rect Slider::trackRectForBounds(const Rect& b) const {
    auto img = minimumTrackImageForState(state());
    const double h = img && img->size().height > 0 ? img->size().height : 2;
    return {b.x(), b.midY() - h / 2, b.width(), h};
}

// The thumb stays inside the track, so its travel is the track width less its own. On a track of
// 200 from x = 0, a thumb of 23 at half range sits at 177 * 0.5 = 88.5. An empty range puts it at
// the start.
Rect Slider::thumbRectForBounds(const Rect& b, const Rect& track, double value) const {
    auto img = currentThumbImage();
    const Size s = img && img->size().width > 0 ? img->size() : Size{23, 23};
    const double span = max_ - min_;
    const double t = span > 0 ? (value - min_) / span : 0;
    const double x = track.x() + (track.width() - s.width) * t;
    return {x, b.midY() - s.height / 2, s.width, s.height};
}

// The inverse of thumbRectForBounds(): with that track and thumb and a grab offset of 10, a touch
// at 98.5 gives (98.5 - 10) / 177 = 0.5 of the range. A track no wider than the thumb leaves no
// travel and yields the minimum.
double Slider::valueForLocation(Point p) const {
    const Rect track = trackRectForBounds(bounds());
    const Rect thumb = thumbRectForBounds(bounds(), track, value_);
    const double usable = track.width() - thumb.width();
    if (usable <= 0) return min_;
    const double t = std::clamp((p.x - grabOffset_ - track.x()) / usable, 0.0, 1.0);
    return min_ + (max_ - min_) * t;
}

void Slider::update() {
    minView_->setImage(minimumTrackImageForState(state()));
    maxView_->setImage(maximumTrackImageForState(state()));
    thumbView_->setImage(currentThumbImage());
    layoutSubviews();
}

void Slider::layoutSubviews() {
    const Rect b = bounds();
    const Rect track = trackRectForBounds(b);
    const Rect thumb = thumbRectForBounds(b, track, value_);
    // The two track pictures meet under the thumb's centre, so the thumb covers the seam.
    const double split = thumb.midX();
    minView_->setFrame({track.x(), track.y(), std::max(0.0, split - track.x()), track.height()});
    maxView_->setFrame({split, track.y(), std::max(0.0, track.x() + track.width() - split), track.height()});
    thumbView_->setFrame(thumb);
}

void Slider::stateDidChange() { update(); }

void Slider::boundsSizeDidChange(Size oldSize) {
    Control::boundsSizeDidChange(oldSize);
    layoutSubviews();
}

bool Slider::beginTracking(const Touch& touch) {
    const Point p = touch.locationInView(this);
    const Rect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), value_);
    // The negative inset widens the target by 10 points on each side.
    if (!thumb.insetBy(-10, -10).contains(p)) return false;
    // Remembers where the thumb was gripped, so it does not jump to the finger on the first move.
    grabOffset_ = p.x - thumb.x();
    return true;
}

bool Slider::continueTracking(const Touch& touch) {
    const double v = valueForLocation(touch.locationInView(this));
    // Movement past either end yields the same clamped value, so it sends no repeated events.
    if (v != value_) {
        setValue(v);
        if (continuous) sendActionsForControlEvents(ControlEventValueChanged, &touch);
    }
    return true;
}

// Sent once per drag when not continuous, even if the value ended where it began.
void Slider::endTracking(const Touch* touch) {
    if (!continuous) sendActionsForControlEvents(ControlEventValueChanged, touch);
}

// A disabled slider claims no touches from recognisers.
bool Slider::claimsTouchFrom(const GestureRecognizer& r) const {
    if (!isEnabled()) return false;
    return dynamic_cast<const TapGestureRecognizer*>(&r) || dynamic_cast<const SwipeGestureRecognizer*>(&r) ||
           dynamic_cast<const PanGestureRecognizer*>(&r);
}

void Slider::dumpAttributes(std::string& out) const {
    out += " state=" + stateText() + ",value=" + kit::text::shortestDouble(value_);
}

} // namespace kit::ui
