/*
 * Swaps pages inside a content view that sits above a 49-point bar. setViewControllers makes each
 * page a child controller and shows the first; later changes go through setSelectedIndex, which
 * filters out bad or unchanged indexes before show moves the views and sends the appearance calls.
 */
#include "kit/ui/TabBarController.h"

namespace kit::ui {

TabBarController::TabBarController() = default;

void TabBarController::loadView() {
    auto v = std::make_shared<View>(Rect(0, 0, 1024, 768));
    content_ = std::make_shared<View>(Rect(0, 0, 1024, 768 - kBarHeight));
    bar_ = std::make_shared<View>(Rect(0, 768 - kBarHeight, 1024, kBarHeight));
    bar_->setBackgroundColor(Color::black());
    v->addSubview(content_);
    v->addSubview(bar_);
    setView(v);
}

// Calling view() first makes sure loadView has run, since content_ is null until then.
std::shared_ptr<View> TabBarController::contentView() {
    (void)view();
    return content_;
}

std::shared_ptr<View> TabBarController::tabBar() {
    (void)view();
    return bar_;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
    for (auto& c : controllers_) {
        if (c->isViewLoaded() && content_ && c->view()->superviewPtr() == content_.get()) c->view()->removeFromSuperview();
        c->removeFromParentViewController();
    }
    controllers_ = std::move(controllers);
    for (auto& c : controllers_) addChildViewController(c);
    // Cleared before show(0), or the old index would pick a page from the new list as the one to
    // take away.
    selected_ = -1;
    if (!controllers_.empty()) show(0);
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    if (selected_ < 0 || selected_ >= int(controllers_.size())) return nullptr;
    return controllers_[std::size_t(selected_)];
}

std::vector<std::shared_ptr<ViewController>> TabBarController::appearanceChildren() const {
    if (auto s = selectedViewController()) return {s};
    return {};
}

void TabBarController::setSelectedIndex(int index) {
    if (index < 0 || index >= int(controllers_.size()) || index == selected_) return;
    show(index);
}

void TabBarController::show(int index) {
    auto content = contentView();
    auto old = selectedViewController();
    auto next = controllers_[std::size_t(index)];
    auto v = next->view(); // loaded before it hears it will appear
    // Read once, so each begin call is matched by its end call. selected_ changes between the two,
    // so will- callbacks still see the old index and did- callbacks the new one.
    const bool shown = isAppeared();
    if (old && shown) old->beginAppearanceTransition(false, false);
    if (shown) next->beginAppearanceTransition(true, false);
    if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    selected_ = index;
    v->setFrame(content->bounds());
    content->addSubview(v);
    if (old && shown) old->endAppearanceTransition();
    if (shown) next->endAppearanceTransition();
}

} // namespace kit::ui
