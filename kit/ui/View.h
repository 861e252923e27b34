#pragma once
// The view tree: geometry, ordered subviews, appearance, layout, hit testing and the hooks
// subclasses override. Model values change at once; animations (Animation.h) only change what
// the renderer sees through the presentation accessors.

#include "kit/ui/Color.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/Responder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit::ui {

class GestureRecognizer;
class GraphicsContext;
class Layer;
class ViewController;
class Window;

enum class ContentMode {
    ScaleToFill = 0, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right,
    TopLeft, TopRight, BottomLeft, BottomRight
};

// Where a picture of `imageSize` lands inside `bounds` for a content mode.
[[nodiscard]] Rect rectForContentMode(ContentMode mode, Size imageSize, const Rect& bounds);

enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

// Bumped by every change that can alter what is drawn: the renderer redraws when it moved.
[[nodiscard]] std::uint64_t renderGeneration();
void markRenderDirty();

using ViewRef = std::shared_ptr<View>;

class View : public Responder {
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The name the view dump prints. App classes override it with their own name.
    [[nodiscard]] virtual std::string className() const { return "View"; }

    // --- geometry (model values) ---
    [[nodiscard]] Rect frame() const;
    virtual void setFrame(const Rect& frame);
    [[nodiscard]] Rect bounds() const { return {boundsOrigin_, size_}; }
    // Keeps the centre: a new size grows or shrinks around it.
    void setBounds(const Rect& bounds);
    [[nodiscard]] Point center() const { return {origin_.x + size_.width / 2, origin_.y + size_.height / 2}; }
    void setCenter(Point center);
    [[nodiscard]] const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& t);

    // --- presentation values (what is on screen while animations run) ---
    [[nodiscard]] Rect presentationFrame() const;
    [[nodiscard]] Rect presentationBounds() const;
    [[nodiscard]] double presentationAlpha() const;
    [[nodiscard]] AffineTransform presentationTransform() const;
    [[nodiscard]] Color presentationBackgroundColor() const;

    // --- tags ---
    [[nodiscard]] int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view if its tag matches, else the first match depth-first in subview order.
    [[nodiscard]] std::shared_ptr<View> viewWithTag(int tag);

    // --- the tree ---
    [[nodiscard]] std::shared_ptr<View> superview() const;
    [[nodiscard]] View* superviewPtr() const { return superview_; }
    [[nodiscard]] const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // Adding a view that has a superview moves it (to the top here).
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviews(std::size_t a, std::size_t b);
    void removeFromSuperview();
    [[nodiscard]] bool isDescendantOf(const View* view) const;
    [[nodiscard]] Window* window() const;
    [[nodiscard]] std::shared_ptr<View> sharedFromThis() { return std::static_pointer_cast<View>(shared_from_this()); }

    // Hooks around moves in the tree.
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* /*subview*/) {}
    virtual void willRemoveSubview(View* /*subview*/) {}

    // --- appearance ---
    [[nodiscard]] bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    [[nodiscard]] double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    [[nodiscard]] const Color& backgroundColor() const { return background_; }
    void setBackgroundColor(const Color& color);
    [[nodiscard]] bool clipsToBounds() const { return clips_; }
    void setClipsToBounds(bool clips);
    [[nodiscard]] bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    [[nodiscard]] ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    [[nodiscard]] Layer& layer();
    [[nodiscard]] const Layer& layer() const;

    // --- interaction ---
    [[nodiscard]] bool isUserInteractionEnabled() const { return interaction_; }
    void setUserInteractionEnabled(bool on) { interaction_ = on; }
    [[nodiscard]] bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool on) { exclusiveTouch_ = on; }
    [[nodiscard]] bool isMultipleTouchEnabled() const { return multiTouch_; }
    void setMultipleTouchEnabled(bool on) { multiTouch_ = on; }

    // --- layout ---
    [[nodiscard]] unsigned autoresizingMask() const { return autoresizing_; }
    void setAutoresizingMask(unsigned mask) { autoresizing_ = mask; }
    [[nodiscard]] bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    [[nodiscard]] bool needsLayout() const { return needsLayout_; }
    // Runs layoutSubviews here and below where a layout is pending.
    void layoutIfNeeded();
    [[nodiscard]] virtual Size sizeThatFits(Size size) const { return size_.width == 0 && size_.height == 0 ? size : size_; }
    virtual void sizeToFit();

    // --- drawing ---
    // Asks for a redraw of this view's own content.
    void setNeedsDisplay();
    [[nodiscard]] std::uint64_t displayGeneration() const { return displayGeneration_; }
    // The view's own content, drawn by the renderer after the background and before subviews,
    // in bounds coordinates. The base draws nothing.
    virtual void draw(GraphicsContext& context, const Rect& rect);

    // --- coordinates ---
    [[nodiscard]] Point convertPointTo(Point p, const View* to) const;     // to == nullptr: window
    [[nodiscard]] Point convertPointFrom(Point p, const View* from) const; // from == nullptr: window
    [[nodiscard]] Rect convertRectTo(const Rect& r, const View* to) const;
    [[nodiscard]] Rect convertRectFrom(const Rect& r, const View* from) const;
    // Maps between this view's bounds space and its superview's.
    [[nodiscard]] Point pointFromSuperview(Point p) const;
    [[nodiscard]] Point pointToSuperview(Point p) const;

    // --- hit testing ---
    // The deepest visible, interactive view containing `p` (in this view's bounds space).
    [[nodiscard]] virtual View* hitTest(Point p);
    [[nodiscard]] virtual bool pointInside(Point p) const;

    // --- gestures ---
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    [[nodiscard]] const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
        return recognizers_;
    }
    // Asked before a recogniser attached here or above begins on a touch that hit this view.
    [[nodiscard]] virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer);
    // A control under an ancestor's recogniser keeps its own touch: a button beats a single-tap
    // recogniser of its superview, a slider beats swipes and pans.
    [[nodiscard]] virtual bool claimsTouchFrom(const GestureRecognizer& /*ancestorRecognizer*/) const { return false; }

    // --- responder chain ---
    [[nodiscard]] Responder* nextResponder() const override;
    // The controller whose view this is (not inherited by subviews).
    [[nodiscard]] ViewController* viewController() const { return controller_; }
    // Resigns the first responder if it lies here or below.
    bool endEditing(bool force);

    // --- the view dump ---
    // Appended after the common fields: ` text="…"`, ` image="…"`, ` state=…`.
    virtual void dumpAttributes(std::string& out) const;
    // Parts of a composite control (a button's title label) stay out of the dump.
    [[nodiscard]] bool isHiddenFromDump() const { return dumpHidden_; }
    void setHiddenFromDump(bool on) { dumpHidden_ = on; }

