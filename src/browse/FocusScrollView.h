#pragma once
// The focus carousel at the top left of the home page: a horizontally paged strip of large
// MV tiles that advances by itself every 5 s, wraps around from the last item to the first
// and back, shows the current item's title and singer in a dark caption bar and marks the
// current page with picture dots. A tap on a page reports the item's index to the delegate.
//
// The strip holds n + 2 pages for n items: a copy of the last item, the items, a copy of the
// first. The auto-advance timer dies with the carousel and when it leaves its superview.

#include "src/model/Video.h"

#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"

#include <memory>
#include <vector>

namespace kit {
class Timer;
}
namespace kit::ui {
class ImageView;
class Label;
} // namespace kit::ui

namespace qelu {

class MyPageControl;
class MVItemView;

class FocusScrollViewDelegate {
public:
    virtual ~FocusScrollViewDelegate() = default;
    virtual void playVideo(int /*index*/) {}
};

class FocusScrollView : public kit::ui::View, public kit::ui::ScrollViewDelegate {
public:
    static constexpr double kAdvanceInterval = 5.0;

    // init: the fixed views; the host sets the frame and the delegate.
    [[nodiscard]] static std::shared_ptr<FocusScrollView> create();
    FocusScrollView();
    ~FocusScrollView() override;
    [[nodiscard]] std::string className() const override { return "FocusScrollView"; }

    // configScrollView:withFrame:withArray: rebuilds the strip for the items (n >= 1; an empty
    // list changes nothing) and restarts the timer. The host view is not used.
    void configScrollView(kit::ui::View* host, const kit::ui::Rect& frame, std::vector<VideoPtr> items);

    void startTimer();
    void stopTimer();
    [[nodiscard]] bool isTimerRunning() const;
    // One step of auto-advance.
    void scrollToNextPage();
    // The user tapped the dots: the strip follows and auto-advance stops.
    void pageTurn();
    // A tap on a strip page: playVideo with the current page.
    void buttonPress();
    // The caption for an item.
    void freshLable(const std::optional<std::string>& title, const std::optional<std::string>& singer);

    // Strip delegate.
    void scrollViewDidScroll(kit::ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(kit::ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ui::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(kit::ui::ScrollView& scrollView) override;

    void didMoveToSuperview() override;

    [[nodiscard]] const std::vector<VideoPtr>& focusArray() const { return focusArray_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& songNameLabel() const { return songNameLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& singerLabel() const { return singerLabel_; }
    [[nodiscard]] const std::shared_ptr<MyPageControl>& pageControl() const { return pageControl_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& normalView() const { return normalView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& backImageView() const { return backImageView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ScrollView>& scrollView() const { return scrollView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& maskView() const { return maskView_; }
    // The strip's pages, in strip order.
    [[nodiscard]] const std::vector<std::shared_ptr<MVItemView>>& pages() const { return pages_; }

    void setDelegate(std::weak_ptr<FocusScrollViewDelegate> d) { delegate_ = std::move(d); }
    [[nodiscard]] std::shared_ptr<FocusScrollViewDelegate> delegate() const { return delegate_.lock(); }

private:
    void setUp();
    // The strip page shown for the offset (may be out of range while bouncing).
    [[nodiscard]] int stripPage() const;
    void showCaptionForCurrentPage();

    std::vector<VideoPtr> focusArray_;
    std::shared_ptr<kit::ui::Label> songNameLabel_;
    std::shared_ptr<kit::ui::Label> singerLabel_;
    std::shared_ptr<MyPageControl> pageControl_;
    std::shared_ptr<kit::ui::ImageView> normalView_;
    std::shared_ptr<kit::ui::ImageView> backImageView_;
    std::shared_ptr<kit::ui::ScrollView> scrollView_;
    std::shared_ptr<kit::ui::View> maskView_;
    std::vector<std::shared_ptr<MVItemView>> pages_;
    std::shared_ptr<kit::Timer> myTimer_;
    std::weak_ptr<FocusScrollViewDelegate> delegate_;
};

} // namespace qelu
