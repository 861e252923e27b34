/*
 * Drives the two full-screen guides that lie over the root page, through a launched app, its
 * touches and its notifications. The first-run guide is a pager of three pictures, left by the
 * button on its last page; the home guide shows three pictures one after another, each faded away
 * by a tap. Whether either comes depends on stored values, so tests set those keys before
 * launching or posting. Both guides can stand in the root view at once, and their order there
 * decides which one is seen.
 */
#include "tests/src/browse/LaunchFixture.h"

#include "src/browse/BootFigure.h"
#include "src/browse/MyPageControl.h"
#include "src/browse/NavView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ScrollView.h"

using namespace kit::ui;
using kit::Value;
using qelu::StorageTools;

namespace {

class GuidesTest : public launch_test::LaunchTest {
protected:
    // The home page has its first page: the home-page guide may come.
    void homeAnswered() {
        // The value must be stored before the post, because the home guide stays away while this
        // key is missing. Its content does not matter here: an empty dictionary is enough.
        StorageTools::saveValueWithKey("recommend_cache", Value("{}"));
        kit::NotificationCenter::defaultCenter().post("showNavView");
    }
    // True for a guide that is a direct child of the root view, even when another view covers it.
    // Tests that care about what is on top check onTop or the index as well.
    [[nodiscard]] bool shown(const std::shared_ptr<View>& v) const {
        return v && v->superviewPtr() == root->view().get();
    }
};

TEST_F(GuidesTest, AFirstLaunchShowsTheFirstRunGuideUntilItsLastPageIsLeft) {
    launch();
    auto guide = root->bootFigure();
    ASSERT_TRUE(guide);
    EXPECT_TRUE(onTop(guide));
    EXPECT_EQ(guide->frame(), Rect(0, 0, 1024, 768));
    auto pager = guide->scrollView();
    // Three screens side by side: 3 x 1024 = 3072.
    EXPECT_EQ(pager->contentSize(), Size(3072, 768));
    std::vector<double> pages;
    for (auto& v : pager->subviews())
        if (auto page = std::dynamic_pointer_cast<ImageView>(v)) {
            ASSERT_TRUE(page->image());
            EXPECT_EQ(page->frame().size, Size(1024, 768));
            pages.push_back(page->frame().x());
        }
    // The check is on where the pages stand, not on the order in which they were added, so the
    // positions are sorted first.
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<double>{0, 1024, 2048}));
    auto dots = guide->pageControl();
    EXPECT_EQ(dots->frame(), Rect(827, 660, 208, 100));
    EXPECT_TRUE(dots->isFrame());
    EXPECT_EQ(dots->imagePageStateHighlighted()->name(), "icon_page_on");
    EXPECT_EQ(dots->numberOfPages(), 3);
    shot("guide-first-page.png");

    // While scrolling, the page that covers more than half the screen; at rest, the page.
    const std::pair<double, int> scrolling[] = {{0, 0}, {511, 0}, {512, 1}, {1535, 1}, {1536, 2}, {2048, 2}};
    // The switch comes at half a screen, and an exact tie goes to the later page: 511 is still
    // page 0, 512 is page 1, and 1536 = 1024 + 512 is page 2.
    for (auto [offset, page] : scrolling) {
        pager->setContentOffset({offset, 0});
        guide->scrollViewDidScroll(*pager);
        EXPECT_EQ(dots->currentPage(), page) << offset;
    }
    pager->setContentOffset({1024, 0});
    guide->scrollViewDidEndDecelerating(*pager);
    EXPECT_EQ(dots->currentPage(), 1);

    // Swiped through to the last page, whose button leaves the guide for good.
    pager->setContentOffset({0, 0});
    // Starting from offset 0, two swipes of one page each must end at 2 x 1024 = 2048.
    touches.swipe("left", 700, 300);
    wait(1);
    touches.swipe("left", 700, 300);
    wait(1);
    EXPECT_EQ(pager->contentOffset().x, 2048);
    EXPECT_EQ(dots->currentPage(), 2);
    shot("guide-last-page.png");
    tap(*guide->enterBtn());
    // The local pointer keeps the guide alive after the root has let go of it, so its missing
    // superview can still be checked.
    EXPECT_EQ(guide->superviewPtr(), nullptr);
    EXPECT_EQ(root->bootFigure(), nullptr);
    EXPECT_EQ(StorageTools::stringForKey("applicationFirstCome"), "true");

    launch();
    EXPECT_EQ(root->bootFigure(), nullptr) << "never again";
}

