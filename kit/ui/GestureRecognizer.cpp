/*
 * Turns the touches handed to a recogniser into state changes and runs its actions on them. The
 * base class records where the touch started and where it is, in window coordinates; each subclass
 * calls that first or shortly after its own bookkeeping, then decides from distance, time or tap
 * count whether to move on. Moves that matter to the outside go through setState, which asks for
 * permission at a start, tells the touch session, and runs the actions last. The long press also
 * depends on a main run loop timer, which has to be stopped on every way out of the waiting state.
 */
#include "kit/ui/GestureRecognizer.h"

#include "kit/runtime/RunLoop.h"
#include "kit/ui/TouchSession.h"
#include "kit/ui/View.h"

#include <algorithm>
#include <cmath>

namespace kit::ui {

namespace {
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
// Tells a weak pointer that was never set from one whose object has died: lock() gives null for
// both, but only the first is equivalent in owner order to an empty one.
bool isEmptyWeak(const std::weak_ptr<const void>& w) {
    const std::weak_ptr<const void> none;
    return !w.owner_before(none) && !none.owner_before(w);
}
} // namespace

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(std::weak_ptr<const void> owner, std::string name, Action action) {
    const void* id = owner.lock().get();
    // An owner that has already died still counts as one, so its action is skipped rather than run
    // as ownerless.
    const bool hasOwner = !isEmptyWeak(owner);
    if (hasOwner) {
        // Duplicates are matched by owner address and name. Unnamed targets are not compared, so
        // adding one twice keeps both.
        for (auto& t : targets_)
            if (t.hasOwner && t.ownerId == id && t.name == name && !name.empty()) return;
    }
    targets_.push_back({std::move(owner), hasOwner, id, std::move(name), std::move(action)});
}

void GestureRecognizer::addAction(Action action) { targets_.push_back({{}, false, nullptr, {}, std::move(action)}); }

void GestureRecognizer::removeTarget(const void* owner) {
    if (!owner) {
        targets_.clear();
        return;
    }
    // Ownerless actions carry a null id and do not match here; the nullptr call above is what
    // removes them.
    std::erase_if(targets_, [&](const Target& t) { return t.ownerId == owner; });
}

void GestureRecognizer::setEnabled(bool on) {
    enabled_ = on;
    // A gesture under way ends with Cancelled, so its actions get a last call. They already see
    // isEnabled() as false.
    if (!on && (state_ == GestureState::Began || state_ == GestureState::Changed)) setState(GestureState::Cancelled);
}

Point GestureRecognizer::locationInView(const View* view) const {
    return view ? view->convertPointFrom(last_, nullptr) : last_;
}

void GestureRecognizer::fireActions() {
    // Off its view (or its view gone) a recogniser acts no more: a touch that was already
    // under way may still hand it the rest of its moves.
    if (!view_) return;
    // An action may drop the last outside reference to this recogniser. shared_from_this also
    // means that it must be held by a shared_ptr.
    auto keep = shared_from_this();
    const auto targets = targets_; // actions may add or remove targets, or the recogniser itself
    for (const auto& t : targets) {
        if (t.hasOwner) {
            // The lock holds the owner alive while its action runs.
            auto owner = t.owner.lock();
            if (!owner) continue;
            t.action(*this);
        } else {
            t.action(*this);
        }
    }
}

void GestureRecognizer::setState(GestureState s) {
    // Repeating a state does nothing, except Changed, which reports each further move.
    if (s == state_ && s != GestureState::Changed) return;
    // Ended straight from Possible is the start of a one-shot gesture such as a tap or a swipe.
    const bool starting = s == GestureState::Began || (s == GestureState::Ended && state_ == GestureState::Possible);
    auto session = session_.lock();
    if (starting) {
        bool ok = true;
        // With a session the question goes to it; the delegate is asked directly when there is
        // none. A refusal ends in Failed and runs no action.
        if (session) ok = session->mayBegin(*this);
        else if (auto d = delegate()) ok = d->gestureRecognizerShouldBegin(*this);
        if (!ok) {
            state_ = GestureState::Failed;
            return;
        }
    }
    state_ = s;
    // state_ is already the new one when the session hears of the start, and the actions come
    // after both.
    if (starting && session) session->didBegin(*this);
    if (s == GestureState::Began || s == GestureState::Changed || s == GestureState::Ended ||
        s == GestureState::Cancelled)
        fireActions();
}

void GestureRecognizer::touchesBegan(const Touch& t) {
    tracking_ = true;
    // start_ stays put for the rest of the touch, while last_ follows it.
    start_ = last_ = t.windowLocation();
    startTime_ = t.timestamp();
}
void GestureRecognizer::touchesMoved(const Touch& t) { last_ = t.windowLocation(); }
void GestureRecognizer::touchesEnded(const Touch& t) {
    last_ = t.windowLocation();
    tracking_ = false;
}
void GestureRecognizer::touchesCancelled(const Touch&) {
    tracking_ = false;
    // A gesture under way tells its actions; one still waiting fails silently, and a finished one
    // keeps its state.
    if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
    else if (state_ == GestureState::Possible) state_ = GestureState::Failed;
}
void GestureRecognizer::reset() {
    // Written directly, so going back to Possible runs no action. Targets and settings stay.
    state_ = GestureState::Possible;
    tracking_ = false;
}
void GestureRecognizer::detachedFromView() {
    // Also written directly: leaving the view cancels the gesture without running actions.
    if (state_ == GestureState::Began || state_ == GestureState::Changed) state_ = GestureState::Cancelled;
    if (auto s = session_.lock()) std::erase_if(s->recognizers, [&](auto& r) { return r.get() == this; });
    session_.reset();
}

// --- tap ---

void TapGestureRecognizer::touchesBegan(const Touch& t) { GestureRecognizer::touchesBegan(t); }

void TapGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    // Measured straight from the start, not along the path. Exactly 10 points away is still a tap.
    if (state() == GestureState::Possible && distance(t.windowLocation(), startLocation()) > 10)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    if (state() != GestureState::Possible) return;
    // With two taps required, a lift with tapCount 1 leaves the state Possible, and a lift with
    // tapCount 2 ends it.
    if (t.tapCount() >= numberOfTapsRequired) setState(GestureState::Ended);
    else if (numberOfTapsRequired <= 1) setState(GestureState::Failed);
}

