/*
 * Turns finger drags and list pulls into showing or hiding the shared search toolbar, and leaves
 * the actual placing to the page's callback. The shown_ flag makes a repeated gesture in the same
 * direction do nothing.
 */
#include "src/browse/PageSearchToolbar.h"

#include "src/browse/SearchView.h"

#include "kit/services/Analytics.h"

#include <utility>

namespace qelu {

PageSearchToolbar::PageSearchToolbar(std::string analyticsLabel, std::function<void(bool shown)> placeViews,
                                     std::function<bool()> isRefused)
    : analyticsLabel_(std::move(analyticsLabel)), placeViews_(std::move(placeViews)),
      isRefused_(std::move(isRefused)) {}

void PageSearchToolbar::show() {
    if (isRefused_()) return;
    shown_ = true;
    add();
    kit::Analytics::shared().event("toolbarShow", analyticsLabel_);
}

void PageSearchToolbar::add() {
    SearchView::sharedInstance()->clearText();
    placeViews_(true);
}

void PageSearchToolbar::hide() {
    placeViews_(false);
    shown_ = false;
}

void PageSearchToolbar::remove() {
    SearchView::sharedInstance()->removeFromSuperview();
}

// With y growing downwards, a drag from 100 to 170 gives 70 and shows; exactly 67 either way does
// nothing.
void PageSearchToolbar::touchEnded(double y) {
    const double dy = y - touchBeginY_;
    if (dy > kPullDistance && !shown_)
        show();
    else if (dy < -kPullDistance && shown_)
        hide();
}

// Offsets are negative past the list's top: -80 shows a hidden toolbar, while -50 or any positive
// offset hides a shown one.
void PageSearchToolbar::pullEnded(double y) {
    if (y < -kPullDistance && !shown_)
        show();
    else if (y > -kPullDistance && shown_)
        hide();
}

} // namespace qelu