TEST_F(GuidesTest, AGuidePictureIsReadWhenFirstDrawnAndNoLargerThanDrawn) {
    launch();
    homeAnswered(); // the home page's guide waits beneath the first-run guide
    std::vector<std::shared_ptr<ImageView>> pages;
    for (auto& v : root->bootFigure()->scrollView()->subviews())
        if (auto page = std::dynamic_pointer_cast<ImageView>(v)) pages.push_back(page);
    // Sorted by x, pages[0] is the picture on screen at offset 0 and pages[2] takes two swipes to
    // reach.
    std::sort(pages.begin(), pages.end(), [](auto& a, auto& b) { return a->frame().x() < b->frame().x(); });
    ASSERT_EQ(pages.size(), 3u);
    auto read = [](const std::shared_ptr<ImageView>& v) { return v->image()->pixels() != nullptr; };
    // Only usable once read() holds, since pixels() is null until the picture has been drawn.
    auto width = [](const std::shared_ptr<ImageView>& v) { return v->image()->pixels()->width; };
    auto homeGuide = root->navView()->imageView();
    for (const auto& page : pages) {
        // The size in points is known without reading any pixels, so the layout does not have to
        // wait for them.
        EXPECT_EQ(page->image()->size(), Size(1024, 768));
        EXPECT_FALSE(read(page)) << "nothing is read before it is drawn";
    }

    (void)kit::render::Painter::renderView(*window, 1);
    ASSERT_TRUE(read(pages[0]));
    EXPECT_EQ(width(pages[0]), 1024) << "one pixel a point";
    EXPECT_FALSE(read(pages[1]));
    EXPECT_FALSE(read(pages[2]));
    EXPECT_FALSE(read(homeGuide)) << "hidden under the first-run guide, never drawn";
    (void)kit::render::Painter::renderView(*window, 2);
    EXPECT_EQ(width(pages[0]), 2048) << "drawn sharper, read again sharper";

    touches.swipe("left", 700, 300);
    wait(1);
    (void)kit::render::Painter::renderView(*window, 2);
    EXPECT_TRUE(read(pages[1]));
    EXPECT_FALSE(read(pages[2])) << "a page never swiped to is never read";
}

TEST_F(GuidesTest, TheHomeGuideWaitsUnderTheFirstRunGuideAndTheLaunchPictures) {
    launch();
    homeAnswered();
    ASSERT_TRUE(shown(root->navView()));
    EXPECT_EQ(root->navView()->frame(), Rect(0, 0, 1024, 768));
    // One index lower means directly beneath, with no other view in between.
    EXPECT_EQ(indexInRoot(root->navView()), indexInRoot(root->bootFigure()) - 1);
    root->showRootViewController();
    EXPECT_TRUE(onTop(root->navView()));

    // A later launch with launch pictures: the home guide goes under them.
    ASSERT_TRUE(until([&] {
        // The launch pictures must have arrived before the next launch, or that launch would have
        // none to put up.
        auto pictures = root->imageLaucher()->Judge("userInfo");
        return pictures && !pictures->empty();
    }));
    launch();
    auto pictures = root->imageLaucher()->view();
    ASSERT_TRUE(shown(pictures));
    homeAnswered();
    ASSERT_TRUE(shown(root->navView()));
    EXPECT_EQ(indexInRoot(root->navView()), indexInRoot(pictures) - 1);
}