// --- long press ---

LongPressGestureRecognizer::~LongPressGestureRecognizer() {
    // Without this the timer would stay scheduled after its recogniser is gone.
    if (auto t = std::static_pointer_cast<Timer>(timer_)) t->invalidate();
}

void LongPressGestureRecognizer::touchesBegan(const Touch& t) {
    GestureRecognizer::touchesBegan(t);
    // No wait asked for: the press begins on touch down, without a timer.
    if (minimumPressDuration <= 0) {
        setState(GestureState::Began);
        return;
    }
    // Captured weakly, so a pending timer does not keep the recogniser alive.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    auto timer = RunLoop::main().schedule(minimumPressDuration, false, std::weak_ptr<const void>(weak_from_this()),
                                          [weak] {
                                              auto self = weak.lock();
                                              // The press may have failed or been let go by the
                                              // time the timer fires.
                                              if (!self || self->state() != GestureState::Possible) return;
                                              if (self->numberOfTouches() == 0) return;
                                              // setState is protected, so this class can call it
                                              // only through its own type.
                                              static_cast<LongPressGestureRecognizer*>(self.get())
                                                  ->setState(GestureState::Began);
                                          });
    timer_ = timer;
}

void LongPressGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    if (state() == GestureState::Possible) {
        // Literal allowable movement: with 0, any movement at all fails the press.
        if (distance(t.windowLocation(), startLocation()) > allowableMovement) {
            // Stopped here so that it cannot fire for a press that has failed.
            if (auto tm = std::static_pointer_cast<Timer>(timer_)) tm->invalidate();
            setState(GestureState::Failed);
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        // Once begun, the press follows the finger any distance; allowableMovement no longer
        // applies.
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    if (auto tm = std::static_pointer_cast<Timer>(timer_)) tm->invalidate();
    if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
    else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const Touch& t) {
    // Stopped before the base class, which may run the Cancelled actions.
    if (auto tm = std::static_pointer_cast<Timer>(timer_)) tm->invalidate();
    GestureRecognizer::touchesCancelled(t);
}

void LongPressGestureRecognizer::reset() {
    if (auto tm = std::static_pointer_cast<Timer>(timer_)) tm->invalidate();
    timer_.reset();
    GestureRecognizer::reset();
}

// --- swipe ---

void SwipeGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    if (state() != GestureState::Possible) return;
    const double dx = t.windowLocation().x - startLocation().x, dy = t.windowLocation().y - startLocation().y;
    // Gives the progress along a direction and the distance strayed to the side. y grows
    // downwards, so up is -dy.
    auto along = [&](unsigned dir) {
        switch (dir) {
        case SwipeRight: return std::pair{dx, std::abs(dy)};
        case SwipeLeft: return std::pair{-dx, std::abs(dy)};
        case SwipeUp: return std::pair{-dy, std::abs(dx)};
        default: return std::pair{dy, std::abs(dx)};
        }
    };
    for (unsigned dir : {SwipeRight, SwipeLeft, SwipeUp, SwipeDown}) {
        // direction is a bit mask: SwipeRight | SwipeLeft accepts both.
        if (!(direction & dir)) continue;
        auto [a, perp] = along(dir);
        // The sideways part may be at most half the progress: 40 right and 15 down is a swipe to
        // the right, 40 right and 25 down is not yet one.
        if (a >= minimumDistance && perp <= a * 0.5) {
            setState(GestureState::Ended);
            return;
        }
    }
    // Gone far the wrong way: not a swipe of ours.
    if (std::hypot(dx, dy) > minimumDistance * 3) setState(GestureState::Failed);
}

void SwipeGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    if (state() == GestureState::Possible) setState(GestureState::Failed);
}

// --- pan ---

Point PanGestureRecognizer::translationInView(const View* view) const {
    const Point now = locationInView(view);
    // Both ends are converted before subtracting, so the result is in the view's own scale and
    // rotation.
    const Point from = view ? view->convertPointFrom(origin_, nullptr) : origin_;
    return {now.x - from.x, now.y - from.y};
}

void PanGestureRecognizer::setTranslation(Point t, const View* view) {
    const Point now = locationInView(view);
    // Moves the origin so that the translation reads t from now on. With the touch at x = 120,
    // setting 0 puts the origin at 120, and a move to 125 then reads 5.
    const Point from{now.x - t.x, now.y - t.y};
    origin_ = view ? view->convertPointTo(from, nullptr) : from;
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
    if (!view) return velocity_;
    // A velocity has no position. Converting it and the zero point and subtracting cancels the
    // view's offset and keeps its scale and rotation.
    const Point a = view->convertPointFrom({0, 0}, nullptr), b = view->convertPointFrom(velocity_, nullptr);
    return {b.x - a.x, b.y - a.y};
}

void PanGestureRecognizer::touchesBegan(const Touch& t) {
    GestureRecognizer::touchesBegan(t);
    origin_ = prevLoc_ = t.windowLocation();
    prevTime_ = t.timestamp();
    velocity_ = {};
}

void PanGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    const Point loc = t.windowLocation();
    const double dt = t.timestamp() - prevTime_;
    // 5 points in 0.01 s make 500 a second. Events with nearly the same time keep the old
    // velocity, as dividing by their gap would blow it up.
    if (dt > 1e-6) velocity_ = {(loc.x - prevLoc_.x) / dt, (loc.y - prevLoc_.y) / dt};
    prevLoc_ = loc;
    prevTime_ = t.timestamp();
    if (state() == GestureState::Possible) {
        const Point tr{loc.x - startLocation().x, loc.y - startLocation().y};
        // origin_ remains at the touch down, so the first translation an action reads includes
        // this distance, unless setTranslation changes it.
        if (std::hypot(tr.x, tr.y) < hysteresis) return;
        if (!shouldBeginForTranslation(tr)) {
            setState(GestureState::Failed);
            return;
        }
        setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const Touch& t) {
    const double dt = t.timestamp() - prevTime_;
    const Point loc = t.windowLocation();
    // A lift on the last known spot keeps the velocity of the last move, so a flick does not end
    // at zero.
    if (dt > 1e-6 && (loc.x != prevLoc_.x || loc.y != prevLoc_.y))
        velocity_ = {(loc.x - prevLoc_.x) / dt, (loc.y - prevLoc_.y) / dt};
    GestureRecognizer::touchesEnded(t);
    if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
    else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void PanGestureRecognizer::touchesCancelled(const Touch& t) { GestureRecognizer::touchesCancelled(t); }

} // namespace kit::ui
