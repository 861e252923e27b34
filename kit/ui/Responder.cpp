/*
 * Passes unhandled touches up the responder chain and tracks the first responder in one shared
 * slot. The default touch handlers forward to nextResponder() until an override stops the climb or
 * the chain ends. The slot is weak, so it keeps no responder alive and reads as empty once its
 * holder is gone.
 */
#include "kit/ui/Responder.h"

#include "kit/base/Shared.h"
#include "kit/ui/View.h"

namespace kit::ui {

namespace {
struct FirstResponderSlot {
    std::weak_ptr<Responder> responder;
};
} // namespace

Point Touch::locationInView(const View* view) const { return view ? view->convertPointFrom(location_, nullptr) : location_; }

Point Touch::previousLocationInView(const View* view) const {
    return view ? view->convertPointFrom(previous_, nullptr) : previous_;
}

void Responder::touchesBegan(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesBegan(t);
}
void Responder::touchesMoved(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesMoved(t);
}
void Responder::touchesEnded(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesEnded(t);
}
void Responder::touchesCancelled(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesCancelled(t);
}

std::shared_ptr<Responder> Responder::currentFirstResponder() {
    return kit::shared<FirstResponderSlot>()->responder.lock();
}

bool Responder::isFirstResponder() const {
    auto cur = currentFirstResponder();
    return cur && cur.get() == this;
}

// A holder whose resignFirstResponder() returns false blocks the takeover. The slot is written
// before the hook runs, so didBecomeFirstResponder() already sees this object as first responder.
bool Responder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    auto cur = currentFirstResponder();
    if (cur.get() == this) return true;
    if (cur && !cur->resignFirstResponder()) return false;
    auto self = weak_from_this();
    if (self.expired()) return false; // only shared-owned responders can hold the slot
    kit::shared<FirstResponderSlot>()->responder = self;
    didBecomeFirstResponder();
    return true;
}

// Returns true for a non-holder too, without touching the slot or calling the hook.
bool Responder::resignFirstResponder() {
    auto slot = kit::shared<FirstResponderSlot>();
    auto cur = slot->responder.lock();
    if (cur.get() != this) return true;
    slot->responder.reset();
    didResignFirstResponder();
    return true;
}

} // namespace kit::ui
