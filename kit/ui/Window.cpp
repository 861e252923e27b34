/*
 * Turns one-finger input into events for views and gesture recognisers, and looks after the key
 * window and the root controller. touchDown hit-tests and builds a TouchSession from the hit view
 * and the recognisers between it and the window; touchMove, touchUp and touchCancel feed that
 * session until finishSession marks it ended. Recognisers hear of an event before the view does,
 * and one that begins can take the touch from the view and fail its rivals. Their final state is
 * cleared on a later turn of the run loop.
 */
#include "kit/ui/Window.h"

#include "kit/runtime/Application.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/TouchSession.h"
#include "kit/ui/ViewController.h"

#include <algorithm>
#include <cmath>

namespace kit::ui {

// --- touch sessions ---

bool TouchSession::mayBegin(GestureRecognizer& r) {
    // The first refusal decides: the recogniser's delegate, then its view, then the views under
    // it, then the other recognisers of the session.
    if (auto d = r.delegate(); d && !d->gestureRecognizerShouldBegin(r)) return false;
    if (r.view() && !r.view()->gestureRecognizerShouldBegin(r)) return false;
    // A control between the hit point and the recogniser's view may keep the touch.
    for (View* v = hitView.get(); v && v != r.view(); v = v->superviewPtr())
        if (v->claimsTouchFrom(r)) return false;
    for (auto& other : recognizers) {
        if (other.get() == &r) continue;
        const auto s = other->state();
        // Ended counts as well, so a recogniser that has finished still blocks others for the rest
        // of the touch. A yes from either delegate is enough to let both run.
        if (s == GestureState::Began || s == GestureState::Changed || s == GestureState::Ended) {
            auto d1 = r.delegate();
            auto d2 = other->delegate();
            const bool together = (d1 && d1->gestureRecognizerShouldRecognizeSimultaneously(r, *other)) ||
                                  (d2 && d2->gestureRecognizerShouldRecognizeSimultaneously(*other, r));
            if (!together) return false;
        }
    }
    return true;
}

void TouchSession::cancelViewTouch() {
    if (viewCancelled) return;
    viewCancelled = true;
    // A recogniser can begin during touchDown, before the view has heard of the touch. The view
    // then gets no cancel, and viewCancelled makes touchDown skip its touchesBegan.
    if (viewBegan && hitView && touch) {
        touch->phase_ = TouchPhase::Cancelled;
        hitView->touchesCancelled(*touch);
    }
}

void TouchSession::didBegin(GestureRecognizer& r) {
    if (r.cancelsTouchesInView) cancelViewTouch();
    // Iterates over a copy, because the delegates called in the loop could lead to changes in the
    // list.
    const auto others = recognizers;
    for (auto& other : others) {
        if (other.get() == &r || other->state() != GestureState::Possible) continue;
        auto d1 = r.delegate();
        auto d2 = other->delegate();
        const bool together = (d1 && d1->gestureRecognizerShouldRecognizeSimultaneously(r, *other)) ||
                              (d2 && d2->gestureRecognizerShouldRecognizeSimultaneously(*other, r));
        // A failed recogniser gets no more moves or ends, since those loops pass events only to
        // the Possible, Began and Changed states.
        if (!together) other->state_ = GestureState::Failed;
    }
}

// --- window ---

Window::Window(const Rect& frame) : View(frame) { setBackgroundColor(Color::black()); }

Window::~Window() = default;

void Window::makeKeyWindow() {
    // keyWindow() reads the slot back as a View, so it has to be stored as one; keep both ends the
    // same.
    kit::Application::shared().setKeyWindowSlot(std::static_pointer_cast<View>(shared_from_this()));
    markRenderDirty();
}

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
    // Covers a controller installed before the window became key, which got no appearance calls
    // then. isAppeared() prevents a second round.
    if (root_ && !root_->isAppeared()) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
}

bool Window::isKeyWindow() const { return keyWindow().get() == this; }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (root_ == controller) return;
    // Asking isViewLoaded() first avoids touching view() on a controller that never had one
    // loaded.
    if (root_ && root_->isViewLoaded()) {
        if (root_->isAppeared()) {
            // The transition begins before the view leaves the tree and ends after it has left;
            // the installation below brackets insertSubview the same way.
            root_->beginAppearanceTransition(false, false);
            root_->view()->removeFromSuperview();
            root_->endAppearanceTransition();
        } else {
            root_->view()->removeFromSuperview();
        }
    }
    root_ = std::move(controller);
    if (!root_) return;
    auto v = root_->view();
    v->setFrame(bounds());
    // In a window that is not key the appearance calls are left to makeKeyAndVisible.
    const bool visible = isKeyWindow();
    if (visible) root_->beginAppearanceTransition(true, false);
    insertSubview(v, 0);
    if (visible) root_->endAppearanceTransition();
}

