#pragma once
// View animations on the kit clock. Inside an animation the model value of frame, bounds,
// centre, alpha, transform and background colour changes at once; the presentation value
// moves from the old value to the new over the duration. Completions and did-stop calls come
// from the main run loop: finished = true at the end, false when a later change took over.

#include "kit/base/Value.h"

#include <functional>
#include <memory>
#include <string>

namespace kit::ui {

class View;

enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };
enum class ViewTransition { None = 0, FlipFromLeft = 1, FlipFromRight = 2, CurlUp = 3, CurlDown = 4 };

struct AnimationOptions {
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    bool beginFromCurrentState = false;
    bool allowUserInteraction = false;
};

class ViewAnimation {
public:
    using Completion = std::function<void(bool finished)>;
    // Block animations.
    static void animate(double duration, const std::function<void()>& changes, Completion completion = {});
    static void animate(double duration, const AnimationOptions& options, const std::function<void()>& changes,
                        Completion completion = {});
    // A transition of one view's content (flip): the changes apply at once, the completion comes
    // after the duration.
    static void transition(View& view, double duration, ViewTransition transition,
                           const std::function<void()>& changes, Completion completion = {});

    // Named begin/commit animations.
    static void beginAnimations(const std::string& animationId = {}, const Value& context = {});
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationBeginsFromCurrentState(bool on);
    static void setAnimationTransition(ViewTransition transition, View& view);
    // The did-stop callback (animation id, finished, context); it is dropped once `owner` dies.
    static void setAnimationDidStop(std::weak_ptr<const void> owner,
                                    std::function<void(const std::string& animationId, bool finished,
                                                       const Value& context)> didStop);
    static void setAnimationWillStart(std::weak_ptr<const void> owner,
                                      std::function<void(const std::string& animationId, const Value& context)> fn);
    static void commitAnimations();

    // Changes outside any animation are instant; setAnimationsEnabled(false) makes changes
    // inside animations instant too (completions still run).
    static void setAnimationsEnabled(bool on);
    [[nodiscard]] static bool areAnimationsEnabled();
    static void performWithoutAnimation(const std::function<void()>& changes);

    // Tests that don't care about motion: every animation (view and layer) finishes at once,
    // reporting finished = true.
    static void setCompletesInstantly(bool on);
    [[nodiscard]] static bool completesInstantly();

    // Whether any view or layer animation is running (the renderer keeps drawing frames).
    [[nodiscard]] static bool hasRunningAnimations();
    // Whether `view` has a running view animation.
    [[nodiscard]] static bool isAnimating(const View& view);
};

} // namespace kit::ui
