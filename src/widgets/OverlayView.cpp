/*
 * Covers the key window's first subview with a tagged control that carries a popup and goes away
 * on touch-down. The showWith variants only prepare a new overlay differently; show then frames
 * it, adds the popup and attaches it. No pointer to the shown overlay is kept: dismissal finds it
 * again by its tag.
 */
#include "src/widgets/OverlayView.h"

#include "kit/ui/Window.h"

namespace qelu {

using namespace kit::ui;

OverlayView::OverlayView() = default;

std::shared_ptr<OverlayView> OverlayView::overlayView() {
    auto overlay = std::make_shared<OverlayView>();
    overlay->setTag(kTag);
    overlay->setBackgroundColor(Color::clear());
    return overlay;
}

std::shared_ptr<View> OverlayView::host() {
    auto window = keyWindow();
    if (!window || window->subviews().empty()) return nullptr;
    return window->subviews().front();
}

std::shared_ptr<OverlayView> OverlayView::showWith(std::shared_ptr<View> popup) {
    return show(overlayView(), std::move(popup));
}

std::shared_ptr<OverlayView> OverlayView::showWith(std::shared_ptr<View> popup,
                                                   const Color& backgroundColor) {
    auto overlay = overlayView();
    overlay->setBackgroundColor(backgroundColor);
    return show(std::move(overlay), std::move(popup));
}

std::shared_ptr<OverlayView> OverlayView::showWith(std::shared_ptr<View> popup,
                                                   std::shared_ptr<View> backgroundView) {
    auto overlay = overlayView();
    if (backgroundView) {
        // Otherwise the background would catch the taps meant for the overlay, and touching it
        // would not dismiss the popup. It is added before show adds the popup, which puts it
        // underneath.
        backgroundView->setUserInteractionEnabled(false);
        overlay->addSubview(std::move(backgroundView));
    }
    return show(std::move(overlay), std::move(popup));
}

std::shared_ptr<OverlayView> OverlayView::show(std::shared_ptr<OverlayView> overlay,
                                               std::shared_ptr<View> popup) {
    auto hostView = host();
    // Without a host there is nothing to cover: the overlay stays out of any tree.
    overlay->setFrame(hostView ? hostView->bounds() : Rect{});
    // Weak because the host's tree owns the overlay, which owns this handler.
    std::weak_ptr<View> weakHost = hostView;
    overlay->addAction(ControlEventTouchDown, [weakHost](Control&, const Touch*) {
        if (auto h = weakHost.lock()) dismissOverlayView(*h);
    });
    if (popup) overlay->addSubview(std::move(popup));
    if (hostView) hostView->addSubview(overlay);
    return overlay;
}

// The host is looked up anew, so if the key window's first subview has changed since showing, the
// search runs in the new one.
void OverlayView::dismiss() {
    if (auto hostView = host()) dismissOverlayView(*hostView);
}

void dismissOverlayView(View& view) {
    if (auto overlay = view.viewWithTag(OverlayView::kTag)) overlay->removeFromSuperview();
}

} // namespace qelu
