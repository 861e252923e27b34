#pragma once
// Internal to kit/ui: the bookkeeping behind ViewAnimation and the presentation values.

#include <array>
#include <memory>

namespace kit::ui {

class View;

enum class AnimProp { Geometry = 0, Alpha, Transform, Background };
using AnimVec = std::array<double, 6>;

class AnimationEngine {
public:
    // A model value of `view` is about to change from `oldModel` to `newModel`. Inside an open
    // animation this records a presentation animation; either way it takes over any running
    // animation of that property (which then reports not finished).
    static void willChange(View& view, AnimProp prop, const AnimVec& oldModel, const AnimVec& newModel, int n);
    // The presentation value of a property when it is animating.
    static bool presentation(const View& view, AnimProp prop, AnimVec& out);
    static bool instant();
};

} // namespace kit::ui
