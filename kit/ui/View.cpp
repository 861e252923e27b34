/*
 * Implements the base view: geometry, the subview tree, layout, coordinate conversion, hit testing
 * and gesture ownership. A parent owns its children through shared pointers while each child holds
 * a raw pointer back, so the two must change together, which attach and detachFromSuperview see
 * to. Geometry setters meet in setGeometry, which tells the animation engine the old and new
 * values, stores the new ones, and triggers autoresizing and layout if the size changed. The
 * stored values are the final state; the presentation methods overlay a running animation on them.
 * Visible changes bump a global render counter.
 */
#include "kit/ui/View.h"

#include "kit/runtime/RunLoop.h"
#include "kit/ui/AnimationEngine.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Layer.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <atomic>

namespace kit::ui {

namespace {
// One counter shared by all views. Comparing a saved value with the current one shows whether
// something was marked dirty since.
std::atomic<std::uint64_t> gRenderGeneration{1};

// The slot order is a contract: presentationFrame reads slots 0 to 3, and presentationBounds takes
// its origin from 4 and 5. Change them together.
AnimVec geoVec(Point o, Size s, Point b) { return {o.x, o.y, s.width, s.height, b.x, b.y}; }
AnimVec colorVec(const Color& c) { return {c.red, c.green, c.blue, c.alpha, 0, 0}; }
AnimVec transformVec(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }
} // namespace

std::uint64_t renderGeneration() { return gRenderGeneration.load(); }
void markRenderDirty() { gRenderGeneration.fetch_add(1); }

Rect rectForContentMode(ContentMode mode, Size img, const Rect& b) {
    const double w = img.width, h = img.height;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // Guards the divisions below: an image with no area has no aspect ratio.
        if (w <= 0 || h <= 0) return b;
        const double sx = b.width() / w, sy = b.height() / h;
        // For a 200 by 100 image in a 100 by 100 box, the ratios are 0.5 and 1. Fit takes 0.5,
        // giving 100 by 50 at y = 25; fill takes 1, giving 200 by 100 starting at x = -50.
        const double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        return {b.midX() - w * s / 2, b.midY() - h * s / 2, w * s, h * s};
    }
    case ContentMode::Center: return {b.midX() - w / 2, b.midY() - h / 2, w, h};
    case ContentMode::Top: return {b.midX() - w / 2, b.y(), w, h};
    case ContentMode::Bottom: return {b.midX() - w / 2, b.y() + b.height() - h, w, h};
    case ContentMode::Left: return {b.x(), b.midY() - h / 2, w, h};
    case ContentMode::Right: return {b.x() + b.width() - w, b.midY() - h / 2, w, h};
    case ContentMode::TopLeft: return {b.x(), b.y(), w, h};
    case ContentMode::TopRight: return {b.x() + b.width() - w, b.y(), w, h};
    case ContentMode::BottomLeft: return {b.x(), b.y() + b.height() - h, w, h};
    case ContentMode::BottomRight: return {b.x() + b.width() - w, b.y() + b.height() - h, w, h};
    }
    return b;
}

View::View() : layer_(std::make_unique<Layer>(*this)) {}

// Writes the fields directly, so an initial frame is neither animated nor treated as a resize.
View::View(const Rect& frame) : View() {
    origin_ = frame.origin;
    size_ = frame.size;
}

View::~View() {
    // Children can outlive this view through other owners, so their raw back pointers must be
    // cleared.
    for (auto& s : subviews_) s->superview_ = nullptr;
    // A touch in progress may still hold our recognisers: they leave it, so none acts for a
    // view that is gone.
    for (auto& g : recognizers_) {
        g->view_ = nullptr;
        g->detachedFromView();
    }
}

// --- geometry ---

Rect View::frame() const {
    // The frame is the box around the view after its transform, which is applied about the centre;
    // without one it is just origin and size.
    if (transform_.isIdentity()) return {origin_, size_};
    const Point c = center();
    return transform_.apply(Rect(-size_.width / 2, -size_.height / 2, size_.width, size_.height)).offsetBy(c.x, c.y);
}

