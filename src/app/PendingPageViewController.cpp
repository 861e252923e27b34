#include "src/app/PendingPageViewController.h"

#include "src/browse/ViewGesture.h"

#include "kit/ui/Color.h"

namespace qelu {

using namespace kit::ui;

PendingPageViewController::PendingPageViewController(std::string pageName) : pageName_(std::move(pageName)) {}

void PendingPageViewController::loadView() {
    auto v = std::make_shared<View>(Rect(0, 0, 1024, 768));
    v->setBackgroundColor(Color::rgb255(244, 245, 247));
    setView(v);
}

void PendingPageViewController::viewDidLoad() {
    // Like every page, it turns horizontal swipes into page changes.
    addGestureFormSelf(*view());
}

} // namespace qelu
