/*
 * Turns drags, flings and animated moves into changes of the bounds origin, which is the content
 * offset. A drag reaches panned() through the view's own recogniser; on release a target is
 * computed and startMotion() runs a timer whose step() eases the offset towards it. All of these
 * go through applyOffset(), so the subclass hook and the delegate hear of a change in the same
 * order. mover_ holds the running motion, and a new drag or setContentOffset() stops it first.
 */
#include "kit/ui/ScrollView.h"

#include "kit/runtime/RunLoop.h"
#include "kit/ui/Layer.h"

#include <algorithm>
#include <cmath>

namespace kit::ui {

// The scroll view's own pan: it starts after some movement, and only along an axis the view
// can scroll, so other recognisers get the drags it cannot use.
class ScrollPanRecognizer : public PanGestureRecognizer {
public:
    explicit ScrollPanRecognizer(ScrollView* owner) : owner_(owner) {}
    [[nodiscard]] std::string className() const override { return "ScrollViewPanGestureRecognizer"; }
    void touchesBegan(const Touch& t) override {
        PanGestureRecognizer::touchesBegan(t);
        if (owner_) {
            owner_->tracking_ = true;
            // A finger on a moving list stops it where it is.
            if (owner_->decelerating_ || owner_->mover_) owner_->stopMotion();
        }
    }
    void touchesEnded(const Touch& t) override {
        PanGestureRecognizer::touchesEnded(t);
        if (owner_) owner_->tracking_ = false;
    }
    void touchesCancelled(const Touch& t) override {
        PanGestureRecognizer::touchesCancelled(t);
        if (owner_) owner_->tracking_ = false;
    }
    ScrollView* owner_;

protected:
    // The larger component picks the axis and a tie counts as vertical: (12, 5) asks
    // canScrollHorizontally(), so a list that scrolls only vertically refuses that drag.
    bool shouldBeginForTranslation(Point tr) override {
        if (!owner_ || !owner_->isScrollEnabled()) return false;
        if (std::abs(tr.x) > std::abs(tr.y)) return owner_->canScrollHorizontally();
        return owner_->canScrollVertically();
    }
};

struct ScrollView::Mover {
    Point from, to;
    double start = 0, duration = 0.3;
    bool fling = false;
    TimerRef timer;
};

ScrollView::ScrollView() { setUp(); }
ScrollView::ScrollView(const Rect& frame) : View(frame) { setUp(); }

ScrollView::~ScrollView() {
    if (mover_ && mover_->timer) mover_->timer->invalidate();
    // panGestureRecognizer() hands out shared ownership, so the recogniser can outlive the view;
    // clearing owner_ stops its handlers from reaching a destroyed object.
    if (pan_) static_cast<ScrollPanRecognizer*>(pan_.get())->owner_ = nullptr;
}

void ScrollView::setUp() {
    setClipsToBounds(true);
    pan_ = std::make_shared<ScrollPanRecognizer>(this);
    pan_->addAction([this](GestureRecognizer& r) { panned(static_cast<PanGestureRecognizer&>(r)); });
    addGestureRecognizer(pan_);
}

void ScrollView::setScrollEnabled(bool on) {
    scrollEnabled_ = on;
    pan_->setEnabled(on);
}

void ScrollView::setContentSize(Size s) {
    contentSize_ = s;
    markRenderDirty();
}

Point ScrollView::minimumContentOffset() const { return {-inset_.left, -inset_.top}; }

// Never below the minimum: content 300 high in bounds 480 high without insets gives max(0, -180) =
// 0. clamp() depends on this, as std::clamp needs its low bound not to exceed the high one.
Point ScrollView::maximumContentOffset() const {
    const Size b = bounds().size;
    const Point mn = minimumContentOffset();
    return {std::max(mn.x, contentSize_.width + inset_.right - b.width),
            std::max(mn.y, contentSize_.height + inset_.bottom - b.height)};
}

bool ScrollView::canScrollHorizontally() const {
    return alwaysBounceHorizontal || contentSize_.width + inset_.left + inset_.right > bounds().width();
}
bool ScrollView::canScrollVertically() const {
    return alwaysBounceVertical || contentSize_.height + inset_.top + inset_.bottom > bounds().height();
}

Point ScrollView::clamp(Point p) const {
    const Point mn = minimumContentOffset(), mx = maximumContentOffset();
    return {std::clamp(p.x, mn.x, mx.x), std::clamp(p.y, mn.y, mx.y)};
}

// With a minimum of 0, a requested offset of -60 becomes -30, or 0 when bounces is off.
Point ScrollView::rubberBand(Point p) const {
    const Point c = clamp(p);
    if (!bounces) return c;
    // Past the ends the content follows the finger at half speed.
    return {c.x + (p.x - c.x) / 2, c.y + (p.y - c.y) / 2};
}

// The hook runs before the delegate, so a subclass has already reacted to the new offset when
// scrollViewDidScroll() arrives. An unchanged offset notifies nobody.
void ScrollView::applyOffset(Point p) {
    const Rect b = bounds();
    if (b.origin == p) return;
    setBounds({p, b.size});
    contentOffsetDidChange();
    if (auto d = delegate_.lock()) d->scrollViewDidScroll(*this);
}

// The offset is used as given, without clamping. An animated call to the current offset returns
// early, with no end-of-animation callback.
void ScrollView::setContentOffset(Point offset, bool animated) {
    stopMotion();
    if (!animated) {
        applyOffset(offset);
        return;
    }
    if (offset == contentOffset()) return;
    startMotion(offset, 0.3, false);
}

// The leading edge is tested last, against the already moved offset, so it wins when the rectangle
// is too big. Bounds 0 to 100 and a rectangle 150 to 300 give first 200, then 150.
void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
    const Rect b = bounds();
    Point o = b.origin;
    if (r.maxX() > b.maxX()) o.x = r.maxX() - b.width();
    if (r.minX() < o.x) o.x = r.minX();
    if (r.maxY() > b.maxY()) o.y = r.maxY() - b.height();
    if (r.minY() < o.y) o.y = r.minY();
    setContentOffset(clamp(o), animated);
}