// The engine is called while the fields still hold the old values. boundsSizeDidChange runs last
// because it reads the new size_, and it is skipped for a pure move.
void View::setGeometry(Point origin, Size size, Point boundsOrigin) {
    AnimationEngine::willChange(*this, AnimProp::Geometry, geoVec(origin_, size_, boundsOrigin_),
                                geoVec(origin, size, boundsOrigin), 6);
    const Size old = size_;
    origin_ = origin;
    size_ = size;
    boundsOrigin_ = boundsOrigin;
    markRenderDirty();
    if (old != size) boundsSizeDidChange(old);
}

void View::setFrame(const Rect& f) {
    if (transform_.isIdentity()) {
        setGeometry(f.origin, f.size, boundsOrigin_);
    } else {
        // Under a transform only the centre of f is used and the size stays. With size 20 by 10
        // and f = {100, 100, 40, 40}, the centre is (120, 120) and the origin becomes (110, 115).
        const Point c = f.center();
        setGeometry({c.x - size_.width / 2, c.y - size_.height / 2}, size_, boundsOrigin_);
    }
}

void View::setBounds(const Rect& b) {
    const Point c = center();
    setGeometry({c.x - b.size.width / 2, c.y - b.size.height / 2}, b.size, b.origin);
}

void View::setCenter(Point c) { setGeometry({c.x - size_.width / 2, c.y - size_.height / 2}, size_, boundsOrigin_); }

void View::setTransform(const AffineTransform& t) {
    AnimationEngine::willChange(*this, AnimProp::Transform, transformVec(transform_), transformVec(t), 6);
    transform_ = t;
    markRenderDirty();
}

void View::boundsSizeDidChange(Size oldSize) {
    if (autoresizesSubviews_) autoresize(oldSize, size_);
    setNeedsLayout();
}

// Shares the parent's growth among each child's flexible parts, one axis at a time, in proportion
// to their old lengths. The trailing margin isn't returned, as it follows from the other two.
void View::autoresize(Size oldSize, Size newSize) {
    const double dw = newSize.width - oldSize.width, dh = newSize.height - oldSize.height;
    for (auto& s : subviews_) {
        const unsigned m = s->autoresizing_;
        if (m == AutoresizingNone) continue;
        Rect f = s->frame();
        auto spread = [](double delta, double parentOld, double lead, double size, bool fl, bool fs, bool ft,
                         double& outLead, double& outSize) {
            const double trail = parentOld - lead - size;
            double total = (fl ? lead : 0) + (fs ? size : 0) + (ft ? trail : 0);
            const int count = int(fl) + int(fs) + int(ft);
            outLead = lead;
            outSize = size;
            if (count == 0) return;
            auto share = [&](bool f, double part) {
                if (!f) return 0.0;
                // With a parent 100 wide, lead 20, size 60, trail 20 and delta 50, two flexible
                // margins total 40 and take 25 each, so lead becomes 45. With all three flexible,
                // lead grows by 10 and size by 30. Parts totalling zero have no proportions, so
                // they split delta evenly.
                return total > 0 ? delta * part / total : delta / count;
            };
            outLead = lead + share(fl, lead);
            outSize = size + share(fs, size);
        };
        double x, w, y, h;
        spread(dw, oldSize.width, f.x(), f.width(), m & AutoresizingFlexibleLeftMargin, m & AutoresizingFlexibleWidth,
               m & AutoresizingFlexibleRightMargin, x, w);
        spread(dh, oldSize.height, f.y(), f.height(), m & AutoresizingFlexibleTopMargin,
               m & AutoresizingFlexibleHeight, m & AutoresizingFlexibleBottomMargin, y, h);
        s->setFrame({x, y, w, h});
    }
}

// --- presentation ---

Rect View::presentationFrame() const {
    AnimVec v;
    Point o = origin_;
    Size s = size_;
    if (AnimationEngine::presentation(*this, AnimProp::Geometry, v)) {
        o = {v[0], v[1]};
        s = {v[2], v[3]};
    }
    // The order matters: the layer's offset moves the rectangle first, then the transform is
    // applied about the moved centre, as frame() does for the stored values.
    const AffineTransform t = presentationTransform();
    const Point off = layer_->presentationOffset();
    Rect r{o.x + off.x, o.y + off.y, s.width, s.height};
    if (t.isIdentity()) return r;
    const Point c = r.center();
    return t.apply(Rect(-s.width / 2, -s.height / 2, s.width, s.height)).offsetBy(c.x, c.y);
}

