/*
 * Animates view properties by recording old and new values and interpolating between them on
 * demand. Open groups form a stack: willChange adds an entry to the innermost one, and commitGroup
 * stamps the start time and sets one timer for the whole group. presentation then works out the
 * value to draw from the clock, with no per-frame update. A group ends in finalize, reached from
 * its timer or from a posted call, which drops its entries and runs its callbacks. All of this
 * shares one AnimationState.
 */
#include "kit/ui/Animation.h"

#include "kit/base/Shared.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/AnimationEngine.h"
#include "kit/ui/Layer.h"
#include "kit/ui/View.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kit::ui {

namespace {

// One animation block or begin/commit pair. The defaults here are what a begin/commit group uses
// unless a setter changes them before the commit.
struct Group {
    std::string id;
    Value context;
    ViewAnimation::Completion completion;
    std::function<void(const std::string&, bool, const Value&)> didStop;
    std::weak_ptr<const void> didStopOwner;
    bool hasDidStopOwner = false;
    std::function<void(const std::string&, const Value&)> willStart;
    std::weak_ptr<const void> willStartOwner;
    double duration = 0.2;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    bool fromCurrent = false;
    ViewTransition transition = ViewTransition::None;
    // Entries in running that still belong to this group. When a takeover brings it to zero after
    // the commit, the group ends early instead of waiting for its timer.
    int pending = 0;
    // Set when another change takes over any one property. If a group animates alpha and geometry
    // and only alpha is taken over, geometry runs on to the end, but the completion still gets
    // false.
    bool interrupted = false;
    bool committed = false;
    bool done = false;
    double start = 0;
    TimerRef timer;
};

// One property of one view in motion. The raw pointer is for matching only; the weak pointer must
// lock to the same address, because a new view may reuse the address of a dead one.
struct PropAnim {
    std::weak_ptr<Responder> view;
    const View* id = nullptr;
    AnimProp prop = AnimProp::Alpha;
    AnimVec from{}, to{};
    int n = 0;
    std::shared_ptr<Group> group;
};

struct AnimationState {
    std::vector<std::shared_ptr<Group>> open;
    std::vector<PropAnim> running;
    // Committed groups waiting for their timer. This list is what keeps a transition group alive,
    // as it may have no entries in running.
    std::vector<std::shared_ptr<Group>> live;
    bool enabled = true;
    bool instant = false;
};

AnimationState& state() { return *kit::shared<AnimationState>(); }

TimingFunction timingFor(AnimationCurve c) {
    switch (c) {
    case AnimationCurve::EaseIn: return TimingFunction::easeIn();
    case AnimationCurve::EaseOut: return TimingFunction::easeOut();
    case AnimationCurve::Linear: return TimingFunction::linear();
    case AnimationCurve::EaseInOut: break;
    }
    return TimingFunction::easeInEaseOut();
}

void finalize(const std::shared_ptr<Group>& g, bool finished) {
    // The timer and a posted call can both lead here; the flag makes the callbacks run once.
    if (g->done) return;
    g->done = true;
    if (g->timer) g->timer->invalidate();
    auto& st = state();
    // The group leaves the shared state before its callbacks run, so a callback that starts new
    // animations doesn't meet the old entries.
    std::erase_if(st.running, [&](const PropAnim& a) { return a.group == g; });
    std::erase(st.live, g);
    markRenderDirty();
    if (g->completion) g->completion(finished);
    if (g->didStop) {
        if (!g->hasDidStopOwner || g->didStopOwner.lock()) g->didStop(g->id, finished, g->context);
    }
}

// Ends a group through the run loop, so that its callbacks don't run inside the property setter or
// the animate call that caused the end.
void finalizeLater(const std::shared_ptr<Group>& g, bool finished) {
    if (g->timer) g->timer->invalidate();
    // Removing the animations now keeps presentation values honest until the call runs.
    auto& st = state();
    std::erase_if(st.running, [&](const PropAnim& a) { return a.group == g; });
    RunLoop::main().post([g, finished] { finalize(g, finished); });
}

void commitGroup(const std::shared_ptr<Group>& g) {
    auto& st = state();
    g->committed = true;
    // A negative delay counts as zero. The will-start callback below runs at the commit, before
    // any delay has passed.
    g->start = RunLoop::main().now() + std::max(0.0, g->delay);
    if (g->willStart && !g->willStartOwner.expired()) g->willStart(g->id, g->context);
    // A transition is timed even with no entries, since its changes are applied without animation.
    // A plain group in which nothing changed skips the timer and completes on a posted call.
    const bool timed = g->pending > 0 || g->transition != ViewTransition::None;
    if (st.instant || !timed || g->duration <= 0) {
        if (g->pending == 0 && !g->interrupted && g->transition == ViewTransition::None && !st.instant) {
            finalizeLater(g, true);
        } else {
            finalizeLater(g, !g->interrupted);
        }
        return;
    }
    st.live.push_back(g);
    std::weak_ptr<Group> weak = g;
    g->timer = RunLoop::main().schedule(std::max(0.0, g->delay) + g->duration, false, std::weak_ptr<const void>(g),
                                        [weak] {
                                            if (auto gg = weak.lock()) finalize(gg, !gg->interrupted);
                                        });
}

std::shared_ptr<Group> openGroup() {
    auto& st = state();
    return st.open.empty() ? nullptr : st.open.back();
}

} // namespace

