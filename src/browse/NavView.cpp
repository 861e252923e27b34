#include "src/browse/NavView.h"

#include "src/app/MVRootViewController.h"
#include "src/browse/ResourcePicture.h"
#include "src/protocol/StorageTools.h"

#include "kit/base/Text.h"
#include "kit/ui/Animation.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"

namespace qelu {

using namespace kit::ui;

struct NavViewOutlets {
    static InterfaceObjects build(const std::shared_ptr<MVRootViewController>&) {
        auto guide = std::make_shared<NavView>(NavView::kFrame);
        guide->imageView_ = std::make_shared<ImageView>(NavView::kFrame);
        guide->addSubview(guide->imageView_);
        return {{guide}};
    }
};

namespace {
const bool kRegistered = [] {
    InterfaceBuilder::registerFor<MVRootViewController>("NavView", &NavViewOutlets::build);
    return true;
}();
} // namespace

NavView::NavView(const Rect& frame) : View(frame) {}

std::shared_ptr<NavView> NavView::fromInterface(const std::shared_ptr<MVRootViewController>& owner) {
    (void)kRegistered;
    return std::dynamic_pointer_cast<NavView>(InterfaceBuilder::loadFirst("NavView", owner));
}

void NavView::showPicture() {
    imageView_->setImage(resourcePictureFromFile(kit::text::format("nav%d", count_)));
}

void NavView::initUI() {
    count_ = 1;
    fading_ = false;
    imageView_->setAlpha(1);
    showPicture();
    // The root runs this each time it shows the guide: one tap recogniser is enough.
    if (tap_) return;
    tap_ = std::make_shared<TapGestureRecognizer>();
    std::weak_ptr<NavView> weak = std::static_pointer_cast<NavView>(sharedFromThis());
    tap_->addTarget(weak, "handleSingleFingerEvent:", [weak](GestureRecognizer&) {
        if (auto guide = weak.lock()) guide->handleSingleFingerEvent();
    });
    addGestureRecognizer(tap_);
}

void NavView::handleSingleFingerEvent() {
    // A tap while a picture fades would start a second fade, and the two endings would skip
    // the next picture.
    if (count_ > kPictures || fading_) return;
    fading_ = true;
    std::weak_ptr<NavView> weak = std::static_pointer_cast<NavView>(sharedFromThis());
    ViewAnimation::beginAnimations("View Flip");
    ViewAnimation::setAnimationDuration(kFadeSeconds);
    ViewAnimation::setAnimationCurve(AnimationCurve::EaseInOut);
    ViewAnimation::setAnimationDidStop(weak, [weak](const std::string&, bool finished, const kit::Value&) {
        if (auto guide = weak.lock()) guide->animationFinished(finished);
    });
    imageView_->setAlpha(0);
    ViewAnimation::commitAnimations();
}

void NavView::animationFinished(bool finished) {
    fading_ = false;
    // A fade that initUI cut short (the guide started over) moves nothing on.
    if (!finished) return;
    if (count_ == kPictures) {
        StorageTools::saveValueWithKey("showNavView", kit::Value("a"));
        // Never shown again: its picture is let go now, not when the root goes.
        imageView_->setImage(nullptr);
        removeFromSuperview();
        return;
    }
    imageView_->setAlpha(1);
    ++count_;
    showPicture();
}

} // namespace qelu
