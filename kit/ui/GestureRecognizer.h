#pragma once
// Gesture recognisers: tap, long press, swipe and pan. They see a touch before the view it hit;
// one that recognises cancels that view's touch and shuts out the other recognisers of the
// touch (unless a delegate lets them run together).

#include "kit/ui/Geometry.h"
#include "kit/ui/Responder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit::ui {

class View;
class GestureRecognizer;
class TouchSession;

enum class GestureState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };
inline constexpr GestureState GestureRecognized = GestureState::Ended;

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& /*recognizer*/) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& /*recognizer*/, const Touch& /*touch*/) {
        return true;
    }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer& /*a*/, GestureRecognizer& /*b*/) {
        return false;
    }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    GestureRecognizer() = default;
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    [[nodiscard]] virtual std::string className() const { return "GestureRecognizer"; }

    // Actions run while `owner` lives; adding the same (owner, name) twice keeps one.
    void addTarget(std::weak_ptr<const void> owner, std::string name, Action action);
    void addTarget(std::weak_ptr<const void> owner, Action action) { addTarget(std::move(owner), {}, std::move(action)); }
    void addAction(Action action); // no owner: runs as long as the recogniser does
    void removeTarget(const void* owner); // nullptr removes every action

    [[nodiscard]] GestureState state() const { return state_; }
    [[nodiscard]] View* view() const { return view_; }
    [[nodiscard]] bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    bool cancelsTouchesInView = true;
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }
    [[nodiscard]] std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }

    // Where the touch is now, in `view`'s coordinates (window when nullptr).
    [[nodiscard]] Point locationInView(const View* view) const;
    [[nodiscard]] int numberOfTouches() const { return tracking_ ? 1 : 0; }

    // Subclass hooks, in window coordinates through the touch.
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);
    virtual void reset();

protected:
    // Moves the state machine. A start (Began, or Ended from Possible) may be refused: the
    // recogniser then fails. Actions run for began, changed, ended and cancelled.
    void setState(GestureState state);
    [[nodiscard]] Point startLocation() const { return start_; } // window coordinates
    [[nodiscard]] double startTime() const { return startTime_; }

private:
    friend class View;
    friend class Window;
    friend class TouchSession;
    virtual void detachedFromView();
    struct Target {
        std::weak_ptr<const void> owner;
        bool hasOwner = false;
        const void* ownerId = nullptr;
        std::string name;
        Action action;
    };
    void fireActions();
    std::vector<Target> targets_;
    GestureState state_ = GestureState::Possible;
    View* view_ = nullptr;
    std::weak_ptr<TouchSession> session_;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    bool enabled_ = true;
    bool tracking_ = false;
    Point start_, last_;
    double startTime_ = 0;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    [[nodiscard]] std::string className() const override { return "TapGestureRecognizer"; }
    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    ~LongPressGestureRecognizer() override;
    [[nodiscard]] std::string className() const override { return "LongPressGestureRecognizer"; }
    double minimumPressDuration = 0.5;
    double allowableMovement = 10; // 0: any movement before recognition fails the press
    int numberOfTouchesRequired = 1;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void reset() override;

private:
    std::shared_ptr<void> timer_;
};

enum SwipeDirection : unsigned { SwipeRight = 1, SwipeLeft = 2, SwipeUp = 4, SwipeDown = 8 };

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    [[nodiscard]] std::string className() const override { return "SwipeGestureRecognizer"; }
    unsigned direction = SwipeRight;
    int numberOfTouchesRequired = 1;
    // Distance along the direction that makes a swipe.
    double minimumDistance = 30;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    [[nodiscard]] std::string className() const override { return "PanGestureRecognizer"; }
    // Movement before the pan begins (a still press is never a pan).
    double hysteresis = 10;
    [[nodiscard]] Point translationInView(const View* view) const;
    void setTranslation(Point t, const View* view);
    // Points per second in `view`'s coordinates, from the last movement.
    [[nodiscard]] Point velocityInView(const View* view) const;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

protected:
    // Asked once the movement passes the hysteresis: may this pan begin for that translation?
    [[nodiscard]] virtual bool shouldBeginForTranslation(Point /*translation*/) { return true; }

private:
    Point origin_; // window location the translation counts from
    Point velocity_;
    Point prevLoc_;
    double prevTime_ = 0;
};

} // namespace kit::ui