bool AnimationEngine::instant() { return state().instant; }

void AnimationEngine::willChange(View& view, AnimProp prop, const AnimVec& oldModel, const AnimVec& newModel, int n) {
    auto& st = state();
    AnimVec current = oldModel;
    bool wasAnimating = false;
    std::optional<AnimVec> sameGroupFrom;
    auto g = openGroup();
    for (auto it = st.running.begin(); it != st.running.end(); ++it) {
        if (it->id == &view && it->prop == prop && it->view.lock().get() == &view) {
            // The value on screen has to be read before the entry is erased below.
            wasAnimating = presentation(view, prop, current);
            auto old = it->group;
            // A second change in the group that is still being built replaces the first: one
            // animation from where the first began, and nothing of the group was cut short.
            if (old == g && !old->committed) sameGroupFrom = it->from;
            else old->interrupted = true;
            st.running.erase(it);
            // A group still open, such as an outer block whose property a nested block has taken
            // over, isn't ended here; its own commit reports the interruption.
            if (--old->pending <= 0 && old->committed) finalizeLater(old, false);
            // There is at most one entry per live view and property, because the old one is erased
            // before a new one is added. The erase also makes the iterator invalid.
            break;
        }
    }
    // Comes after the takeover above, so even a change without animation stops the one that was
    // running.
    if (!g || !st.enabled || st.instant) return;
    auto weak = view.weak_from_this();
    if (weak.expired()) return;
    PropAnim a;
    a.view = weak;
    a.id = &view;
    a.prop = prop;
    // Say alpha is halfway from 0 to 1 on a linear curve and a new group sets it to 0. With
    // fromCurrent it starts from 0.5; without, it starts from the model value 1.
    a.from = sameGroupFrom ? *sameGroupFrom : (g->fromCurrent && wasAnimating) ? current : oldModel;
    a.to = newModel;
    a.n = n;
    a.group = g;
    // No visible motion means no entry, and pending stays as it was.
    if (std::equal(a.from.begin(), a.from.begin() + n, a.to.begin())) return;
    ++g->pending;
    st.running.push_back(a);
    markRenderDirty();
}

bool AnimationEngine::presentation(const View& view, AnimProp prop, AnimVec& out) {
    auto st = kit::shared<AnimationState>();
    for (const auto& a : st->running) {
        if (a.id != &view || a.prop != prop) continue;
        if (a.view.lock().get() != &view) continue;
        const auto& g = *a.group;
        // A group not committed has not started: what is drawn is the model. (Only a begin left
        // without its commit is ever seen here; it must not hold the old value on screen for
        // good while touches go by the new one.)
        if (!g.committed) return false;
        double p = 1;
        if (g.duration > 0) {
            // During the delay t is negative and clamps to 0, which holds the starting value. On a
            // linear curve from 10 to 30 over 2 seconds, half a second in gives t = 0.25 and a
            // value of 15.
            const double t = (RunLoop::main().now() - g.start) / g.duration;
            p = timingFor(g.curve).evaluate(std::clamp(t, 0.0, 1.0));
        }
        out = a.to;
        for (int i = 0; i < a.n; ++i) out[std::size_t(i)] = a.from[std::size_t(i)] + (a.to[std::size_t(i)] - a.from[std::size_t(i)]) * p;
        return true;
    }
    return false;
}

