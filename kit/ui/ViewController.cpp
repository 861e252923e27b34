/*
 * Runs a screen's life cycle: makes the view on demand, steps an appearance state machine, keeps
 * parent and child links, and moves full-screen modals into and out of the window. Presenting and
 * dismissing both begin the appearance transitions of two screens, then close them in a finish
 * callback that runs when the slide ends, or at once without one. A modal is recorded on the
 * outermost parent, which owns it; the link back is weak.
 */
#include "kit/ui/ViewController.h"

#include "kit/base/Log.h"
#include "kit/ui/Animation.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Window.h"

#include <algorithm>

namespace kit::ui {

ViewController::ViewController(std::string nibName) : nibName_(std::move(nibName)) {}

// The view and the children are shared and may outlive the controller, so their raw back pointers
// are cleared. A view since handed to another controller keeps that link.
ViewController::~ViewController() {
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    for (auto& c : children_) c->parent_ = nullptr;
}

std::shared_ptr<View> ViewController::view() {
    // While loadView runs, loading_ makes a nested view() call return what is set so far, possibly
    // null, instead of loading again. viewDidLoad runs once the view is stored and the flag
    // cleared, so it can call view(). A view given through setView beforehand skips both hooks.
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        if (!view_) setView(std::make_shared<View>(Rect(0, 0, 1024, 768)));
        loading_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    view_ = std::move(view);
    if (view_) view_->controller_ = this;
}

void ViewController::loadView() {
    if (!nibName_.empty() && InterfaceBuilder::has(nibName_)) {
        // shared_from_this needs a shared_ptr to own the controller already, so a view with a
        // registered nib can't be loaded from a constructor.
        if (auto v = InterfaceBuilder::loadFirst(nibName_, shared_from_this())) {
            // A builder may have set the view itself through the owner.
            if (!view_) setView(v);
            return;
        }
    }
    if (!view_) setView(std::make_shared<View>(Rect(0, 0, 1024, 768)));
}

InterfaceOrientation ViewController::interfaceOrientation() const { return InterfaceOrientation::LandscapeRight; }

Responder* ViewController::nextResponder() const {
    if (view_ && view_->superviewPtr()) return view_->superviewPtr();
    if (parent_) return parent_;
    return nullptr;
}

// --- appearance ---

std::vector<std::shared_ptr<ViewController>> ViewController::appearanceChildren() const {
    std::vector<std::shared_ptr<ViewController>> out;
    for (auto& c : children_)
        if (c->isViewLoaded() && view_ && c->view_->isDescendantOf(view_.get())) out.push_back(c);
    return out;
}

// A repeat in the same direction is ignored, but a reversal may come halfway: an appearing call in
// state 3 goes straight to 1, without viewDidDisappear. pendingAppearing_ keeps the animated flag
// for the end call, not the direction.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        if (appearState_ == 1 || appearState_ == 2) return;
        appearState_ = 1;
        pendingAppearing_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearState_ == 0 || appearState_ == 3) return;
        appearState_ = 3;
        pendingAppearing_ = animated;
        viewWillDisappear(animated);
    }
    for (auto& c : appearanceChildren()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    const bool animated = pendingAppearing_;
    if (appearState_ == 1) {
        appearState_ = 2;
        viewDidAppear(animated);
    } else if (appearState_ == 3) {
        appearState_ = 0;
        viewDidDisappear(animated);
    } else {
        return;
    }
    for (auto& c : appearanceChildren()) c->endAppearanceTransition();
    // Children that left the hierarchy during the transition still need their end call.
    for (auto& c : children_)
        if (c->appearState_ == 1 || c->appearState_ == 3) c->endAppearanceTransition();
}

// --- children ---

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this) return;
    if (child->parent_ == this) return;
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    child->parent_ = this;
    children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
    if (!parent_) return;
    auto* p = parent_;
    // The parent's list may hold the last reference, so this one keeps the controller alive
    // through the erase and the hook.
    auto keep = sharedFromThis();
    parent_ = nullptr;
    std::erase_if(p->children_, [&](auto& c) { return c.get() == this; });
    didMoveToParentViewController(nullptr);
}

// --- modal presentation ---

namespace {
ViewController* rootOf(ViewController* vc) {
    while (vc->parentViewController()) vc = vc->parentViewController();
    return vc;
}
Window* windowFor(const std::shared_ptr<View>& v) {
    if (v)
        if (auto* w = v->window()) return w;
    return keyWindow().get();
}
} // namespace

