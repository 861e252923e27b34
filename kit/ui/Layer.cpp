/*
 * Keeps a view's keyed animations in a list and works out, for the current run loop time, the
 * values to show in place of the model ones. addAnimation records an entry and schedules finish
 * for its end; finish, removal and replacement pass through stop, which tells the delegate and the
 * didStop callback. The presentation methods ask valueOf about one key path at a time and leave
 * the model untouched. A process-wide counter follows the entries that have not ended, so each
 * entry must be taken off it exactly once.
 */
#include "kit/ui/Layer.h"

#include "kit/base/Shared.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/AnimationEngine.h"
#include "kit/ui/View.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace kit::ui {

namespace {
// Goes up in addAnimation and comes down in stop, or in the destructor for entries still running.
std::atomic<int> gRunning{0};

// One holder reached through kit::shared: setTransitionSnapshotter fills it and addAnimation reads
// it.
struct SnapshotterSlot {
    Layer::Snapshotter snapshotter;
};
} // namespace

int Layer::runningCount() { return gRunning.load(); }

void Layer::setTransitionSnapshotter(Snapshotter snapshotter) {
    kit::shared<SnapshotterSlot>()->snapshotter = std::move(snapshotter);
}

TimingFunction TimingFunction::named(const std::string& name) {
    if (name == "linear") return linear();
    if (name == "easeIn") return easeIn();
    if (name == "easeOut") return easeOut();
    if (name == "easeInEaseOut") return easeInEaseOut();
    // Any other name, "default" included, gets the default curve.
    return defaultTiming();
}

double TimingFunction::evaluate(double t) const {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // One coordinate of the curve at parameter s. The end points are 0 and 1, so the first Bezier
    // term drops out and the last is just s cubed.
    auto bez = [](double p1, double p2, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // Solve x(s) = t by bisection: x is monotonic for control x in 0..1.
    double lo = 0, hi = 1, s = t;
    // Halving stops once x is within 1e-9 of t, or after 60 rounds. For the linear curve and t =
    // 0.5 the first guess s = 0.5 already gives x = 0.5.
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        const double x = bez(c1x, c2x, s);
        if (std::abs(x - t) < 1e-9) break;
        if (x < t) lo = s;
        else hi = s;
    }
    // s is the curve parameter, not the time, so the y curve has to be read at the solved s.
    return bez(c1y, c2y, s);
}

double LayerAnimation::activeDuration() const {
    // A repeatCount below 1 counts as one run. A duration of 0.25 with autoreverse and three
    // repeats lasts 0.25 * 2 * 3 = 1.5 seconds.
    const double once = std::max(0.0, duration) * (autoreverses ? 2 : 1);
    return once * std::max(1.0, repeatCount);
}

double LayerAnimation::progressAt(double elapsed) const {
    // Nothing to play means finished at once; this also keeps zero out of the divisions below.
    if (duration <= 0) return 1;
    // An autoreversing animation ends back at its start value, hence 0.
    if (elapsed >= activeDuration()) return autoreverses ? 0 : 1;
    double cycle = std::fmod(std::max(0.0, elapsed), duration * (autoreverses ? 2 : 1));
    double t = cycle / duration;
    // The way back mirrors time before the curve is applied. With duration 2 and elapsed 3, t is
    // 1.5 and becomes 0.5, so the return passes through the same values as the way out.
    if (t > 1) t = 2 - t;
    return timing.evaluate(t);
}

// Entries kept after their end were already taken off the counter by stop, so just the unfinished
// ones are subtracted. No stop callbacks are made from here.
Layer::~Layer() { gRunning -= int(std::count_if(animations_.begin(), animations_.end(), [](auto& r) { return !r.ended; })); }

void Layer::setCornerRadius(double r) {
    cornerRadius_ = r;
    markRenderDirty();
}
void Layer::setBorderWidth(double w) {
    borderWidth_ = w;
    markRenderDirty();
}
void Layer::setBorderColor(const Color& c) {
    borderColor_ = c;
    markRenderDirty();
}
bool Layer::masksToBounds() const { return view_->clipsToBounds(); }
void Layer::setMasksToBounds(bool on) { view_->setClipsToBounds(on); }
double Layer::opacity() const { return view_->alpha(); }
void Layer::setOpacity(double o) { view_->setAlpha(o); }

// Takes the entry by value because callers may have erased it from the list already. The callback
// holds the animation itself, so it stays alive until a posted call has run. With later set, the
// callbacks go through the run loop instead of running inside the caller's add or remove.
void Layer::stop(Running r, bool finished, bool later) {
    if (!r.ended) --gRunning;
    auto anim = r.animation;
    auto call = [anim, finished] {
        if (auto d = anim->delegate.lock()) d->animationDidStop(*anim, finished);
        if (anim->didStop) anim->didStop(*anim, finished);
    };
    if (later) RunLoop::main().post(call);
    else call();
}

