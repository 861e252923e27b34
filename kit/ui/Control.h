#pragma once
// Controls: touch tracking, states and target-action events.

#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit::ui {

enum ControlEvents : unsigned {
    ControlEventTouchDown = 1u << 0,
    ControlEventTouchDownRepeat = 1u << 1,
    ControlEventTouchDragInside = 1u << 2,
    ControlEventTouchDragOutside = 1u << 3,
    ControlEventTouchDragEnter = 1u << 4,
    ControlEventTouchDragExit = 1u << 5,
    ControlEventTouchUpInside = 1u << 6,
    ControlEventTouchUpOutside = 1u << 7,
    ControlEventTouchCancel = 1u << 8,
    ControlEventValueChanged = 1u << 12,
    ControlEventEditingDidBegin = 1u << 16,
    ControlEventEditingChanged = 1u << 17,
    ControlEventEditingDidEnd = 1u << 18,
    ControlEventEditingDidEndOnExit = 1u << 19,
    ControlEventAllTouchEvents = 0x00000FFFu,
    ControlEventAllEditingEvents = 0x000F0000u,
    ControlEventAllEvents = 0xFFFFFFFFu,
};

enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1u << 0,
    ControlStateDisabled = 1u << 1,
    ControlStateSelected = 1u << 2,
};

class Control : public View {
public:
    using Action = std::function<void(Control& sender, const Touch* touch)>;
    using View::View;
    [[nodiscard]] std::string className() const override { return "Control"; }

    // Target-action. Adding the same (owner, name, events) twice keeps one; actions run only
    // while their owner lives.
    void addTarget(std::weak_ptr<const void> owner, std::string name, Action action, unsigned events);
    // An action without an owner (lives as long as the control).
    void addAction(unsigned events, Action action, std::string name = {});
    // Removes the owner's actions (all owners when nullptr) for these events, by name when given.
    void removeTarget(const void* owner, unsigned events = ControlEventAllEvents, const std::string& name = {});
    void removeAllTargets() { removeTarget(nullptr); }
    [[nodiscard]] std::size_t actionCount(unsigned events = ControlEventAllEvents) const;
    // Sends the actions registered for `events` (in the order they were added).
    void sendActionsForControlEvents(unsigned events, const Touch* touch = nullptr);

    [[nodiscard]] bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool on);
    [[nodiscard]] bool isSelected() const { return selected_; }
    virtual void setSelected(bool on);
    [[nodiscard]] bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on);
    [[nodiscard]] unsigned state() const;
    [[nodiscard]] bool isTracking() const { return tracking_; }
    [[nodiscard]] bool isTouchInside() const { return touchInside_; }

    // Tracking hooks, overridable. Returning false from begin/continue stops tracking.
    virtual bool beginTracking(const Touch& touch);
    virtual bool continueTracking(const Touch& touch);
    virtual void endTracking(const Touch* touch);
    virtual void cancelTracking(const Touch* touch);

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    [[nodiscard]] bool claimsTouchFrom(const GestureRecognizer& r) const override;
    void dumpAttributes(std::string& out) const override;

protected:
    // State changes (enabled, selected, highlighted) land here.
    virtual void stateDidChange() {}
    [[nodiscard]] std::string stateText() const;

private:
    struct Target {
        std::weak_ptr<const void> owner;
        bool hasOwner = false;
        const void* ownerId = nullptr;
        std::string name;
        unsigned events = 0;
        Action action;
    };
    std::vector<Target> targets_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
};

} // namespace kit::ui
