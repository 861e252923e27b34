/*
 * Shows a centred box with a title, a message and buttons over a dimmed view, and reports which
 * button was chosen. show fits the view to the key window, builds the box and enters the alert in
 * a shared registry. A button tap goes through dismissWithClickedButtonIndex, which tells the
 * callback and the delegate, then takes the alert off the window and out of the registry.
 */
#include "kit/ui/AlertView.h"

#include "kit/base/Shared.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Window.h"

#include <algorithm>

namespace kit::ui {

namespace {
// Holds strong references, so a shown alert stays alive even when its caller keeps no pointer to
// it.
struct AlertRegistry {
    std::vector<std::shared_ptr<AlertView>> shown;
};
constexpr double kBoxWidth = 270;
} // namespace

AlertView::AlertView(std::string title, std::string message, std::string cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : View(Rect(0, 0, 1024, 768)), title_(std::move(title)), message_(std::move(message)) {
    // Without a cancel title cancelIndex_ stays -1 and the other buttons start at index 0.
    if (!cancelButtonTitle.empty()) {
        cancelIndex_ = 0;
        buttons_.push_back(std::move(cancelButtonTitle));
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
    setBackgroundColor(Color::black().withAlpha(0.4));
}

std::string AlertView::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < int(buttons_.size()) ? buttons_[std::size_t(i)] : std::string();
}

void AlertView::build() {
    for (auto s : subviews()) s->removeFromSuperview();
    const Font titleFont = Font::boldSystemFont(17), messageFont = Font::systemFont(14);
    const Size ts = sizeOfText(title_, titleFont, {kBoxWidth - 32, 0}, LineBreakMode::WordWrap);
    const Size ms = sizeOfText(message_, messageFont, {kBoxWidth - 32, 0}, LineBreakMode::WordWrap);
    // Two buttons share one 44-point row; any other number is stacked, so three buttons take 132.
    const double buttonsHeight = buttons_.empty() ? 0 : (buttons_.size() == 2 ? 44 : 44.0 * double(buttons_.size()));
    const double h = 20 + ts.height + (message_.empty() ? 0 : 6 + ms.height) + 20 + buttonsHeight;
    auto box = std::make_shared<View>(Rect((bounds().width() - kBoxWidth) / 2, (bounds().height() - h) / 2, kBoxWidth, h));
    box->setBackgroundColor(Color::white(0.97));
    box->layer().setCornerRadius(7);
    box->setClipsToBounds(true);
    addSubview(box);
    auto title = std::make_shared<Label>(Rect(16, 20, kBoxWidth - 32, ts.height));
    title->setFont(titleFont);
    title->setText(title_);
    title->setNumberOfLines(0);
    title->setTextAlignment(TextAlignment::Center);
    box->addSubview(title);
    if (!message_.empty()) {
        auto msg = std::make_shared<Label>(Rect(16, 26 + ts.height, kBoxWidth - 32, ms.height));
        msg->setFont(messageFont);
        msg->setText(message_);
        msg->setNumberOfLines(0);
        msg->setTextAlignment(TextAlignment::Center);
        box->addSubview(msg);
    }
    const double top = h - buttonsHeight;
    // The buttons live inside this alert, so capturing it strongly would make a cycle that never
    // frees it.
    std::weak_ptr<View> weak = sharedFromThis();
    for (int i = 0; i < int(buttons_.size()); ++i) {
        Rect f = buttons_.size() == 2 ? Rect(i * kBoxWidth / 2, top, kBoxWidth / 2, 44)
                                      : Rect(0, top + 44.0 * i, kBoxWidth, 44);
        auto b = std::make_shared<Button>(f);
        b->setTitle(buttons_[std::size_t(i)]);
        b->setTitleColor(Color(0, 0.478, 1, 1));
        b->setTitleFont(i == cancelIndex_ ? Font::boldSystemFont(17) : Font::systemFont(17));
        b->setTag(i);
        b->addAction(ControlEventTouchUpInside, [weak, i](Control&, const Touch*) {
            if (auto self = std::static_pointer_cast<AlertView>(weak.lock())) self->dismissWithClickedButtonIndex(i, true);
        });
        box->addSubview(b);
    }
}

void AlertView::show() {
    auto w = keyWindow();
    if (!w || visible_) return;
    // build centres the box by bounds(), so the frame has to be set first.
    setFrame(w->bounds());
    build();
    visible_ = true;
    w->addSubview(sharedFromThis());
    kit::shared<AlertRegistry>()->shown.push_back(std::static_pointer_cast<AlertView>(sharedFromThis()));
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    // The registry may hold the last other reference; this one keeps the members usable after the
    // erase below.
    auto keep = std::static_pointer_cast<AlertView>(sharedFromThis());
    // Click handlers run while the alert is still on the window and in visibleAlerts().
    if (onClick) onClick(*this, index);
    if (auto d = delegate_.lock()) d->alertViewClickedButtonAtIndex(*this, index);
    visible_ = false;
    removeFromSuperview();
    auto reg = kit::shared<AlertRegistry>();
    std::erase(reg->shown, keep);
    // Locked afresh, since a click handler may have released the delegate.
    if (auto d = delegate_.lock()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return kit::shared<AlertRegistry>()->shown; }

} // namespace kit::ui
