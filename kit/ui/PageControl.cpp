/*
 * Keeps a page count and a current page and shows them as a centred row of dots. A new count
 * rebuilds the ImageView subviews, while a page change only picks their pictures again through
 * updateDots. With no picture set, draw paints circles in the same slots. A tap goes through
 * endTracking, the one place here that sends the value-changed event; setting the page from code
 * sends none.
 */
#include "kit/ui/PageControl.h"

#include "kit/ui/Graphics.h"
#include "kit/ui/ImageView.h"

#include <algorithm>

namespace kit::ui {

PageControl::PageControl() = default;
PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int n) {
    pages_ = std::max(0, n);
    // Shrinking pulls the page back into range: page 4 of 5 becomes 2 when three pages remain.
    // With no pages it is 0.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    rebuild();
}

void PageControl::setCurrentPage(int page) {
    current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
    updateDots();
    setNeedsDisplay();
}

void PageControl::setDotImages(std::shared_ptr<const Image> normal, std::shared_ptr<const Image> current) {
    normalImage_ = std::move(normal);
    currentImage_ = std::move(current);
    updateDots();
}

void PageControl::rebuild() {
    // The superview holds the dots too, so clearing the list alone would leave the old ones on
    // screen.
    for (auto& d : dots_) d->removeFromSuperview();
    dots_.clear();
    for (int i = 0; i < pages_; ++i) {
        auto d = std::make_shared<ImageView>(Rect(0, 0, dotSize, dotSize));
        d->setContentMode(ContentMode::Center);
        dots_.push_back(d);
        addSubview(d);
    }
    layoutSubviews();
    updateDots();
}

void PageControl::updateDots() {
    for (int i = 0; i < int(dots_.size()); ++i)
        dots_[std::size_t(i)]->setImage(i == current_ ? currentImage_ : normalImage_);
    setNeedsDisplay();
}

void PageControl::layoutSubviews() {
    const Rect b = bounds();
    const double total = dotSize * double(dots_.size());
    // Five dots of 22 in a width of 200 take 110, so the first slot starts 45 from the left. Each
    // dot keeps its own size and is centred in its slot.
    double x = b.midX() - total / 2;
    for (auto& d : dots_) {
        const Rect f = d->frame();
        d->setFrame({x + (dotSize - f.width()) / 2, b.midY() - f.height() / 2, f.width(), f.height()});
        x += dotSize;
    }
}

void PageControl::endTracking(const Touch* touch) {
    if (!touch || pages_ <= 1) return;
    const Point p = touch->locationInView(this);
    if (!bounds().contains(p)) return;
    const int before = current_;
    if (p.x < bounds().midX()) setCurrentPage(current_ - 1);
    else setCurrentPage(current_ + 1);
    // On the first or last page the clamp can leave the page as it was, and then no event goes
    // out.
    if (current_ != before) sendActionsForControlEvents(ControlEventValueChanged, touch);
}

void PageControl::draw(GraphicsContext& ctx, const Rect&) {
    // One picture is enough to switch the drawn dots off.
    if (normalImage_ || currentImage_) return;
    if (hidesForSinglePage && pages_ <= 1) return;
    const Rect b = bounds();
    const double step = dotSize;
    double x = b.midX() - step * pages_ / 2;
    for (int i = 0; i < pages_; ++i) {
        const double d = 7;
        // A 7 wide circle in a slot of 22 sits 7.5 from the slot's edge.
        ctx.fillEllipse({x + (step - d) / 2, b.midY() - d / 2, d, d},
                        i == current_ ? currentPageIndicatorTintColor : pageIndicatorTintColor);
        x += step;
    }
}

void PageControl::dumpAttributes(std::string& out) const {
    out += " state=" + stateText() + ",page=" + std::to_string(current_) + "/" + std::to_string(pages_);
}

} // namespace kit::ui