Rect View::presentationBounds() const {
    AnimVec v;
    if (AnimationEngine::presentation(*this, AnimProp::Geometry, v)) return {v[4], v[5], v[2], v[3]};
    return bounds();
}

double View::presentationAlpha() const {
    AnimVec v;
    double a = alpha_;
    if (AnimationEngine::presentation(*this, AnimProp::Alpha, v)) a = v[0];
    // The layer gets the view's current value and returns the final one, so its own animations
    // come on top.
    return layer_->presentationOpacity(a);
}

AffineTransform View::presentationTransform() const {
    AnimVec v;
    AffineTransform t = transform_;
    if (AnimationEngine::presentation(*this, AnimProp::Transform, v)) t = {v[0], v[1], v[2], v[3], v[4], v[5]};
    return layer_->presentationTransform(t);
}

Color View::presentationBackgroundColor() const {
    AnimVec v;
    if (AnimationEngine::presentation(*this, AnimProp::Background, v)) {
        Color c(v[0], v[1], v[2], v[3]);
        // The animated vector carries only the four channels, so a pattern image has to be taken
        // from the stored colour.
        c.patternImage = background_.patternImage;
        return c;
    }
    return background_;
}

// --- tags ---

std::shared_ptr<View> View::viewWithTag(int tag) {
    if (tag_ == tag) return sharedFromThis();
    for (auto& s : subviews_)
        if (auto v = s->viewWithTag(tag)) return v;
    return nullptr;
}

// --- tree ---

std::shared_ptr<View> View::superview() const {
    if (!superview_) return nullptr;
    // Going through the weak pointer yields null, not an exception, when the parent has no shared
    // owner.
    auto w = superview_->weak_from_this().lock();
    return std::static_pointer_cast<View>(w);
}

// A view counts as its own descendant; endEditing and the focus check on removal rely on that.
bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

// Climbs to the root, which may be this view itself. The cast gives null when the root isn't a
// window.
Window* View::window() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

void View::notifyWindowChange(Window* oldWindow, Window* newWindow) {
    if (oldWindow == newWindow) return;
    didMoveToWindow();
    // The hook above may have edited the tree, and those of the children may too, so the walk uses
    // a copy that also keeps them alive.
    const auto subs = subviews_;
    for (auto& s : subs) s->notifyWindowChange(oldWindow, newWindow);
}

void View::attach(std::shared_ptr<View> view, std::size_t index) {
    // Adding an ancestor, or the view to itself, would make a loop in the tree and the upward
    // walks would never end.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        const std::size_t from = std::size_t(it - subviews_.begin());
        subviews_.erase(it);
        // index refers to the list before the erase, which shifts later entries down. Moving A to
        // 2 in [A, B, C] gives index 1 and [B, A, C]; addSubview passes 3, which gives [B, C, A].
        if (index > from) --index;
        subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), view);
        markRenderDirty();
        return;
    }
    // Read before detaching, after which the old window can no longer be found from the view.
    Window* oldWindow = view->window();
    Window* newWindow = window();
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow) view->willMoveToWindow(newWindow);
    // A quiet detach: the view gets one will/did pair for the whole move and isn't told of a stop
    // at no parent.
    if (view->superview_) view->detachFromSuperview(false);
    // The clamp also covers hooks that shortened the list after index was computed.
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), view);
    view->superview_ = this;
    markRenderDirty();
    view->didMoveToSuperview();
    didAddSubview(view.get());
    view->notifyWindowChange(oldWindow, newWindow);
    view->setNeedsLayout();
}

