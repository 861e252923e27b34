/*
 * Lays a backdrop, a changing picture and a caption over a player, driven by a chain of delayed
 * calls on the main run loop. Joining a superview starts the chain, changeImage books its own
 * successor through scheduleStep, and leaving the superview breaks it. The view must be owned by a
 * shared_ptr, since scheduleStep takes a weak pointer to it.
 */
#include "src/player/PlayerLoadingView.h"

#include "kit/runtime/RunLoop.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"

namespace qelu {

using namespace kit::ui;

namespace {
const Rect kScreen{0, 0, 1024, 768};
// Centred across the 1024 wide screen, like the caption below: 440.5 + 143 / 2 = 512 and 442.5 +
// 139 / 2 = 512.
const Rect kWaitingFrame{440.5, 245, 143, 144};
const Rect kCaptionFrame{442.5, 411, 139, 24};
const Color kBackdrop{0.3607, 0.3098, 0.2784, 1.0};
constexpr const char* kPictures[] = {"buffer_pic1", "buffer_pic2", "buffer_pic3"};
} // namespace

PlayerLoadingView::PlayerLoadingView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::clear());
    bgView_ = std::make_shared<ImageView>(Rect(0, 0, frame.width(), frame.height()));
    bgView_->setBackgroundColor(kBackdrop);
    for (const char* name : kPictures)
        images_.push_back(Image::named(name));
    waitingView_ = std::make_shared<ImageView>(kWaitingFrame);
    waitingView_->setImage(images_.front());
    waitingView_->setTag(0);
    labelView_ = std::make_shared<ImageView>(kCaptionFrame);
    labelView_->setImage(Image::named("buffer_text"));
    addSubview(bgView_);
    addSubview(waitingView_);
    addSubview(labelView_);
}

PlayerLoadingView::~PlayerLoadingView() {
    kit::RunLoop::main().cancelDelayedCalls(this);
}

std::shared_ptr<PlayerLoadingView> PlayerLoadingView::loadingView() {
    return std::make_shared<PlayerLoadingView>(kScreen);
}

void PlayerLoadingView::didMoveToSuperview() {
    if (superviewPtr()) {
        scheduleStep();
    } else {
        // Leaving the tree by any road ends the chain, so a view dropped without remove()
        // keeps no timer running.
        kit::RunLoop::main().cancelDelayedCalls(this, kStepName);
    }
}

void PlayerLoadingView::scheduleStep() {
    // Only one chain per view, even if a caller adds it twice.
    auto& loop = kit::RunLoop::main();
    loop.cancelDelayedCalls(this, kStepName);
    // Weak, so a pending step does not keep a dropped view alive.
    std::weak_ptr<PlayerLoadingView> weak = std::static_pointer_cast<PlayerLoadingView>(sharedFromThis());
    loop.performAfterDelay(weak, kStepName, kStepInterval, [weak] {
        if (auto self = weak.lock()) self->changeImage();
    });
}

void PlayerLoadingView::changeImage() {
    // Tag 0 shows the first picture from the constructor; the steps then give 1, 2 and 3, and 3 %
    // 3 = 0 brings the first one back.
    const int counter = waitingView_->tag() + 1;
    waitingView_->setTag(counter);
    waitingView_->setImage(images_[static_cast<std::size_t>(counter % 3)]);
    scheduleStep();
}

void PlayerLoadingView::remove() {
    kit::RunLoop::main().cancelDelayedCalls(this, kStepName);
    removeFromSuperview();
}

bool PlayerLoadingView::isAnimating() const {
    return kit::RunLoop::main().hasDelayedCall(this, kStepName);
}

} // namespace qelu
