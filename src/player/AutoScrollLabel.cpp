/*
 * Runs a title marquee as a loop. A change of text, font, direction or speed ends in
 * readjustLabels, which sets both frames and then either centres the first copy or calls scroll.
 * scroll animates one pass, and passDidStop queues the next one on the main run loop after a
 * pause. The waiting restart carries the key kScrollAnimation, by which readjustLabels and scroll
 * withdraw it before they set the offset. A pass takes a weak pointer from sharedFromThis, so a
 * shared_ptr must already hold the label.
 */
#include "src/player/AutoScrollLabel.h"

#include "src/player/CombineLabel.h"

#include "kit/runtime/RunLoop.h"
#include "kit/ui/Animation.h"

namespace qelu {

using namespace kit::ui;

AutoScrollLabel::AutoScrollLabel() : AutoScrollLabel(Rect{}) {}

AutoScrollLabel::AutoScrollLabel(const Rect& frame) : ScrollView(frame) {
    setUp();
}

AutoScrollLabel::~AutoScrollLabel() {
    kit::RunLoop::main().cancelDelayedCalls(this);
}

void AutoScrollLabel::setUp() {
    for (auto& label : labels_) {
        label = std::make_shared<CombineLabel>();
        label->setTextColor(Color::whiteColor());
        label->setBackgroundColor(Color::clear());
        addSubview(label);
    }
    showsHorizontalScrollIndicator = false;
    showsVerticalScrollIndicator = false;
    // Touches fall through to the title bar beneath.
    setUserInteractionEnabled(false);
}

double AutoScrollLabel::leadingWidth() const {
    return labels_[0]->frame().width();
}

// Strictly wider, to match the test in readjustLabels: a line exactly as wide as the view stands
// still. The width is the one the last layout set, not a fresh measurement.
bool AutoScrollLabel::isScrolling() const {
    return leadingWidth() > bounds().width();
}

void AutoScrollLabel::setSongName(const std::string& name, const std::string& singer) {
    // Covers share a title: only the same title by the same singer keeps the line as it is.
    if (name == labels_[0]->text() && singer == labels_[0]->singer()) {
        if (isScrolling()) scroll();
        return;
    }
    // Both copies need the same line, since at the end of a leftward pass the second stands where
    // the first began.
    for (auto& label : labels_)
        label->setSongName(name, singer);
    readjustLabels();
}

void AutoScrollLabel::setText(const std::string& text) {
    if (text == labels_[0]->text()) {
        if (isScrolling()) scroll();
        return;
    }
    for (auto& label : labels_)
        label->setSongName(text, label->singer());
    readjustLabels();
}

std::string AutoScrollLabel::text() const {
    return labels_[0]->text();
}

Color AutoScrollLabel::textColor() const {
    return labels_[0]->textColor();
}

void AutoScrollLabel::setTextColor(const Color& color) {
    for (auto& label : labels_)
        label->setTextColor(color);
}

Font AutoScrollLabel::font() const {
    return labels_[0]->font();
}

void AutoScrollLabel::setFont(const Font& font) {
    for (auto& label : labels_)
        label->setFont(font);
    readjustLabels();
}

void AutoScrollLabel::setScrollDirection(int direction) {
    scrollDirection_ = direction;
    readjustLabels();
}

void AutoScrollLabel::setScrollSpeed(float speed) {
    // A speed that is not a number fails this comparison as well and takes the default.
    scrollSpeed_ = speed > 0 ? speed : kDefaultScrollSpeed;
    readjustLabels();
}

void AutoScrollLabel::readjustLabels() {
    const Size view = bounds().size;
    double offset = 0;
    for (auto& label : labels_) {
        const Size fit = label->sizeThatFits(view);
        label->setFrame({offset, view.height / 2 - fit.height / 2, fit.width, fit.height});
        offset += fit.width + kLabelGap;
    }
    const double leading = leadingWidth();
    // Leaves just enough room to bring the second copy to the left edge: for a 600-point line in a
    // 300-point view the content is 1000 wide, so the offset can reach 700, where that copy
    // begins.
    setContentSize({leading + view.width + kLabelGap, view.height});
    // A pass of the old line may be pending or running: it ends here.
    kit::RunLoop::main().cancelDelayedCalls(this, kScrollAnimation);
    setContentOffset({0, 0}, false);
    if (leading <= view.width) {
        labels_[1]->setHidden(true);
        const Rect f = labels_[0]->frame();
        labels_[0]->setFrame({view.width / 2 - f.width() / 2, f.y(), f.width(), f.height()});
    } else {
        labels_[1]->setHidden(false);
        scroll();
    }
}

void AutoScrollLabel::scroll() {
    auto& loop = kit::RunLoop::main();
    loop.cancelDelayedCalls(this, kScrollAnimation);
    const double leading = leadingWidth();
    const double far = leading + kLabelGap;
    const bool leftwards = scrollDirection_ == 1;
    // Set before the animation block opens, so the jump back is not animated. Offsets 0 and far
    // show the same picture, which hides it.
    setContentOffset({leftwards ? 0 : far, 0}, false);

    std::weak_ptr<AutoScrollLabel> weak = std::static_pointer_cast<AutoScrollLabel>(sharedFromThis());
    ViewAnimation::beginAnimations(kScrollAnimation);
    // The time follows from the line's width without the gap: at speed 30 a 600-point line takes
    // 20 seconds to move 700 points.
    ViewAnimation::setAnimationDuration(leading / static_cast<double>(scrollSpeed_));
    ViewAnimation::setAnimationCurve(AnimationCurve::Linear);
    ViewAnimation::setAnimationDidStop(weak, [weak](const std::string&, bool finished, const kit::Value&) {
        if (auto self = weak.lock()) self->passDidStop(finished);
    });
    setContentOffset({leftwards ? far : 0, 0}, false);
    ViewAnimation::commitAnimations();
}

void AutoScrollLabel::passDidStop(bool finished) {
    // An interrupted pass (a new line, a restart) leaves the next one to whoever interrupted.
    if (!finished || !isScrolling()) return;
    std::weak_ptr<AutoScrollLabel> weak = std::static_pointer_cast<AutoScrollLabel>(sharedFromThis());
    kit::RunLoop::main().performAfterDelay(weak, kScrollAnimation, pauseInterval_, [weak] {
        if (auto self = weak.lock()) self->scroll();
    });
}

} // namespace qelu
