/*
 * Builds a playback bar from four plain views and moves them either for playback or for a drag.
 * After fromInterface, initUI must run before positions are shown, because it records the resting
 * frames they are reckoned from. changeCachePos and changePlayPos take shares of the track's
 * width. A drag goes from touchesMoved through setPos to report, which hands the delegate the
 * share read back from the played bar's own width; a touch without a move reports nothing.
 */
#include "src/player/MSlider.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"

#include <algorithm>
#include <cmath>

namespace qelu {

using namespace kit::ui;

namespace {
// The thumb's centre sits on the track's left end at 0 and on its right end at 1.
const Rect kFrame{0, 0, 770, 20};
const Rect kTrackFrame{8, 7, 754, 6};
const Rect kThumbFrame{0, 2, 16, 16};
} // namespace

struct MSliderOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& /*owner*/) {
        auto slider = std::make_shared<MSlider>(kFrame);
        slider->setBackgroundColor(Color::clear());
        slider->img1_ = std::make_shared<ImageView>(kTrackFrame);
        slider->img2_ =
            std::make_shared<ImageView>(Rect(kTrackFrame.x(), kTrackFrame.y(), 0, kTrackFrame.height()));
        slider->img3_ =
            std::make_shared<ImageView>(Rect(kTrackFrame.x(), kTrackFrame.y(), 0, kTrackFrame.height()));
        slider->img4_ = std::make_shared<ImageView>(kThumbFrame);
        for (const auto& v : {slider->img1_, slider->img2_, slider->img3_, slider->img4_})
            slider->addSubview(v);
        return {{slider}};
    }
};

namespace {
const InterfaceRegistration kRegistration(MSlider::kNibName, &MSliderOutlets::build);
} // namespace

MSlider::MSlider(const Rect& frame) : View(frame) {}

std::shared_ptr<MSlider> MSlider::fromInterface(const std::shared_ptr<Responder>& owner) {
    auto view = std::dynamic_pointer_cast<MSlider>(InterfaceBuilder::loadFirst(kNibName, owner));
    if (!view) view = std::dynamic_pointer_cast<MSlider>(MSliderOutlets::build(owner).first());
    return view;
}

// Must run while the thumb rests at zero: its frame becomes the origin, so a call after the thumb
// has moved would shift the whole scale.
void MSlider::initUI() {
    const Rect thumb = img4_->frame();
    originPoint_ = thumb.origin;
    originSize_ = thumb.size;
    const Rect track = img1_->frame();
    sliderPoint_ = track.origin;
    sliderSize_ = track.size;
    speed_ = 1.0f;
    isChanging_ = false;
    img1_->setBackgroundColor(Color::rgb255(130, 104, 90));
    img2_->setBackgroundColor(Color::rgb255(117, 80, 60));
    img3_->setBackgroundColor(Color::rgb255(255, 75, 1));
    img4_->setBackgroundColor(Color::rgb255(255, 210, 0));
}

// ---- Showing playback

void MSlider::changeCachePos(float p) {
    img2_->setFrame({sliderPoint_.x, sliderPoint_.y, sliderSize_.width * p, sliderSize_.height});
}

void MSlider::changePlayPos(float p) {
    // With the built frames a share of 0.5 puts the thumb at x 377 and its centre at 385, exactly
    // where the played bar ends.
    img4_->setFrame(
        {originPoint_.x + sliderSize_.width * p, originPoint_.y, originSize_.width, originSize_.height});
    img3_->setFrame({sliderPoint_.x, sliderPoint_.y, sliderSize_.width * p, sliderSize_.height});
}

// ---- The drag

void MSlider::setPos(float dx) {
    const double x = beginX_ + speed_ * dx;
    const double right = originPoint_.x + sliderSize_.width;
    const Rect thumb = img4_->frame();
    double thumbX = 0, played = 0;
    if (x > right) {
        thumbX = right;
        played = sliderPoint_.x + sliderSize_.width - originSize_.width;
    } else if (x < originPoint_.x) {
        thumbX = originPoint_.x;
        played = 0;
    } else {
        thumbX = x;
        // With the built frames this is x less 8, so 754 gives 746, the same as the case beyond
        // the right end, and the bar does not jump there.
        played = x - originSize_.width + sliderPoint_.x - originPoint_.x;
    }
    img4_->setFrame({thumbX, thumb.y(), thumb.width(), thumb.height()});
    // Near the left end the rule gives a little less than nothing; a range is never negative.
    img3_->setFrame({sliderPoint_.x, sliderPoint_.y, std::max(0.0, played), sliderSize_.height});
}

float MSlider::playedShare() const {
    return sliderSize_.width > 0 ? float(img3_->frame().width() / sliderSize_.width) : 0.0f;
}

void MSlider::report(bool isEnd) {
    if (auto d = delegate_.lock()) d->updatePlayPos(playedShare(), isEnd);
}

void MSlider::touchesBegan(const Touch& /*touch*/) {
    beginX_ = float(img4_->frame().x());
    isChanging_ = true;
    moved_ = false;
}

void MSlider::touchesMoved(const Touch& touch) {
    const Point p = touch.locationInView(this);
    moved_ = true;
    const float away = float(std::fabs(p.y));
    // Slows in proportion to the distance: twice kSlowDistance gives half speed.
    speed_ = away >= kSlowDistance ? kSlowDistance / away : 1.0f;
    // Within this band the anchor follows the thumb, so slowing down starts from where the thumb
    // is and not from where the drag began. With the anchor at 100, the finger at 300 and half
    // speed, setPos puts the thumb at 200.
    if (away >= kSlowDistance && away <= kAnchorBandEnd) beginX_ = float(img4_->frame().x());
    setPos(float(p.x) - beginX_);
    report(false);
}

void MSlider::touchesEnded(const Touch& /*touch*/) {
    // Cleared before the report, so a delegate that looks at the flag then finds the drag over.
    isChanging_ = false;
    if (moved_) report(true);
}

void MSlider::touchesCancelled(const Touch& /*touch*/) {
    // Taken away by the system: no seek, but the page may move the thumb again.
    isChanging_ = false;
}

} // namespace qelu
