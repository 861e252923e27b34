#pragma once
// Touches and the responder chain. One finger at a time: the screens never ask for more.

#include "kit/ui/Geometry.h"

#include <memory>

namespace kit::ui {

class View;
class Window;

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

class Touch {
public:
    [[nodiscard]] TouchPhase phase() const { return phase_; }
    [[nodiscard]] double timestamp() const { return timestamp_; }
    [[nodiscard]] int tapCount() const { return tapCount_; }
    // The view the touch began on (the hit-test result), or nullptr once that view is gone.
    [[nodiscard]] std::shared_ptr<View> view() const { return view_.lock(); }
    [[nodiscard]] std::shared_ptr<Window> window() const { return window_.lock(); }
    // Location in `view`'s coordinates; nullptr means window coordinates.
    [[nodiscard]] Point locationInView(const View* view) const;
    [[nodiscard]] Point previousLocationInView(const View* view) const;
    [[nodiscard]] Point windowLocation() const { return location_; }

private:
    friend class Window;
    friend class TouchSession;
    TouchPhase phase_ = TouchPhase::Began;
    Point location_, previous_;
    double timestamp_ = 0;
    int tapCount_ = 1;
    std::weak_ptr<View> view_;
    std::weak_ptr<Window> window_;
};

// Views and view controllers. Touches a responder does not handle climb to the next one.
class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;
    [[nodiscard]] virtual Responder* nextResponder() const { return nullptr; }

    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);

    [[nodiscard]] virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    [[nodiscard]] bool isFirstResponder() const;

    // The current first responder of the process (the text input being edited), if any.
    [[nodiscard]] static std::shared_ptr<Responder> currentFirstResponder();

protected:
    // Hooks for text inputs: called after the first-responder slot changed.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
};

} // namespace kit::ui