bool ViewController::canPresentNow() const {
    // presented_ is set as a presentation starts and reset only when a dismissal finishes, so this
    // one test covers both slides.
    return !rootOf(const_cast<ViewController*>(this))->presented_;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc) return;
    ViewController* presenter = rootOf(this);
    if (!canPresentNow()) {
        kit::logWarning("ui", "present: " + presenter->className() + " is already presenting " +
                                  presenter->presented_->className());
        return;
    }
    auto self = presenter->sharedFromThis();
    auto presenterView = presenter->view();
    Window* window = windowFor(presenterView);
    // The links are set before vc->view() can load the view, so its viewDidLoad already sees the
    // presenter.
    presenter->presented_ = vc;
    vc->presenting_ = self;
    vc->beingPresented_ = true;
    auto newView = vc->view();
    const Rect full = window ? window->bounds() : Rect(0, 0, 1024, 768);
    newView->setFrame(full);

    presenter->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
    if (window) {
        // Directly above the presenter's view, the modal covers it while views higher in the
        // window stay on top.
        if (presenterView->superviewPtr() == window) window->insertSubviewAbove(newView, presenterView.get());
        else window->insertSubview(newView, 0);
    }
    std::weak_ptr<ViewController> weakPresenter = self, weakVc = vc;
    auto finish = [weakPresenter, weakVc, completion = std::move(completion)](bool) {
        auto p = weakPresenter.lock();
        auto v = weakVc.lock();
        if (v) v->beingPresented_ = false;
        // A dismissal that began before this presentation finished owns the outcome: the
        // presenter's view stays in the window and the dismissal ends both transitions,
        // however the two animations' ends fall.
        if (p && v && p->presented_ == v && !v->beingDismissed_) {
            // The presenting screen leaves the window, so the modal is its first subview.
            if (p->view_ && p->view_->window() && v->view_ && v->view_->window()) p->view_->removeFromSuperview();
            p->endAppearanceTransition();
            v->endAppearanceTransition();
        }
        if (completion) completion();
    };
    // The modal starts one height lower: in a 1024 x 768 window it slides from y = 768 to 0.
    if (animated && window && !ViewAnimation::completesInstantly()) {
        newView->setFrame(full.offsetBy(0, full.height()));
        ViewAnimation::animate(
            kPresentationDuration, [&] { newView->setFrame(full); }, finish);
    } else {
        finish(true);
    }
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    ViewController* target = nullptr;
    // Finds the controller whose presented_ is to go. If A presents B and B presents C, a call on
    // B or C picks B and removes C, while a call on A removes both. A child inside a modal has no
    // links of its own and goes through its root.
    if (presented_) target = this;
    else if (auto p = presenting_.lock()) target = p.get();
    else if (auto* r = rootOf(this); r != this && r->presented_) target = r;
    else if (auto pr = rootOf(this)->presenting_.lock()) target = pr.get();
    if (!target || !target->presented_) {
        if (completion) completion();
        return;
    }
    auto P = target->sharedFromThis();
    auto top = P->presented_;
    while (top->presented_) top = top->presented_;
    auto topView = top->view_;
    Window* window = windowFor(topView);
    // The presenter's view goes back under the modal before the slide, so it shows as the modal
    // moves away. It is still there if the presentation hasn't finished.
    if (window && P->view_ && P->view_->window() != window) {
        if (topView && topView->superviewPtr() == window) window->insertSubviewBelow(P->view_, topView.get());
        else window->insertSubview(P->view_, 0);
    }
    // Set before the slide so that a presentation still finishing leaves the views and the end
    // calls to this dismissal.
    top->beingDismissed_ = true;
    top->beginAppearanceTransition(false, animated);
    P->beginAppearanceTransition(true, animated);
    std::weak_ptr<ViewController> weakP = P;
    auto chainTop = top;
    auto finish = [weakP, chainTop, completion = std::move(completion)](bool) {
        auto p = weakP.lock();
        if (!p) {
            if (completion) completion();
            return;
        }
        auto cur = p->presented_;
        while (cur) {
            if (cur->view_) cur->view_->removeFromSuperview();
            // Copied before the links are cut, since presented_ may hold the last reference to the
            // next controller.
            auto next = cur->presented_;
            cur->presenting_.reset();
            if (cur != chainTop) cur->presented_.reset();
            cur = next;
        }
        // Cleared before the end hooks and the completion, so that they can present again from
        // here.
        p->presented_.reset();
        chainTop->endAppearanceTransition();
        chainTop->beingDismissed_ = false;
        p->endAppearanceTransition();
        if (completion) completion();
    };
    if (animated && window && topView && !ViewAnimation::completesInstantly()) {
        const Rect f = topView->frame();
        ViewAnimation::animate(
            kPresentationDuration, [&] { topView->setFrame(f.offsetBy(0, f.height())); }, finish);
    } else {
        finish(true);
    }
}

} // namespace kit::ui