void Layer::addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& keyIn) {
    if (!animation) return;
    // The first unnamed animation of a layer is stored as "__anim1", which is also what
    // animationKeys reports.
    const std::string key = keyIn.empty() ? "__anim" + std::to_string(++uniqueKey_) : keyIn;
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](auto& r) { return r.key == key; });
    if (it != animations_.end()) {
        // Copied before the erase, which invalidates the iterator. An entry that had ended has
        // already reported its stop and gets no second one.
        Running old = *it;
        animations_.erase(it);
        if (!old.ended) stop(old, false, true);
    }
    Running r;
    r.animation = animation;
    r.key = key;
    // A transition starts from the look on screen now, before the changes it animates.
    if (dynamic_cast<const TransitionAnimation*>(animation.get()) && view_->window() && !view_->isHidden())
        if (const auto& snapshot = kit::shared<SnapshotterSlot>()->snapshotter) r.before = snapshot(*view_);
    r.begin = RunLoop::main().now() + std::max(0.0, animation->beginOffset);
    // The serial tells apart animations that used the same key. If serial 1 is replaced by serial
    // 2, the timer set for 1 later finds no match in finish and leaves the new one running.
    r.serial = ++serial_;
    animations_.push_back(r);
    ++gRunning;
    markRenderDirty();
    if (auto d = animation->delegate.lock()) d->animationDidStart(*animation);
    const std::uint64_t serial = r.serial;
    // lifetime_ dies with the layer, so the weak pointer keeps a late timer from touching a
    // destroyed self.
    std::weak_ptr<int> life = lifetime_;
    Layer* self = this;
    auto fire = [life, self, key, serial] {
        if (life.lock()) self->finish(key, serial);
    };
    // In instant mode the duration is skipped, but the end still goes through finish, so the
    // callbacks and clean-up are the same.
    if (AnimationEngine::instant()) {
        RunLoop::main().post(fire);
    } else {
        RunLoop::main().schedule(std::max(0.0, animation->beginOffset) + animation->activeDuration(), false,
                                 std::weak_ptr<const void>(lifetime_), fire);
    }
}

void Layer::finish(const std::string& key, std::uint64_t serial) {
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](auto& r) { return r.key == key && r.serial == serial; });
    if (it == animations_.end() || it->ended) return;
    // The copy is made before ended is set below; stop must see it as still running or the counter
    // would not go down.
    Running r = *it;
    // An entry that stays is what lets a forward fill keep its end value in valueOf. It remains
    // listed under its key until it is removed or replaced.
    if (r.animation->removedOnCompletion) animations_.erase(it);
    else it->ended = true;
    markRenderDirty();
    // Last on purpose: the callbacks run right here and may add or remove animations, which would
    // invalidate the iterator.
    stop(r, true, false);
}

std::shared_ptr<LayerAnimation> Layer::animationForKey(const std::string& key) const {
    for (const auto& r : animations_)
        if (r.key == key) return r.animation;
    return nullptr;
}

void Layer::removeAnimationForKey(const std::string& key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](auto& r) { return r.key == key; });
    if (it == animations_.end()) return;
    Running r = *it;
    animations_.erase(it);
    markRenderDirty();
    if (!r.ended) stop(r, false, true);
}

void Layer::removeAllAnimations() {
    // The list is emptied before the stops are handed out, so the layer already has no animations
    // when the callbacks run.
    auto all = std::move(animations_);
    animations_.clear();
    markRenderDirty();
    for (auto& r : all)
        if (!r.ended) stop(r, false, true);
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& r : animations_) keys.push_back(r.key);
    return keys;
}

