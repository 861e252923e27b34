#pragma once
// A scroll view: its bounds origin is the content offset. Drags come from its own pan
// recogniser; deceleration, paging snaps and animated offsets run on the kit clock. Delegate
// calls come in the platform's order; `decelerating` is false inside did-end-dragging and
// becomes true after it returns when the view will decelerate.

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/View.h"

#include <memory>

namespace kit::ui {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // Velocity in points per millisecond; the delegate may change the target offset.
    virtual void scrollViewWillEndDragging(ScrollView&, Point /*velocity*/, Point& /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;
    [[nodiscard]] std::string className() const override { return "ScrollView"; }

    [[nodiscard]] Size contentSize() const { return contentSize_; }
    void setContentSize(Size s);
    [[nodiscard]] Point contentOffset() const { return bounds().origin; }
    // Not animated: cancels any running scroll animation or deceleration. Animated: moves over
    // 0.3 s, did-scroll on every step, then did-end-scrolling-animation.
    void setContentOffset(Point offset, bool animated = false);
    [[nodiscard]] const EdgeInsets& contentInset() const { return inset_; }
    void setContentInset(const EdgeInsets& e) { inset_ = e; }
    void scrollRectToVisible(const Rect& rect, bool animated);
    // The offsets a scroll may rest at.
    [[nodiscard]] Point minimumContentOffset() const;
    [[nodiscard]] Point maximumContentOffset() const;

    bool pagingEnabled = false;
    bool bounces = true;
    bool alwaysBounceVertical = false;
    bool alwaysBounceHorizontal = false;
    bool showsHorizontalScrollIndicator = true;
    bool showsVerticalScrollIndicator = true;
    bool scrollsToTop = true;
    bool delaysContentTouches = true;
    bool directionalLockEnabled = false;
    double decelerationRate = 0.998;
    [[nodiscard]] bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on);

    [[nodiscard]] bool isDragging() const { return dragging_; }
    [[nodiscard]] bool isDecelerating() const { return decelerating_; }
    [[nodiscard]] bool isTracking() const { return tracking_; }
    [[nodiscard]] bool isScrollAnimating() const { return mover_ != nullptr; }

    void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }
    [[nodiscard]] std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return delegate_.lock(); }
    [[nodiscard]] std::shared_ptr<PanGestureRecognizer> panGestureRecognizer() const { return pan_; }

    // Whether a drag along that axis can scroll (content larger, or always-bounce set).
    [[nodiscard]] bool canScrollHorizontally() const;
    [[nodiscard]] bool canScrollVertically() const;

protected:
    // Every change of the offset lands here after it is applied (tables tile their rows).
    virtual void contentOffsetDidChange() {}
    void applyOffset(Point p);

private:
    friend class ScrollPanRecognizer;
    struct Mover;
    void setUp();
    void panned(PanGestureRecognizer& pan);
    void stopMotion();
    void startMotion(Point target, double duration, bool fling);
    void step();
    [[nodiscard]] Point clamp(Point p) const;
    [[nodiscard]] Point rubberBand(Point p) const;

    Size contentSize_;
    EdgeInsets inset_;
    bool scrollEnabled_ = true;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool tracking_ = false;
    Point dragStartOffset_;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<Mover> mover_;
};

} // namespace kit::ui
