#pragma once
// The drawing-side properties of a view (corner radius, border, rasterisation) and its keyed
// layer animations: basic, key-frame and transitions, all on the kit clock.

#include "kit/ui/Color.h"
#include "kit/ui/Geometry.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::ui {

class View;
class LayerAnimation;
struct PixelBuffer;

// A cubic Bezier from (0,0) to (1,1) through two control points.
struct TimingFunction {
    double c1x = 0, c1y = 0, c2x = 1, c2y = 1;
    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    static TimingFunction defaultTiming() { return {0.25, 0.1, 0.25, 1}; }
    // "linear", "easeIn", "easeOut", "easeInEaseOut", "default".
    static TimingFunction named(const std::string& name);
    // Progress (may leave 0..1 for overshooting curves) at time fraction t in 0..1.
    [[nodiscard]] double evaluate(double t) const;
};

enum class FillMode { Removed, Forwards, Backwards, Both };

// Told when a layer animation stops; `finished` is false when it was removed or replaced early.
class LayerAnimationDelegate {
public:
    virtual ~LayerAnimationDelegate() = default;
    virtual void animationDidStart(LayerAnimation& /*animation*/) {}
    virtual void animationDidStop(LayerAnimation& /*animation*/, bool /*finished*/) {}
};

class LayerAnimation : public std::enable_shared_from_this<LayerAnimation> {
public:
    virtual ~LayerAnimation() = default;
    double duration = 0.25;
    double beginOffset = 0; // delay after adding
    double repeatCount = 0;
    bool autoreverses = false;
    TimingFunction timing = TimingFunction::defaultTiming();
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    std::weak_ptr<LayerAnimationDelegate> delegate;
    // Alternatively a plain callback (used when no delegate object is convenient).
    std::function<void(LayerAnimation&, bool finished)> didStop;

    // Total active time including repeats and autoreverse.
    [[nodiscard]] double activeDuration() const;
    // Progress 0..1 (after timing) at `elapsed` seconds since the animation began.
    [[nodiscard]] double progressAt(double elapsed) const;
};

// Animates one numeric key path: "opacity", "transform.scale", "transform.scale.x",
// "transform.scale.y", "transform.rotation", "transform.rotation.z", "transform.translation.x",
// "transform.translation.y", "position.x", "position.y", "cornerRadius".
class BasicAnimation : public LayerAnimation {
public:
    explicit BasicAnimation(std::string keyPath = {}) : keyPath(std::move(keyPath)) {}
    std::string keyPath;
    std::optional<double> fromValue;
    std::optional<double> toValue;
    std::optional<double> byValue;
};

// Values at key times (even spacing when keyTimes is empty). For "transform" each value is a
// uniform scale.
class KeyframeAnimation : public LayerAnimation {
public:
    explicit KeyframeAnimation(std::string keyPath = {}) : keyPath(std::move(keyPath)) {}
    std::string keyPath;
    std::vector<double> values;
    std::vector<double> keyTimes;
    std::vector<TimingFunction> timingFunctions;
};

// A transition of the whole layer: type "fade", "moveIn", "push", "reveal"; subtype
// "fromTop", "fromBottom", "fromLeft", "fromRight".
class TransitionAnimation : public LayerAnimation {
public:
    TransitionAnimation() { timing = TimingFunction::defaultTiming(); }
    std::string type = "fade";
    std::string subtype;
};

struct TransitionState {
    std::string type;
    std::string subtype;
    double progress = 0; // 0..1 after timing
    // The layer's look when the transition was added: what the new look moves in over (or
    // pushes away, or slides off). Null when no renderer took a picture of it.
    std::shared_ptr<const PixelBuffer> before;
};

class Layer {
public:
    explicit Layer(View& view) : view_(&view) {}
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    [[nodiscard]] double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r);
    [[nodiscard]] double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w);
    [[nodiscard]] const Color& borderColor() const { return borderColor_; }
    void setBorderColor(const Color& c);
    // Mirror the view's clipsToBounds and alpha.
    [[nodiscard]] bool masksToBounds() const;
    void setMasksToBounds(bool on);
    [[nodiscard]] double opacity() const;
    void setOpacity(double o);
    // Accepted and kept; they change nothing drawn.
    [[nodiscard]] bool shouldRasterize() const { return rasterize_; }
    void setShouldRasterize(bool on) { rasterize_ = on; }
    [[nodiscard]] double rasterizationScale() const { return rasterScale_; }
    void setRasterizationScale(double s) { rasterScale_ = s; }
    double shadowOpacity = 0;
    double shadowRadius = 3;
    Point shadowOffset{0, -3};
    Color shadowColor = Color::black();

    // Keyed animations. Adding under a used key replaces (the old one stops, not finished);
    // an empty key gets a unique one.
    void addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key = {});
    [[nodiscard]] std::shared_ptr<LayerAnimation> animationForKey(const std::string& key) const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    [[nodiscard]] std::vector<std::string> animationKeys() const;
    [[nodiscard]] bool hasAnimations() const { return !animations_.empty(); }

    // What the renderer shows now: model values with the running animations applied.
    [[nodiscard]] double presentationOpacity(double modelOpacity) const;
    [[nodiscard]] AffineTransform presentationTransform(const AffineTransform& model) const;
    [[nodiscard]] Point presentationOffset() const; // "position.x/y" deltas
    [[nodiscard]] std::vector<TransitionState> activeTransitions() const;

    [[nodiscard]] View& view() const { return *view_; }
    // Layer animations running anywhere in the process (the renderer keeps drawing while > 0).
    [[nodiscard]] static int runningCount();
    // The renderer's picture of a view as it looks now, which a transition keeps as its
    // starting look. Installed by whatever draws the window; without one, transitions start
    // from nothing.
    using Snapshotter = std::function<std::shared_ptr<const PixelBuffer>(View&)>;
    static void setTransitionSnapshotter(Snapshotter snapshotter);

private:
    struct Running {
        std::shared_ptr<LayerAnimation> animation;
        std::shared_ptr<const PixelBuffer> before; // transitions
        std::string key;
        double begin = 0;
        bool ended = false;
        std::uint64_t serial = 0;
    };
    void finish(const std::string& key, std::uint64_t serial);
    void stop(Running r, bool finished, bool later);
    [[nodiscard]] std::optional<double> valueOf(const std::string& keyPath, double model) const;
    std::vector<Running> animations_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    View* view_;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    bool rasterize_ = false;
    double rasterScale_ = 1;
    std::uint64_t serial_ = 0;
    std::uint64_t uniqueKey_ = 0;
};

} // namespace kit::ui