// Returns nothing when no animation affects the path now. When several do, the one added last
// wins, and each is computed from the model value, not from the one before it.
std::optional<double> Layer::valueOf(const std::string& keyPath, double model) const {
    std::optional<double> out;
    const double now = RunLoop::main().now();
    for (const auto& r : animations_) {
        const auto& a = *r.animation;
        const auto* basic = dynamic_cast<const BasicAnimation*>(&a);
        const auto* key = dynamic_cast<const KeyframeAnimation*>(&a);
        // A transition has no key path and reads as empty, so it is passed over.
        const std::string& path = basic ? basic->keyPath : key ? key->keyPath : std::string();
        if (path != keyPath) continue;
        const double elapsed = now - r.begin;
        const bool before = elapsed < 0;
        const bool after = r.ended || elapsed >= a.activeDuration();
        const bool fillsBack = a.fillMode == FillMode::Backwards || a.fillMode == FillMode::Both;
        const bool fillsFwd = a.fillMode == FillMode::Forwards || a.fillMode == FillMode::Both;
        // Outside its active time an animation counts only if its fill mode covers that side;
        // otherwise the model value shows.
        if (before && !fillsBack) continue;
        if (after && !fillsFwd) continue;
        const double p = before ? 0 : a.progressAt(after ? a.activeDuration() : elapsed);
        if (basic) {
            const double from = basic->fromValue.value_or(model);
            // toValue takes precedence over byValue, and a missing end falls back to the model.
            // With from 1, by 0.5 and progress 0.5 the result is 1.25.
            const double to = basic->toValue ? *basic->toValue : basic->byValue ? from + *basic->byValue : model;
            out = from + (to - from) * p;
        } else if (key && !key->values.empty()) {
            const auto& v = key->values;
            const std::size_t n = v.size();
            if (n == 1) {
                out = v[0];
                continue;
            }
            // Key-frame timing is per segment: the overall progress is linear time.
            double t = before ? 0 : after ? 1 : std::fmod(elapsed, a.duration) / a.duration;
            if (after && a.autoreverses) t = 0;
            std::vector<double> times = key->keyTimes;
            // Key times that do not match the values in number are replaced by even spacing: three
            // values get 0, 0.5 and 1.
            if (times.size() != n) {
                times.clear();
                for (std::size_t i = 0; i < n; ++i) times.push_back(double(i) / double(n - 1));
            }
            // Stops at the last pair so that seg + 1 stays a valid index. With values 0, 10, 20 at
            // even times, t = 0.75 gives segment 1, local 0.5 and the value 15.
            std::size_t seg = 0;
            while (seg + 2 < n && t > times[seg + 1]) ++seg;
            const double span = times[seg + 1] - times[seg];
            // Two key times that coincide have no span to divide by, so the later value applies at
            // once.
            double local = span > 0 ? std::clamp((t - times[seg]) / span, 0.0, 1.0) : 1;
            if (seg < key->timingFunctions.size()) local = key->timingFunctions[seg].evaluate(local);
            out = v[seg] + (v[seg + 1] - v[seg]) * local;
        }
    }
    return out;
}

double Layer::presentationOpacity(double model) const {
    if (animations_.empty()) return model;
    return valueOf("opacity", model).value_or(model);
}

AffineTransform Layer::presentationTransform(const AffineTransform& model) const {
    if (animations_.empty()) return model;
    // The neutral values 1 and 0 stand in for the model here, because the animated parts are
    // combined with the real model transform at the end.
    const auto scale = valueOf("transform.scale", 1);
    const auto whole = valueOf("transform", 1);
    const auto sx = valueOf("transform.scale.x", 1), sy = valueOf("transform.scale.y", 1);
    const auto rot = valueOf("transform.rotation.z", 0), rot2 = valueOf("transform.rotation", 0);
    const auto tx = valueOf("transform.translation.x", 0), ty = valueOf("transform.translation.y", 0);
    if (!scale && !whole && !sx && !sy && !rot && !rot2 && !tx && !ty) return model;
    // "transform" wins over "transform.scale", while the per-axis scales multiply on top: scale 2
    // with scale.x 1.5 gives 3 across and 2 down.
    const double s = whole ? *whole : scale ? *scale : 1;
    AffineTransform t = AffineTransform::scale(s * sx.value_or(1), s * sy.value_or(1));
    const double r = rot ? *rot : rot2.value_or(0);
    if (r != 0) t = t.concat(AffineTransform::rotation(r));
    if (tx || ty) t = t.concat(AffineTransform::translation(tx.value_or(0), ty.value_or(0)));
    return t.concat(model);
}

Point Layer::presentationOffset() const {
    if (animations_.empty()) return {};
    const Point c = view_->center();
    const auto x = valueOf("position.x", c.x), y = valueOf("position.y", c.y);
    // Animated positions are absolute centres, returned here as shifts: a centre at 100 animated
    // to 130 gives 30.
    return {x ? *x - c.x : 0, y ? *y - c.y : 0};
}

std::vector<TransitionState> Layer::activeTransitions() const {
    std::vector<TransitionState> out;
    const double now = RunLoop::main().now();
    for (const auto& r : animations_) {
        const auto* t = dynamic_cast<const TransitionAnimation*>(r.animation.get());
        if (!t || r.ended) continue;
        const double elapsed = now - r.begin;
        // Dropped by time as well as by the ended flag, since finish may run a little after the
        // end. One still in its delay is listed with progress 0.
        if (elapsed >= t->activeDuration()) continue;
        out.push_back({t->type, t->subtype, elapsed < 0 ? 0 : t->progressAt(elapsed), r.before});
    }
    return out;
}

} // namespace kit::ui
