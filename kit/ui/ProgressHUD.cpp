/*
 * Shows a box with a spinner and two texts over a view, and fades it in and out. show and hide
 * flip showing_, which guards against repeated hides and against a fade-out finishing after the
 * HUD was shown again. Both ways of hiding end in done, which stops the spinner, may detach the
 * HUD and runs the completion once. The setters and draw call layoutSubviews, which takes the box
 * from boxRect and stacks the parts inside it.
 */
#include "kit/ui/ProgressHUD.h"

#include "kit/runtime/RunLoop.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Graphics.h"
#include "kit/ui/Label.h"

#include <algorithm>

namespace kit::ui {

ProgressHUD::ProgressHUD(const Rect& frame) : View(frame) {
    spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge);
    label_ = std::make_shared<Label>();
    details_ = std::make_shared<Label>();
    // The parts stay out of the view dump; dumpAttributes reports the label text for the HUD as a
    // whole.
    for (auto* l : {label_.get(), details_.get()}) {
        l->setTextColor(Color::whiteColor());
        l->setTextAlignment(TextAlignment::Center);
        l->setHiddenFromDump(true);
    }
    spinner_->setHiddenFromDump(true);
    addSubview(spinner_);
    addSubview(label_);
    addSubview(details_);
    // Invisible until show raises the alpha.
    setAlpha(0);
}

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(View& view, bool animated) {
    auto hud = std::make_shared<ProgressHUD>(view.bounds());
    view.addSubview(hud);
    hud->show(animated);
    return hud;
}

// Looks at direct subviews only and keeps their order, so the last entry is the HUD added on top.
std::vector<std::shared_ptr<ProgressHUD>> ProgressHUD::allHUDsForView(const View& view) {
    std::vector<std::shared_ptr<ProgressHUD>> out;
    for (auto& s : view.subviews())
        if (auto h = std::dynamic_pointer_cast<ProgressHUD>(s)) out.push_back(h);
    return out;
}

bool ProgressHUD::hideHUDForView(View& view, bool animated) {
    auto all = allHUDsForView(view);
    if (all.empty()) return false;
    all.back()->removeFromSuperViewOnHide = true;
    all.back()->hide(animated);
    return true;
}

int ProgressHUD::hideAllHUDsForView(View& view, bool animated) {
    // The list holds its own references, so HUDs that detach themselves while hiding do not
    // disturb the loop.
    auto all = allHUDsForView(view);
    for (auto& h : all) {
        h->removeFromSuperViewOnHide = true;
        h->hide(animated);
    }
    return int(all.size());
}

void ProgressHUD::setMode(ProgressHUDMode m) {
    mode_ = m;
    layoutSubviews();
}
void ProgressHUD::setLabelText(std::string t) {
    labelText_ = std::move(t);
    layoutSubviews();
}
void ProgressHUD::setDetailsLabelText(std::string t) {
    detailsText_ = std::move(t);
    layoutSubviews();
}

void ProgressHUD::show(bool animated) {
    // A delayed hide left over from an earlier showing would otherwise close the HUD that is being
    // shown now.
    RunLoop::main().cancelDelayedCalls(this, "hide");
    // Must come before layoutSubviews, which hides the spinner while showing_ is false.
    showing_ = true;
    // The superview may have changed size since the HUD was created or last shown.
    if (superviewPtr()) setFrame(superviewPtr()->bounds());
    layoutSubviews();
    if (mode_ == ProgressHUDMode::Indeterminate) spinner_->startAnimating();
    if (animated) ViewAnimation::animate(0.3, [this] { setAlpha(1); });
    else setAlpha(1);
}

void ProgressHUD::done() {
    // Leaving the superview can drop the last reference, and the completion is still needed after
    // that.
    auto keep = sharedFromThis();
    spinner_->stopAnimating();
    if (removeFromSuperViewOnHide) removeFromSuperview();
    if (completion) {
        // Moved out and cleared before the call, so it runs once and may itself install a new
        // completion.
        auto c = std::move(completion);
        completion = nullptr;
        c();
    }
}

void ProgressHUD::hide(bool animated) {
    RunLoop::main().cancelDelayedCalls(this, "hide");
    // A second hide stops here, so the completion does not run twice for one showing.
    if (!showing_) return;
    showing_ = false;
    if (animated && !ViewAnimation::completesInstantly()) {
        std::weak_ptr<View> weak = sharedFromThis();
        ViewAnimation::animate(0.3, [this] { setAlpha(0.02); }, [weak](bool) {
            // If show was called during the fade, showing_ is true again and the old fade must not
            // hide or detach the HUD. The weak pointer covers a HUD destroyed in the meantime.
            if (auto self = std::static_pointer_cast<ProgressHUD>(weak.lock()); self && !self->showing_) {
                self->setAlpha(0);
                self->done();
            }
        });
    } else {
        setAlpha(0);
        done();
    }
}