void ScrollView::stopMotion() {
    if (!mover_) return;
    if (mover_->timer) mover_->timer->invalidate();
    mover_.reset();
    decelerating_ = false;
    markRenderDirty();
}

void ScrollView::startMotion(Point target, double duration, bool fling) {
    auto m = std::make_shared<Mover>();
    m->from = contentOffset();
    m->to = target;
    m->start = RunLoop::main().now();
    // The floor keeps step() from dividing by zero.
    m->duration = std::max(0.05, duration);
    m->fling = fling;
    mover_ = m;
    // The timer belongs to the mover, so its callback holds the mover weakly to avoid an ownership
    // cycle. Comparing with mover_ makes a tick of a replaced motion do nothing.
    std::weak_ptr<Mover> weak = m;
    ScrollView* self = this;
    m->timer = RunLoop::main().schedule(1.0 / 60, true, std::weak_ptr<const void>(m), [weak, self] {
        if (auto mm = weak.lock(); mm && self->mover_ == mm) self->step();
    });
    markRenderDirty();
}

void ScrollView::step() {
    auto m = mover_;
    const double t = std::clamp((RunLoop::main().now() - m->start) / m->duration, 0.0, 1.0);
    // A fling starts fast and slows down: halfway through its time it has covered 1 - 0.5^3 =
    // 0.875 of the distance.
    const double e = m->fling ? 1 - std::pow(1 - t, 3) : TimingFunction::easeInEaseOut().evaluate(t);
    const Point p{m->from.x + (m->to.x - m->from.x) * e, m->from.y + (m->to.y - m->from.y) * e};
    // Callbacks below may drop the last outside reference to this view.
    auto keep = shared_from_this();
    applyOffset(t >= 1 ? m->to : p);
    // A callback inside applyOffset() may have stopped or replaced this motion; its end must then
    // not be reported or clear the newer one.
    if (t < 1 || mover_ != m) return;
    m->timer->invalidate();
    mover_.reset();
    if (m->fling) {
        decelerating_ = false;
        if (auto d = delegate_.lock()) d->scrollViewDidEndDecelerating(*this);
    } else if (auto d = delegate_.lock()) {
        d->scrollViewDidEndScrollingAnimation(*this);
    }
}

