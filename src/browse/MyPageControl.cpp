/*
 * Draws page dots with two pictures, falling back to the base control while neither is set. The
 * setters store a picture and hand both to setDotImages, and updateDots gives each dot the picture
 * that fits the current page.
 */
#include "src/browse/MyPageControl.h"

#include "kit/ui/ImageView.h"

namespace qelu {

using namespace kit::ui;

namespace {
// The platform's dots stand 16 points apart.
constexpr double kDotPitch = 16;
constexpr double kFrameDot = 22;
} // namespace

MyPageControl::MyPageControl() {
    dotSize = kDotPitch;
}

MyPageControl::MyPageControl(const Rect& frame) : PageControl(frame) {
    dotSize = kDotPitch;
}

void MyPageControl::setImagePageStateNormal(std::shared_ptr<const Image> image) {
    normal_ = std::move(image);
    setDotImages(normal_, highlighted_);
}

void MyPageControl::setImagePageStateHighlighted(std::shared_ptr<const Image> image) {
    highlighted_ = std::move(image);
    setDotImages(normal_, highlighted_);
}

void MyPageControl::setIsFrame(bool on) {
    isFrame_ = on;
    updateDots();
}

void MyPageControl::updateDots() {
    // One picture is enough to leave the plain look; dots of the other kind then get a null
    // picture.
    if (!normal_ && !highlighted_) {
        PageControl::updateDots();
        return;
    }
    const auto& dots = dotViews();
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const auto& dot = dots[i];
        // Only the size changes and the origin stays, so running this again moves nothing.
        if (isFrame_) dot->setFrame({dot->frame().x(), dot->frame().y(), kFrameDot, kFrameDot});
        dot->setImage(int(i) == currentPage() ? highlighted_ : normal_);
    }
    setNeedsDisplay();
}

} // namespace qelu
