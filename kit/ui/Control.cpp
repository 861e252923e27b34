/*
 * Turns touches into highlight changes, tracking calls and events, and runs the actions registered
 * for those events. A touch handler updates the inside flag, the highlight and the tracking hooks
 * first, then sends its event mask through sendActionsForControlEvents, which picks the entries of
 * targets_ that share a bit with it. The setters report real changes through stateDidChange, so a
 * subclass refreshes its look before the touch's actions run. The control must be owned by a
 * shared_ptr, because sending keeps it alive through shared_from_this().
 */
#include "kit/ui/Control.h"

#include "kit/ui/GestureRecognizer.h"

#include <algorithm>

namespace kit::ui {

namespace {
// Compares control blocks, not pointers: a weak_ptr whose owner has died still has its block and
// is not empty, so an expired owner is told apart from no owner at all.
bool isEmptyWeak(const std::weak_ptr<const void>& w) {
    const std::weak_ptr<const void> none;
    return !w.owner_before(none) && !none.owner_before(w);
}
} // namespace

void Control::addTarget(std::weak_ptr<const void> owner, std::string name, Action action, unsigned events) {
    const bool hasOwner = !isEmptyWeak(owner);
    const void* id = owner.lock().get();
    for (auto& t : targets_) {
        // A match only widens the mask and keeps the stored action: TouchDown (1) followed by
        // TouchUpInside (64) leaves one entry with 65. Unnamed actions are not merged, so adding
        // one twice runs it twice.
        if (t.hasOwner == hasOwner && t.ownerId == id && t.name == name && !name.empty()) {
            t.events |= events;
            return;
        }
    }
    targets_.push_back({std::move(owner), hasOwner, id, std::move(name), events, std::move(action)});
}

void Control::addAction(unsigned events, Action action, std::string name) {
    if (!name.empty()) {
        for (auto& t : targets_)
            if (!t.hasOwner && t.name == name) {
                t.events |= events;
                return;
            }
    }
    targets_.push_back({{}, false, nullptr, std::move(name), events, std::move(action)});
}

void Control::removeTarget(const void* owner, unsigned events, const std::string& name) {
    for (auto& t : targets_) {
        if (owner && t.ownerId != owner) continue;
        if (!name.empty() && t.name != name) continue;
        // Clears only the given bits, so an entry for 65 that loses 64 still answers to 1; it is
        // erased below once no bit is left.
        t.events &= ~events;
    }
    std::erase_if(targets_, [](const Target& t) { return t.events == 0; });
}

std::size_t Control::actionCount(unsigned events) const {
    return std::size_t(std::count_if(targets_.begin(), targets_.end(), [&](const Target& t) {
        return (t.events & events) && (!t.hasOwner || !t.owner.expired());
    }));
}

void Control::sendActionsForControlEvents(unsigned events, const Touch* touch) {
    auto keep = shared_from_this();
    // Because of the copy, a target removed by an earlier action still runs in this send, and one
    // added waits for the next.
    const auto targets = targets_; // an action may change the targets
    for (const auto& t : targets) {
        if (!(t.events & events)) continue;
        if (t.hasOwner) {
            // The lock holds the owner for the whole call, so the action cannot outlive it even if
            // it drops the last other reference.
            auto owner = t.owner.lock();
            if (!owner) continue;
            t.action(*this, touch);
        } else {
            t.action(*this, touch);
        }
    }
}

void Control::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Written directly rather than through setHighlighted, so stateDidChange runs once, with both
    // flags already settled.
    if (!on) highlighted_ = false;
    markRenderDirty();
    stateDidChange();
}

void Control::setSelected(bool on) {
    if (selected_ == on) return;
    selected_ = on;
    markRenderDirty();
    stateDidChange();
}

void Control::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    markRenderDirty();
    stateDidChange();
}

unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

std::string Control::stateText() const {
    std::string s;
    auto add = [&](const char* w) {
        if (!s.empty()) s += ',';
        s += w;
    };
    if (highlighted_) add("highlighted");
    if (selected_) add("selected");
    if (!enabled_) add("disabled");
    return s.empty() ? "normal" : s;
}

void Control::dumpAttributes(std::string& out) const { out += " state=" + stateText(); }

bool Control::beginTracking(const Touch&) { return true; }
bool Control::continueTracking(const Touch&) { return true; }
void Control::endTracking(const Touch*) {}
void Control::cancelTracking(const Touch*) {}

void Control::touchesBegan(const Touch& touch) {
    if (!enabled_) {
        View::touchesBegan(touch);
        return;
    }
    auto keep = shared_from_this();
    touchInside_ = true;
    tracking_ = beginTracking(touch);
    setHighlighted(true);
    unsigned events = ControlEventTouchDown;
    // Both bits go out in one send, so an action registered for both runs once on a repeated tap.
    if (touch.tapCount() > 1) events |= ControlEventTouchDownRepeat;
    sendActionsForControlEvents(events, &touch);
}

void Control::touchesMoved(const Touch& touch) {
    if (!enabled_) {
        View::touchesMoved(touch);
        return;
    }
    auto keep = shared_from_this();
    // Must be read before the flag is overwritten, as the change is what yields enter or exit:
    // leaving sends DragOutside | DragExit, 8 | 32 = 40.
    const bool wasInside = touchInside_;
    touchInside_ = pointInside(touch.locationInView(this));
    setHighlighted(touchInside_);
    if (tracking_) tracking_ = continueTracking(touch);
    unsigned events = touchInside_ ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    if (wasInside != touchInside_) events |= touchInside_ ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    sendActionsForControlEvents(events, &touch);
}

void Control::touchesEnded(const Touch& touch) {
    if (!enabled_) {
        View::touchesEnded(touch);
        return;
    }
    auto keep = shared_from_this();
    touchInside_ = pointInside(touch.locationInView(this));
    // The highlight goes before the actions run, so what they set sticks.
    setHighlighted(false);
    if (tracking_) endTracking(&touch);
    tracking_ = false;
    sendActionsForControlEvents(touchInside_ ? ControlEventTouchUpInside : ControlEventTouchUpOutside, &touch);
    // Cleared after the send, so actions can still read isTouchInside(); isTracking() is already
    // false for them.
    touchInside_ = false;
}

void Control::touchesCancelled(const Touch& touch) {
    // There is no enabled check here, so a control disabled in mid-touch still ends its tracking.
    auto keep = shared_from_this();
    setHighlighted(false);
    if (tracking_) cancelTracking(&touch);
    tracking_ = false;
    touchInside_ = false;
    sendActionsForControlEvents(ControlEventTouchCancel, &touch);
}

bool Control::claimsTouchFrom(const GestureRecognizer& r) const {
    if (!enabled_) return false;
    if (auto* tap = dynamic_cast<const TapGestureRecognizer*>(&r)) return tap->numberOfTapsRequired == 1;
    return false;
}

} // namespace kit::ui