std::shared_ptr<ViewController> Window::topViewController() const {
    auto top = root_;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

// session_ stays set after a touch is over, so its ended flag has to be tested too.
bool Window::isTouchActive() const { return session_ && !session_->ended; }

void Window::touchDown(Point p) {
    if (isTouchActive()) touchCancel();
    // Hit testing needs current frames, so pending layout runs first.
    layoutIfNeeded();
    auto s = std::make_shared<TouchSession>();
    session_ = s;
    auto touch = std::make_shared<Touch>();
    const double now = RunLoop::main().now();
    touch->phase_ = TouchPhase::Began;
    touch->location_ = touch->previous_ = p;
    touch->timestamp_ = now;
    // The time counts from the last touchUp. After a lift at 10.0 s at (100,100), a touch at 10.3
    // s at (103,104) is 0.3 s and 5 units away, so the count goes up by one; otherwise it restarts
    // at 1.
    const bool repeat = now - lastTapTime_ <= 0.35 && std::hypot(p.x - lastTapPoint_.x, p.y - lastTapPoint_.y) <= 30;
    touch->tapCount_ = repeat ? lastTapCount_ + 1 : 1;
    touch->window_ = std::static_pointer_cast<Window>(shared_from_this());
    s->touch = touch;
    View* hit = hitTest(p);
    // A miss leaves a session with no view and no recognisers; it still runs until the finger
    // lifts.
    if (!hit) return;
    s->hitView = hit->sharedFromThis();
    touch->view_ = s->hitView;
    // Collects from the hit view outwards, so inner recognisers get each event before outer ones.
    for (View* v = hit; v; v = v->superviewPtr()) {
        for (auto& r : v->gestureRecognizers()) {
            if (!r->isEnabled()) continue;
            if (auto d = r->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*r, *touch)) continue;
            s->recognizers.push_back(r);
        }
    }
    for (auto& r : s->recognizers) {
        // A touch that ended on this same turn may have left a final state behind. The new
        // session_ also tells that touch's pending cleanup to leave the recogniser alone.
        r->reset();
        r->session_ = s;
    }
    const auto recs = s->recognizers;
    // The state is tested again here because a recogniser earlier in the list may have begun and
    // failed this one.
    for (auto& r : recs)
        if (r->state() == GestureState::Possible) r->touchesBegan(*touch);
    if (!s->viewCancelled) {
        s->viewBegan = true;
        s->hitView->touchesBegan(*touch);
    }
}

void Window::touchMove(Point p) {
    // The local pointer keeps this session alive even if a callback starts another touch.
    auto s = session_;
    if (!s || s->ended) return;
    auto& touch = *s->touch;
    touch.previous_ = touch.location_;
    touch.location_ = p;
    touch.phase_ = TouchPhase::Moved;
    touch.timestamp_ = RunLoop::main().now();
    const auto recs = s->recognizers;
    for (auto& r : recs) {
        const auto st = r->state();
        if (st == GestureState::Possible || st == GestureState::Began || st == GestureState::Changed)
            r->touchesMoved(touch);
    }
    // Tested after the recognisers have run, so the move that lets one take over the touch no
    // longer reaches the view.
    if (s->hitView && !s->viewCancelled) s->hitView->touchesMoved(touch);
}

void Window::touchUp(Point p) {
    auto s = session_;
    if (!s || s->ended) return;
    auto& touch = *s->touch;
    touch.previous_ = touch.location_;
    touch.location_ = p;
    touch.phase_ = TouchPhase::Ended;
    touch.timestamp_ = RunLoop::main().now();
    const auto recs = s->recognizers;
    for (auto& r : recs) {
        const auto st = r->state();
        if (st == GestureState::Possible || st == GestureState::Began || st == GestureState::Changed)
            r->touchesEnded(touch);
    }
    if (s->hitView && !s->viewCancelled) {
        touch.phase_ = TouchPhase::Ended;
        s->hitView->touchesEnded(touch);
    }
    // Recorded only here, so a cancelled touch never counts towards a repeated tap.
    lastTapTime_ = touch.timestamp_;
    lastTapPoint_ = p;
    lastTapCount_ = touch.tapCount_;
    finishSession();
}

void Window::touchCancel() {
    auto s = session_;
    if (!s || s->ended) return;
    auto& touch = *s->touch;
    touch.phase_ = TouchPhase::Cancelled;
    const auto recs = s->recognizers;
    for (auto& r : recs) r->touchesCancelled(touch);
    if (s->hitView && !s->viewCancelled && s->viewBegan) s->hitView->touchesCancelled(touch);
    s->viewCancelled = true;
    finishSession();
}

void Window::finishSession() {
    auto s = session_;
    if (!s) return;
    s->ended = true;
    // Recognisers keep their final state until the loop turns, so actions and tests can read it.
    std::vector<std::weak_ptr<GestureRecognizer>> recs;
    for (auto& r : s->recognizers) {
        // A recogniser still undecided when the touch is over can no longer succeed.
        if (r->state() == GestureState::Possible) r->state_ = GestureState::Failed;
        recs.push_back(r);
    }
    std::weak_ptr<TouchSession> weakSession = s;
    RunLoop::main().post([recs, weakSession] {
        for (auto& w : recs) {
            auto r = w.lock();
            if (!r) continue;
            auto cur = r->session_.lock();
            // A touchDown may have claimed the recogniser before this callback ran; resetting it
            // now would break the new touch.
            if (cur && cur != weakSession.lock()) continue; // already tracking a newer touch
            r->reset();
            r->session_.reset();
        }
    });
}

std::shared_ptr<Window> keyWindow() {
    auto slot = kit::Application::shared().keyWindowSlot();
    if (!slot) return nullptr;
    auto* view = static_cast<View*>(slot.get());
    // The slot may hold a view that is not a window; the result is then null. The pointer returned
    // shares ownership with the slot.
    auto* window = dynamic_cast<Window*>(view);
    if (!window) return nullptr;
    return std::static_pointer_cast<Window>(std::static_pointer_cast<View>(slot));
}

} // namespace kit::ui
