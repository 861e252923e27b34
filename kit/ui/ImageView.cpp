/*
 * Shows one picture, or a timed sequence of them, in the view's bounds. Setters store state and
 * ask for a redraw. Which picture is current is worked out from the main run loop's clock at each
 * call of currentImage(), which drawing, sizing and dumping share. No frame index is kept, so
 * there is none to reset or advance.
 */
#include "kit/ui/ImageView.h"

#include "kit/runtime/RunLoop.h"
#include "kit/ui/Graphics.h"
#include "kit/ui/Label.h"

#include <cmath>

namespace kit::ui {

ImageView::ImageView() { setUserInteractionEnabled(false); }
ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }
ImageView::ImageView(std::shared_ptr<const Image> image) {
    setUserInteractionEnabled(false);
    // The size is read before the move below empties the pointer. A null picture leaves the frame
    // untouched.
    if (image) setFrame({{0, 0}, image->size()});
    image_ = std::move(image);
}

void ImageView::setImage(std::shared_ptr<const Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}
void ImageView::setHighlightedImage(std::shared_ptr<const Image> image) {
    highlightedImage_ = std::move(image);
    setNeedsDisplay();
}
void ImageView::setHighlighted(bool on) {
    highlighted_ = on;
    setNeedsDisplay();
}
void ImageView::setAnimationImages(std::vector<std::shared_ptr<const Image>> images) {
    frames_ = std::move(images);
    setNeedsDisplay();
}

void ImageView::startAnimating() {
    if (frames_.empty()) return;
    animating_ = true;
    // Starting again while running restarts the sequence at its first frame.
    animationStart_ = RunLoop::main().now();
    setNeedsDisplay();
}
void ImageView::stopAnimating() {
    animating_ = false;
    setNeedsDisplay();
}

bool ImageView::isAnimating() const {
    if (!animating_ || frames_.empty()) return false;
    if (animationRepeatCount <= 0) return true;
    // With no duration set, 15 frames last 0.5 s, so a repeat count of 3 ends at 1.5 s. The clock
    // alone ends it: animating_ stays true.
    const double d = animationDuration > 0 ? animationDuration : double(frames_.size()) / 30;
    return RunLoop::main().now() - animationStart_ < d * animationRepeatCount;
}

std::shared_ptr<const Image> ImageView::currentImage() const {
    if (isAnimating()) {
        const double d = animationDuration > 0 ? animationDuration : double(frames_.size()) / 30;
        // Four frames over 2 s, 2.5 s after the start: the remainder 0.5 gives t = 0.25, hence
        // frame 1. The min keeps a product rounded up to the frame count in range.
        const double t = std::fmod(RunLoop::main().now() - animationStart_, d) / d;
        const std::size_t i = std::min(frames_.size() - 1, std::size_t(t * double(frames_.size())));
        return frames_[i];
    }
    // A highlighted view without a highlighted picture falls back to the normal one.
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

void ImageView::draw(GraphicsContext& ctx, const Rect&) {
    auto img = currentImage();
    if (!img) return;
    ctx.drawImage(*img, rectForContentMode(contentMode(), img->size(), bounds()));
}

Size ImageView::sizeThatFits(Size) const {
    auto img = currentImage();
    return img ? img->size() : Size{};
}

void ImageView::dumpAttributes(std::string& out) const {
    auto img = currentImage();
    if (img && !img->name().empty()) out += " image=" + dumpQuote(img->name());
}

} // namespace kit::ui