void ViewAnimation::animate(double duration, const std::function<void()>& changes, Completion completion) {
    animate(duration, AnimationOptions{}, changes, std::move(completion));
}

void ViewAnimation::animate(double duration, const AnimationOptions& options, const std::function<void()>& changes,
                            Completion completion) {
    auto g = std::make_shared<Group>();
    g->duration = duration;
    g->delay = options.delay;
    g->curve = options.curve;
    g->fromCurrent = options.beginFromCurrentState;
    g->completion = std::move(completion);
    state().open.push_back(g);
    if (changes) changes();
    auto& st = state();
    // Erased by identity rather than popped, because changes() may have left a begin without its
    // commit on top of the stack.
    std::erase(st.open, g);
    commitGroup(g);
}

void ViewAnimation::transition(View&, double duration, ViewTransition transition, const std::function<void()>& changes,
                               Completion completion) {
    auto g = std::make_shared<Group>();
    g->duration = duration;
    g->transition = transition;
    g->completion = std::move(completion);
    state().open.push_back(g);
    // The content change of a flip is not interpolated: it shows at the turn.
    const bool was = state().enabled;
    state().enabled = false;
    if (changes) changes();
    state().enabled = was;
    std::erase(state().open, g);
    markRenderDirty();
    commitGroup(g);
}

void ViewAnimation::beginAnimations(const std::string& animationId, const Value& context) {
    auto g = std::make_shared<Group>();
    g->id = animationId;
    g->context = context;
    state().open.push_back(g);
}

void ViewAnimation::setAnimationDuration(double s) {
    if (auto g = openGroup()) g->duration = s;
}
void ViewAnimation::setAnimationDelay(double s) {
    if (auto g = openGroup()) g->delay = s;
}
void ViewAnimation::setAnimationCurve(AnimationCurve c) {
    if (auto g = openGroup()) g->curve = c;
}
void ViewAnimation::setAnimationBeginsFromCurrentState(bool on) {
    if (auto g = openGroup()) g->fromCurrent = on;
}
void ViewAnimation::setAnimationTransition(ViewTransition t, View&) {
    if (auto g = openGroup()) g->transition = t;
}
void ViewAnimation::setAnimationDidStop(std::weak_ptr<const void> owner,
                                        std::function<void(const std::string&, bool, const Value&)> fn) {
    if (auto g = openGroup()) {
        const std::weak_ptr<const void> none;
        // Tells an owner that was never given from one that has died: both fail to lock, but only
        // an empty weak_ptr is equivalent to none in owner order. Without an owner the callback is
        // unconditional.
        g->hasDidStopOwner = owner.owner_before(none) || none.owner_before(owner);
        g->didStopOwner = std::move(owner);
        g->didStop = std::move(fn);
    }
}
void ViewAnimation::setAnimationWillStart(std::weak_ptr<const void> owner,
                                          std::function<void(const std::string&, const Value&)> fn) {
    if (auto g = openGroup()) {
        g->willStartOwner = std::move(owner);
        g->willStart = std::move(fn);
    }
}

void ViewAnimation::commitAnimations() {
    auto& st = state();
    if (st.open.empty()) return;
    // Commits pair with the innermost begin, and the group leaves the stack first so that changes
    // made by its will-start callback don't join it.
    auto g = st.open.back();
    st.open.pop_back();
    commitGroup(g);
}

void ViewAnimation::setAnimationsEnabled(bool on) { state().enabled = on; }
bool ViewAnimation::areAnimationsEnabled() { return state().enabled; }

void ViewAnimation::performWithoutAnimation(const std::function<void()>& changes) {
    const bool was = state().enabled;
    state().enabled = false;
    if (changes) changes();
    state().enabled = was;
}

void ViewAnimation::setCompletesInstantly(bool on) { state().instant = on; }
bool ViewAnimation::completesInstantly() { return state().instant; }

// Counts groups in their delay and transitions without entries, because it looks at live groups
// and not at running.
bool ViewAnimation::hasRunningAnimations() { return !state().live.empty() || Layer::runningCount() > 0; }

// Also true for a change recorded in a group that is still open, although presentation reports
// nothing for it yet.
bool ViewAnimation::isAnimating(const View& view) {
    for (const auto& a : state().running)
        if (a.id == &view && a.view.lock().get() == &view) return true;
    return false;
}

} // namespace kit::ui
