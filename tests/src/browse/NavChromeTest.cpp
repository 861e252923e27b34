/*
 * Drives three pieces of browsing chrome in a bare window: swipe recognisers that post a
 * notification, a page indicator that fades and takes itself out of its parent, and a tip placed
 * under a scroll view's content. The fixture hangs one host view in the window and records the
 * directions the gesture notification carries. Swipes and taps go through simulated touches, while
 * fades are stepped with advance, so a test can look at the indicator half-way and again after the
 * end.
 */
#include "src/browse/LastTipView.h"
#include "src/browse/NavUI.h"
#include "src/browse/ViewGesture.h"

#include "tests/support/UiTestSupport.h"

#include "kit/runtime/NotificationCenter.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ScrollView.h"

using namespace kit::ui;
using qelu::LastTipView;
using qelu::NavUI;

namespace {

class NavChromeTest : public kit::ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        host = std::make_shared<View>(Rect{0, 0, 1024, 768});
        window->addSubview(host);
        kit::NotificationCenter::defaultCenter().addObserver(
            lifetime, qelu::kHandleGestureNotification, nullptr, [this](const kit::Notification& n) {
                const kit::Value* d = kit::find(n.userInfo, "direction");
                // A post without a numeric direction is recorded as -1, so it shows up as a wrong
                // entry instead of going missing.
                directions.push_back(d && d->isNumber() ? int(d->integerValue()) : -1);
            });
    }
    std::shared_ptr<View> host;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
    std::vector<int> directions;
};

TEST_F(NavChromeTest, SwipesOnAViewWithTheRecognisersPostTheirDirection) {
    auto page = std::make_shared<View>(Rect{0, 0, 512, 768});
    auto plain = std::make_shared<View>(Rect{512, 0, 512, 768});
    host->addSubview(page);
    host->addSubview(plain);
    qelu::addGestureFormSelf(*page);
    ASSERT_EQ(page->gestureRecognizers().size(), 2u);
    struct Case {
        const char* finger;
        double x;
        std::vector<int> posted;
    };
    // The page covers x 0 to 511 and the plain view the rest, so 300, 100 and 250 land on the
    // recognisers while 900 and 600 miss them. A left swipe posts 2, a right one 1, an upward one
    // nothing.
    const Case cases[] = {
        {"left", 300, {2}}, {"right", 100, {1}}, {"up", 250, {}}, {"left", 900, {}}, {"right", 600, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.finger << " at " << c.x);
        directions.clear();
        touches.swipe(c.finger, c.x, 500);
        EXPECT_EQ(directions, c.posted);
    }
    // A tap is no swipe.
    directions.clear();
    touches.tap(200, 200);
    EXPECT_TRUE(directions.empty());
}

TEST_F(NavChromeTest, TheIndicatorMovesItsMarkerFadesInOneSecondAndRemovesItself) {
    auto strip = NavUI::fromInterface(nullptr);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->frame().size, Size(165, 39));
    EXPECT_FALSE(strip->isUserInteractionEnabled());
    for (const auto& dot :
         {strip->first(), strip->second(), strip->third(), strip->fourth(), strip->select()}) {
        ASSERT_TRUE(dot->image());
        EXPECT_FALSE(dot->image()->isPlaceholder());
    }
    strip->setFrame({429, 655, 165, 39});
    for (int page : {2, 0, 3, 1}) {
        SCOPED_TRACE(page);
        host->addSubview(strip);
        strip->freshUI(page);
        const std::shared_ptr<ImageView> spots[] = {strip->first(), strip->second(), strip->third(),
                                                    strip->fourth()};
        EXPECT_EQ(strip->selectnumber(), page);
        EXPECT_EQ(strip->select()->frame().origin, spots[page]->frame().origin);
        ASSERT_TRUE(strip->layer().animationForKey(std::to_string(page)));
        advance(0.5);
        EXPECT_NEAR(strip->presentationAlpha(), 1 - 0.5 * 0.5, 0.25) << "fading";
        EXPECT_EQ(strip->superview(), host);
        advance(0.6);
        EXPECT_EQ(strip->superview(), nullptr) << "gone once the fade has run";
    }
}

TEST_F(NavChromeTest, OnlyTheLastFadeTakesTheIndicatorAwayAndAGoneIndicatorIsLeftAlone) {
    auto strip = NavUI::fromInterface(nullptr);
    host->addSubview(strip);
    strip->freshUI(1);
    advance(0.5);
    // A new page half-way: the first fade stops unfinished and removes nothing.
    strip->freshUI(2);
    // By now 1.1 seconds have passed since the first fade began but 0.6 since the second, so a
    // removal here would come from the first. The next step brings the second to 1.1.
    advance(0.6);
    EXPECT_EQ(strip->superview(), host);
    advance(0.5);
    EXPECT_EQ(strip->superview(), nullptr);

    // A fade under the page's key replaced by someone else's (the root shows the strip
    // again): the strip stays.
    host->addSubview(strip);
    strip->freshUI(1);
    auto full = std::make_shared<BasicAnimation>("opacity");
    full->fromValue = 1;
    full->toValue = 1;
    full->duration = 1;
    // The key is the page number as text, so this animation displaces the fade that freshUI(1) has
    // just added.
    strip->layer().addAnimation(full, "1");
    advance(2);
    EXPECT_EQ(strip->superview(), host);

    // Removed and dropped mid-fade: the fade's end reaches nobody.
    strip->freshUI(3);
    std::weak_ptr<NavUI> weak = strip;
    strip->removeFromSuperview();
    strip.reset();
    EXPECT_TRUE(weak.expired());
    advance(2);
}

TEST_F(NavChromeTest, TheEndTipShowsOnlyWhileALongListIsPulledBeyondItsEnd) {
    auto list = std::make_shared<ScrollView>(Rect{0, 100, 1024, 600});
    host->addSubview(list);
    auto tip = std::make_shared<LastTipView>();
    EXPECT_EQ(tip->frame(), Rect());
    // 434 is (1024 - 156) / 2, which centres the picture on the list's width. The tip's own frame
    // is still empty, so the picture would be cut away if the tip clipped.
    EXPECT_EQ(tip->imageView()->frame(), Rect(434, 0, 156, 16));
    ASSERT_TRUE(tip->imageView()->image());
    EXPECT_FALSE(tip->imageView()->image()->isPlaceholder());
    EXPECT_FALSE(tip->clipsToBounds());
    struct Case {
        const char* name;
        double contentHeight;
        double offsetY;
        bool shown;
    };
    // The list is 600 high, so its end lies at the content height minus 600: 900 for 1500, where
    // 950 is beyond, and 0 for 600, where 20 is beyond. At 400 the content is shorter than the
    // view and no tip shows.
    const Case cases[] = {
        {"short list pulled", 400, 100, false},
        {"long list at its top", 1500, 0, false},
        {"long list at its end", 1500, 900, false},
        {"long list pulled beyond", 1500, 950, true},
        {"list as tall as its view pulled", 600, 20, true},
        {"back inside", 1500, 500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->setContentSize({1024, c.contentHeight});
        list->setContentOffset({0, c.offsetY});
        tip->setFrameWith(list.get());
        EXPECT_EQ(!tip->isHidden(), c.shown);
        if (c.shown) {
            EXPECT_EQ(tip->superview(), list);
            EXPECT_EQ(tip->frame().y(), c.contentHeight + 10);
        }
    }
    // The last case left the tip hidden, so it is shown by hand first; otherwise the null list
    // would prove nothing.
    tip->setHidden(false);
    tip->setFrameWith(nullptr);
    EXPECT_TRUE(tip->isHidden());
}

} // namespace