void ProgressHUD::hide(bool animated, double afterDelay) {
    std::weak_ptr<View> weak = sharedFromThis();
    // The name "hide" is what show and hide cancel by. Waiting does not keep the HUD alive; if it
    // is gone when the delay ends, nothing happens.
    RunLoop::main().performAfterDelay(std::weak_ptr<const void>(weak), "hide", afterDelay, [weak, animated] {
        if (auto self = std::static_pointer_cast<ProgressHUD>(weak.lock())) self->hide(animated);
    });
}

View* ProgressHUD::hitTest(Point p) {
    // No hit is reported for the HUD or its children, so the touch is left to the views behind.
    if (passThroughTouches) return nullptr;
    return View::hitTest(p);
}

Rect ProgressHUD::boxRect() const {
    const Rect b = bounds();
    // Two margins go inside the box and two outside. At width 320 and margin 20 the text gets 240
    // and its box 280, which leaves 20 free on each side.
    const double maxText = b.width() - 4 * margin;
    const Size ls = labelText_.empty() ? Size{} : sizeOfText(labelText_, labelFont);
    const Size ds = detailsText_.empty() ? Size{}
                                         : sizeOfText(detailsText_, detailsLabelFont, {maxText, 0}, LineBreakMode::WordWrap);
    const bool spin = mode_ == ProgressHUDMode::Indeterminate;
    const Size ss = spin ? spinner_->frame().size : Size{};
    double w = std::max({ss.width, std::min(ls.width, maxText), ds.width});
    // A gap of 4 separates the label from the spinner and another precedes the details; an empty
    // text adds neither height nor gap. minSize can only enlarge the box.
    double h = ss.height + ls.height + ds.height + (spin && ls.height > 0 ? 4 : 0) + (ds.height > 0 ? 4 : 0);
    w = std::max(w + 2 * margin, minSize.width);
    h = std::max(h + 2 * margin, minSize.height);
    return {(b.width() - w) / 2 + xOffset, (b.height() - h) / 2 + yOffset, w, h};
}

void ProgressHUD::layoutSubviews() {
    const Rect b = bounds();
    const double maxText = b.width() - 4 * margin;
    label_->setFont(labelFont);
    label_->setText(labelText_);
    details_->setFont(detailsLabelFont);
    details_->setText(detailsText_);
    // Zero lines goes with the word-wrapped measurement below, so long details can take several
    // lines.
    details_->setNumberOfLines(0);
    const Size ls = labelText_.empty() ? Size{} : sizeOfText(labelText_, labelFont);
    const Size ds = detailsText_.empty() ? Size{}
                                         : sizeOfText(detailsText_, detailsLabelFont, {maxText, 0}, LineBreakMode::WordWrap);
    const bool spin = mode_ == ProgressHUDMode::Indeterminate;
    const Size ss = spin ? spinner_->frame().size : Size{};
    box_ = boxRect();
    const double h = box_.height();
    // The content height must be summed exactly as in boxRect, or the stack sits off centre. When
    // minSize makes the box 100 high for 60 of content, the first part starts 20 down.
    double y = box_.y() + (h - (ss.height + ls.height + ds.height + (spin && ls.height > 0 ? 4 : 0) + (ds.height > 0 ? 4 : 0))) / 2;
    spinner_->setHidden(!spin || !showing_);
    if (spin) {
        spinner_->setFrame({box_.midX() - ss.width / 2, y, ss.width, ss.height});
        y += ss.height + (ls.height > 0 ? 4 : 0);
    }
    // The label is cut to maxText and not wrapped, unlike the details, whose measured size already
    // respects that width.
    label_->setFrame({box_.midX() - std::min(ls.width, maxText) / 2, y, std::min(ls.width, maxText), ls.height});
    y += ls.height + (ds.height > 0 ? 4 : 0);
    details_->setFrame({box_.midX() - ds.width / 2, y, ds.width, ds.height});
    markRenderDirty();
}

void ProgressHUD::draw(GraphicsContext& ctx, const Rect&) {
    // Laid out again so that box_ fits the current bounds, texts and margins before it is filled.
    layoutSubviews();
    // The dimming covers the whole bounds and has to lie under the box.
    if (dimBackground) ctx.fillRect(bounds(), Color::black().withAlpha(0.5));
    ctx.fillRoundedRect(box_, cornerRadius, Color::black().withAlpha(opacity));
}

void ProgressHUD::dumpAttributes(std::string& out) const {
    if (!labelText_.empty()) out += " text=" + dumpQuote(labelText_);
}

} // namespace kit::ui