void ScrollView::panned(PanGestureRecognizer& pan) {
    auto keep = shared_from_this();
    switch (pan.state()) {
    case GestureState::Began: {
        stopMotion();
        dragging_ = true;
        dragStartOffset_ = contentOffset();
        if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
        [[fallthrough]];
    }
    case GestureState::Changed: {
        // Each offset is worked out from the drag's start, not from the last banded offset, so the
        // halving does not compound. From 100, a finger 40 points up (tr.y = -40) gives 140.
        const Point tr = pan.translationInView(superviewPtr());
        Point p{dragStartOffset_.x - (canScrollHorizontally() ? tr.x : 0),
                dragStartOffset_.y - (canScrollVertically() ? tr.y : 0)};
        applyOffset(rubberBand(p));
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
        Point v = pan.velocityInView(superviewPtr());
        v = {canScrollHorizontally() ? -v.x : 0, canScrollVertically() ? -v.y : 0}; // content moves against the finger
        const Point cur = contentOffset();
        Point target;
        if (pagingEnabled) {
            const Size page = bounds().size;
            // Settles on a whole page at most one away from where the drag began. With pages of
            // 320, a drag from 320 to 400 rounds to page 1, but a velocity above 300 raises that
            // to page 2, offset 640.
            auto snap = [](double off, double size, double vel, double start) {
                if (size <= 0) return off;
                const double startPage = std::round(start / size);
                double pageIndex = std::round(off / size);
                if (vel > 300) pageIndex = std::max(pageIndex, startPage + 1);
                else if (vel < -300) pageIndex = std::min(pageIndex, startPage - 1);
                pageIndex = std::clamp(pageIndex, startPage - 1, startPage + 1);
                return pageIndex * size;
            };
            target = clamp({snap(cur.x, page.width, v.x, dragStartOffset_.x),
                            snap(cur.y, page.height, v.y, dragStartOffset_.y)});
        } else {
            // Sums a velocity that shrinks by decelerationRate every millisecond: 0.998 gives k =
            // 0.499, so 1000 points per second travels 499 points. Clamping also brings an
            // overscrolled view back, since -30 with no velocity targets 0.
            const double k = decelerationRate / (1 - decelerationRate) / 1000;
            target = clamp({cur.x + v.x * k, cur.y + v.y * k});
        }
        // The delegate may rewrite target, so the decision to decelerate comes after this call.
        // Its value is not clamped again.
        if (auto d = delegate_.lock()) d->scrollViewWillEndDragging(*this, {v.x / 1000, v.y / 1000}, target);
        const bool decelerate = std::abs(target.x - cur.x) > 0.5 || std::abs(target.y - cur.y) > 0.5;
        // Inside did-end-dragging the view is not decelerating yet.
        if (auto d = delegate_.lock()) d->scrollViewDidEndDragging(*this, decelerate);
        dragging_ = false;
        if (decelerate) {
            decelerating_ = true;
            if (auto d = delegate_.lock()) d->scrollViewWillBeginDecelerating(*this);
            const double dist = std::hypot(target.x - cur.x, target.y - cur.y);
            const double duration = pagingEnabled ? 0.3 : std::clamp(dist / 1000 + 0.3, 0.3, 2.0);
            startMotion(target, duration, true);
        } else if (target != cur) {
            // Half a point or less on both axes is applied at once, without a deceleration or its
            // callbacks.
            applyOffset(target);
        }
        break;
    }
    default: break;
    }
}

} // namespace kit::ui