void View::detachFromSuperview(bool notify) {
    View* sup = superview_;
    if (!sup) return;
    // The parent's list may hold the last reference, so without this the erase could destroy the
    // view mid-method.
    auto keep = sharedFromThis();
    if (notify) {
        Window* oldWindow = window();
        sup->willRemoveSubview(this);
        willMoveToSuperview(nullptr);
        if (oldWindow) willMoveToWindow(nullptr);
        auto cur = Responder::currentFirstResponder();
        // Focus inside the departing subtree is given up while the view is still attached, so the
        // end-of-editing hooks run with the parent chain intact.
        if (auto* curView = dynamic_cast<View*>(cur.get()); curView && curView->isDescendantOf(this))
            curView->resignFirstResponder();
        // Searched only now, since the hooks above may have changed the list and made an earlier
        // iterator invalid.
        auto it = std::find(sup->subviews_.begin(), sup->subviews_.end(), keep);
        if (it != sup->subviews_.end()) sup->subviews_.erase(it);
        superview_ = nullptr;
        markRenderDirty();
        didMoveToSuperview();
        notifyWindowChange(oldWindow, nullptr);
    } else {
        sup->willRemoveSubview(this);
        auto it = std::find(sup->subviews_.begin(), sup->subviews_.end(), keep);
        if (it != sup->subviews_.end()) sup->subviews_.erase(it);
        superview_ = nullptr;
    }
}

void View::addSubview(std::shared_ptr<View> view) { attach(std::move(view), subviews_.size()); }

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) { attach(std::move(view), index); }

// Later entries lie in front. In [A, B], below B means index 1 and gives [A, new, B]. An unknown
// sibling puts the view at the front, here and in insertSubviewAbove.
void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    attach(std::move(view), it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin()));
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    attach(std::move(view), it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin()) + 1);
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    // This copy keeps the view alive between the erase and the push.
    auto v = *it;
    subviews_.erase(it);
    subviews_.push_back(v);
    markRenderDirty();
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    auto v = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), v);
    markRenderDirty();
}

void View::exchangeSubviews(std::size_t a, std::size_t b) {
    if (a >= subviews_.size() || b >= subviews_.size()) return;
    std::swap(subviews_[a], subviews_[b]);
    markRenderDirty();
}

void View::removeFromSuperview() { detachFromSuperview(true); }

// --- appearance ---

void View::setHidden(bool hidden) {
    // No change means no redraw.
    if (hidden_ == hidden) return;
    hidden_ = hidden;
    markRenderDirty();
}

void View::setAlpha(double alpha) {
    AnimationEngine::willChange(*this, AnimProp::Alpha, {alpha_}, {alpha}, 1);
    alpha_ = alpha;
    markRenderDirty();
}

void View::setBackgroundColor(const Color& color) {
    AnimationEngine::willChange(*this, AnimProp::Background, colorVec(background_), colorVec(color), 4);
    background_ = color;
    markRenderDirty();
}

void View::setClipsToBounds(bool clips) {
    clips_ = clips;
    markRenderDirty();
}

void View::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    setNeedsDisplay();
}

Layer& View::layer() { return *layer_; }
const Layer& View::layer() const { return *layer_; }

// --- layout ---

void View::setNeedsLayout() {
    markRenderDirty();
    // A set flag means a pass is already due, so further requests don't post again.
    if (needsLayout_) return;
    needsLayout_ = true;
    auto weak = weak_from_this();
    // In a constructor there is no shared owner yet, so only the flag is set, and a later
    // layoutIfNeeded reaching this view acts on it.
    if (weak.expired()) return;
    // Layout runs on the next turn of the loop, once per burst of changes.
    RunLoop::main().post([weak] {
        if (auto self = weak.lock()) static_cast<View*>(self.get())->layoutIfNeeded();
    });
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared first, so a setNeedsLayout made inside layoutSubviews isn't lost.
        needsLayout_ = false;
        layoutSubviews();
    }
    // Children are visited even when this view was up to date, since each has its own flag. The
    // copy allows layout code to add or remove views.
    const auto subs = subviews_;
    for (auto& s : subs) s->layoutIfNeeded();
}

void View::sizeToFit() {
    const Size s = sizeThatFits(size_);
    const Rect f = frame();
    setFrame({f.origin, s});
}

// --- drawing ---

void View::setNeedsDisplay() {
    ++displayGeneration_;
    markRenderDirty();
}

void View::draw(GraphicsContext&, const Rect&) {}

// --- coordinates ---

