/*
 * Tests dragging, paging, animated scrolling and the contest between a scroll view and the
 * controls or gestures around it. Simulated touches or direct offset changes start the movement,
 * advance() lets it run out, and the final offset is compared. A recording delegate keeps the
 * order of the callbacks, which two of the tests compare in full.
 */
#include "tests/support/UiTestSupport.h"

#include "kit/ui/Button.h"
#include "kit/ui/ScrollView.h"

#include <cmath>

using namespace kit::ui;
using kit::ui::testing::UiTest;

namespace {
struct Recorder : ScrollViewDelegate {
    std::vector<std::string> events;
    void add(const std::string& e) {
        // Runs of scroll callbacks shrink to one entry, since their number depends on how many
        // steps the movement takes. A scroll after some other event is still recorded, so each
        // phase of movement stays visible.
        if (e == "scroll" && !events.empty() && events.back() == "scroll") return;
        events.push_back(e);
    }
    void scrollViewDidScroll(ScrollView&) override { add("scroll"); }
    void scrollViewWillBeginDragging(ScrollView&) override { add("willBeginDragging"); }
    void scrollViewWillEndDragging(ScrollView&, Point, Point&) override { add("willEndDragging"); }
    void scrollViewDidEndDragging(ScrollView& s, bool decelerate) override {
        // Notes isDecelerating() as seen inside the callback. The flag must still be 0 when the
        // drag ends and turn 1 by the time deceleration is announced.
        add(std::string("didEndDragging(") + (decelerate ? "1" : "0") + ",decelerating=" +
            (s.isDecelerating() ? "1" : "0") + ")");
    }
    void scrollViewWillBeginDecelerating(ScrollView& s) override {
        add(std::string("willBeginDecelerating(") + (s.isDecelerating() ? "1" : "0") + ")");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { add("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { add("didEndScrollingAnimation"); }
};
} // namespace

class ScrollViewTest : public UiTest {};

TEST_F(ScrollViewTest, PagingDragEndsOnAPageBoundaryWithCallbacksInPlatformOrder) {
    auto sv = std::make_shared<ScrollView>(Rect(0, 100, 1024, 300));
    sv->setContentSize({1024 * 3, 300});
    sv->pagingEnabled = true;
    auto rec = std::make_shared<Recorder>();
    sv->setDelegate(rec);
    window->addSubview(sv);

    // 300 points is less than half of the 1024-point page, so it is the speed of the flick that
    // turns the page, not the distance.
    touches.drag(800, 250, 500, 250, 0.3, 6); // a quick flick to the left: next page
    EXPECT_TRUE(sv->isDecelerating());
    advance(1);
    EXPECT_EQ(sv->contentOffset(), (Point{1024, 0}));
    EXPECT_FALSE(sv->isDecelerating());
    EXPECT_EQ(rec->events, (std::vector<std::string>{"willBeginDragging", "scroll", "willEndDragging",
                                                     "didEndDragging(1,decelerating=0)", "willBeginDecelerating(1)",
                                                     "scroll", "didEndDecelerating"}));

    // A slow short drag settles back on the same page.
    rec->events.clear();
    // 100 points over 2 s is neither fast nor far enough to leave page 1, so the offset returns to
    // 1024.
    touches.drag(500, 250, 400, 250, 2.0, 20);
    advance(1);
    EXPECT_EQ(sv->contentOffset(), (Point{1024, 0}));
}

TEST_F(ScrollViewTest, ProgrammaticScrollsReportEveryStepButNoDeceleration) {
    auto sv = std::make_shared<ScrollView>(Rect(0, 0, 300, 300));
    sv->setContentSize({300, 3000});
    auto rec = std::make_shared<Recorder>();
    sv->setDelegate(rec);
    sv->setContentOffset({0, 500}, true);
    // Stops partway, to show that the offset itself moves in steps and does not jump to 500.
    advance(0.1);
    EXPECT_GT(sv->contentOffset().y, 0);
    EXPECT_LT(sv->contentOffset().y, 500);
    advance(0.5);
    EXPECT_EQ(sv->contentOffset().y, 500);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"scroll", "didEndScrollingAnimation"}));
    // A plain set cancels a running animation.
    sv->setContentOffset({0, 1000}, true);
    advance(0.05);
    sv->setContentOffset({0, 10});
    // Long enough for the cancelled animation to have reached 1000, had it still been running.
    advance(1);
    EXPECT_EQ(sv->contentOffset().y, 10);
}

TEST_F(ScrollViewTest, HorizontalSwipeReachesSwipeRecogniserOverAVerticalList) {
    auto page = std::make_shared<View>(Rect(0, 0, 1024, 768));
    window->addSubview(page);
    // The list covers the whole page, so every touch lands on it while the recogniser sits on its
    // parent.
    auto list = std::make_shared<ScrollView>(Rect(0, 0, 1024, 768));
    list->setContentSize({1024, 5000});
    page->addSubview(list);
    int swipes = 0;
    auto swipe = std::make_shared<SwipeGestureRecognizer>();
    swipe->direction = SwipeLeft;
    // Actions may run for other states too; only recognition is counted.
    swipe->addAction([&](GestureRecognizer& r) { swipes += r.state() == GestureRecognized; });
    page->addGestureRecognizer(swipe);

    touches.swipe("left", 600, 400);
    EXPECT_EQ(swipes, 1);
    // The swipe must not have moved the list as well.
    EXPECT_EQ(list->contentOffset(), (Point{0, 0}));
    // A vertical drag scrolls the list and is no swipe.
    touches.drag(500, 600, 500, 300, 0.5, 10);
    EXPECT_EQ(swipes, 1);
    EXPECT_GT(list->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, ScrollingCancelsAButtonTouchButATapStillWorks) {
    auto list = std::make_shared<ScrollView>(Rect(0, 0, 500, 500));
    list->setContentSize({500, 2000});
    window->addSubview(list);
    auto b = std::make_shared<Button>(Rect(0, 0, 500, 100));
    int taps = 0, cancels = 0;
    b->addAction(ControlEventTouchUpInside, [&](Control&, const Touch*) { ++taps; });
    b->addAction(ControlEventTouchCancel, [&](Control&, const Touch*) { ++cancels; });
    list->addSubview(b);
    // The touch ends at y = 40, still inside the button, so without the cancel this short drag
    // would count as a tap.
    touches.drag(250, 50, 250, 40, 0.2, 4); // enough to start scrolling
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(cancels, 1);
    // Lets any leftover scrolling run out, then resets the offset so that the button lies under
    // the tap point again.
    advance(3);
    list->setContentOffset({0, 0});
    touches.tap(250, 50);
    EXPECT_EQ(taps, 1);
}