protected:
    // A geometry change of the bounds size: lays out subviews by their autoresizing masks.
    virtual void boundsSizeDidChange(Size oldSize);

private:
    friend class ViewController;
    friend class AnimationEngine;
    friend class GestureRecognizer;
    void attach(std::shared_ptr<View> view, std::size_t index);
    void detachFromSuperview(bool notify);
    void notifyWindowChange(Window* oldWindow, Window* newWindow);
    void setGeometry(Point origin, Size size, Point boundsOrigin);
    void autoresize(Size oldSize, Size newSize);

    Point origin_;       // untransformed frame origin in the superview
    Size size_;          // bounds size
    Point boundsOrigin_; // bounds origin (a scroll view's content offset)
    AffineTransform transform_;
    int tag_ = 0;
    bool hidden_ = false;
    double alpha_ = 1;
    Color background_ = Color::clear();
    bool clips_ = false;
    bool opaque_ = true;
    bool interaction_ = true;
    bool exclusiveTouch_ = false;
    bool multiTouch_ = false;
    bool needsLayout_ = false;
    bool dumpHidden_ = false;
    bool autoresizesSubviews_ = true;
    unsigned autoresizing_ = AutoresizingNone;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::uint64_t displayGeneration_ = 0;
    View* superview_ = nullptr;
    ViewController* controller_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::unique_ptr<Layer> layer_;
};

} // namespace kit::ui