Point View::pointFromSuperview(Point p) const {
    const Point c = center();
    Point q{p.x - c.x, p.y - c.y};
    if (!transform_.isIdentity()) q = transform_.inverted().apply(q);
    return {q.x + size_.width / 2 + boundsOrigin_.x, q.y + size_.height / 2 + boundsOrigin_.y};
}

Point View::pointToSuperview(Point p) const {
    Point q{p.x - boundsOrigin_.x - size_.width / 2, p.y - boundsOrigin_.y - size_.height / 2};
    if (!transform_.isIdentity()) q = transform_.apply(q);
    const Point c = center();
    return {q.x + c.x, q.y + c.y};
}

namespace {
Point toRoot(const View* v, Point p) {
    for (; v->superviewPtr(); v = v->superviewPtr()) p = v->pointToSuperview(p);
    return p;
}
// The chain is gathered from the leaf upwards but applied from the root down, since each step
// needs a point in its parent's coordinates.
Point fromRoot(const View* v, Point p) {
    std::vector<const View*> chain;
    for (; v->superviewPtr(); v = v->superviewPtr()) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->pointFromSuperview(p);
    return p;
}
} // namespace

// Goes up to the root and down again, so both views must share a root. Null stands for the root's
// own coordinates.
Point View::convertPointTo(Point p, const View* to) const {
    const Point root = toRoot(this, p);
    return to ? fromRoot(to, root) : root;
}

Point View::convertPointFrom(Point p, const View* from) const {
    const Point root = from ? toRoot(from, p) : p;
    return fromRoot(this, root);
}

Rect View::convertRectTo(const Rect& r, const View* to) const {
    const Point a = convertPointTo(r.origin, to);
    const Point b = convertPointTo({r.origin.x + r.size.width, r.origin.y + r.size.height}, to);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

Rect View::convertRectFrom(const Rect& r, const View* from) const {
    const Point a = convertPointFrom(r.origin, from);
    const Point b = convertPointFrom({r.origin.x + r.size.width, r.origin.y + r.size.height}, from);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

// --- hit testing ---

bool View::pointInside(Point p) const { return bounds().contains(p); }

View* View::hitTest(Point p) {
    // An alpha of 0.005 blocks touches and 0.01 doesn't. The stored alpha counts, not the animated
    // one, so a view fading out to 0 stops taking hits at once.
    if (hidden_ || !interaction_ || alpha_ < 0.01) return nullptr;
    if (!pointInside(p)) return nullptr;
    const auto subs = subviews_;
    // Front to back, so the topmost child wins. A child is reached only through points inside its
    // parent, even where it is drawn beyond the edge.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (View* hit = (*it)->hitTest((*it)->pointFromSuperview(p))) return hit;
    }
    return this;
}

// --- gestures ---

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> r) {
    if (!r) return;
    if (r->view_ == this) return;
    // A recogniser belongs to one view at a time, so it leaves the old one, and any touch in
    // progress there, before joining this one.
    if (r->view_) r->view_->removeGestureRecognizer(r.get());
    r->view_ = this;
    recognizers_.push_back(std::move(r));
}

void View::removeGestureRecognizer(const GestureRecognizer* r) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](auto& g) { return g.get() == r; });
    if (it == recognizers_.end()) return;
    // The list may hold the last reference, and detachedFromView is still to be called. view_ is
    // cleared first, so that call already finds no view.
    auto keep = *it;
    recognizers_.erase(it);
    keep->view_ = nullptr;
    keep->detachedFromView();
}

bool View::gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }

// --- responder chain ---

Responder* View::nextResponder() const {
    // A view with a controller passes to it instead of straight to the superview.
    if (controller_) return controller_;
    return superview_;
}

bool View::endEditing(bool) {
    auto cur = Responder::currentFirstResponder();
    auto* v = dynamic_cast<View*>(cur.get());
    // The result can be false if the focused view refuses, for example when its delegate says no.
    // With no focus inside this view there is nothing to end, which counts as success.
    if (v && v->isDescendantOf(this)) return v->resignFirstResponder();
    return true;
}

void View::dumpAttributes(std::string&) const {}

} // namespace kit::ui