TEST_F(GuidesTest, TheHomeGuideComesOnlyOnTheHomePageWithItsFirstPageAndUntilSeen) {
    // With this mark stored no first-run guide appears, which leaves the home guide alone on the
    // root view.
    StorageTools::saveValueWithKey("applicationFirstCome", Value("true"));
    launch();
    struct Case {
        const char* name;
        int page;
        bool cached, seen, shown;
    };
    const Case cases[] = {
        {"home, first page there", 0, true, false, true},
        {"no first page yet", 0, false, false, false},
        {"seen", 0, true, true, false},
        {"chart", 1, true, false, false},
        {"random watch", 3, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A guide left over from the case before would still count as shown.
        root->navView()->removeFromSuperview();
        root->setSelectedIndex(c.page);
        StorageTools::saveValueWithKey("recommend_cache",
                                       c.cached ? std::optional<Value>(Value("{}")) : std::nullopt);
        // The storage key and the notification share a name but are separate things: the key marks
        // the guide as seen, the notification asks for it.
        StorageTools::saveValueWithKey("showNavView",
                                       c.seen ? std::optional<Value>(Value("a")) : std::nullopt);
        kit::NotificationCenter::defaultCenter().post("showNavView");
        EXPECT_EQ(shown(root->navView()), c.shown);
    }
    // A swipe onto the home page tries it too.
    root->navView()->removeFromSuperview();
    StorageTools::removeValueForKey("showNavView");
    root->setSelectedIndex(1);
    // Direction 1 goes one page back, here from page 1 to page 0.
    kit::NotificationCenter::defaultCenter().post("handleGesture", nullptr, {{"direction", Value(1)}});
    EXPECT_EQ(root->currentIndex(), 0);
    EXPECT_TRUE(shown(root->navView()));
}

TEST_F(GuidesTest, EachTapFadesAHomeGuidePictureAndTheThirdEndsTheGuide) {
    StorageTools::saveValueWithKey("applicationFirstCome", Value("true"));
    launch();
    homeAnswered();
    auto guide = root->navView();
    ASSERT_TRUE(shown(guide));
    EXPECT_EQ(guide->count(), 1);
    shot("home-guide-1.png");
    // Held weakly, so that the test itself does not keep the picture alive and spoil the check at
    // the end.
    std::weak_ptr<const Image> last;
    for (int picture = 1; picture <= 3; ++picture) {
        SCOPED_TRACE(picture);
        EXPECT_EQ(guide->count(), picture);
        last = guide->imageView()->image();
        EXPECT_EQ(guide->imageView()->presentationAlpha(), 1);
        tap(*guide);
        // Halfway through the 5 s fade. The limits on the alpha are wide because only being under
        // way matters, not the curve.
        wait(2.5);
        const double alpha = guide->imageView()->presentationAlpha();
        EXPECT_GT(alpha, 0.05);
        EXPECT_LT(alpha, 0.95) << "fading";
        tap(*guide); // ignored while the picture fades
        // 2.5 + 2.4 = 4.9 s after the first tap the fade is not yet over; the 0.2 s that follow
        // carry it past 5 s. Had the second tap restarted the fade, the count would not move on in
        // time.
        wait(2.4);
        EXPECT_EQ(guide->count(), picture) << "the fade takes 5 s";
        EXPECT_TRUE(shown(guide));
        wait(0.2);
        if (picture == 2) shot("home-guide-3.png");
    }
    EXPECT_FALSE(shown(guide));
    EXPECT_EQ(StorageTools::stringForKey("showNavView"), "a");
    EXPECT_TRUE(last.expired()) << "nobody keeps a picture never shown again";
    homeAnswered();
    EXPECT_FALSE(shown(guide)) << "seen once is enough";
}

} // namespace

namespace {

TEST_F(GuidesTest, AnotherFirstPageWhileTheHomeGuideFadesStartsItOverWithoutSkipping) {
    StorageTools::saveValueWithKey("applicationFirstCome", Value("true"));
    launch();
    homeAnswered();
    auto guide = root->navView();
    tap(*guide);
    wait(2);
    homeAnswered(); // the home list answered again
    EXPECT_EQ(guide->count(), 1);
    EXPECT_EQ(guide->imageView()->presentationAlpha(), 1);
    // Now 6 s have passed since the tap, so the end of the first fade would have struck by now if
    // it were still pending.
    wait(4);
    EXPECT_EQ(guide->count(), 1) << "the cut-short fade moves nothing on";
    tap(*guide);
    // A fresh fade of full length moves on by exactly one picture.
    wait(5.1);
    EXPECT_EQ(guide->count(), 2);
}

} // namespace
