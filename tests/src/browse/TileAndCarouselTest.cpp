// The MV tile (layouts, caption, the picture rules) and the carousel (paging itself, wrap
// around, the dots, the timer's life).

#include "tests/src/browse/HomeFixture.h"

#include "src/browse/FocusScrollView.h"
#include "src/browse/MyPageControl.h"

#include "kit/base/FileIO.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Button.h"
#include "kit/ui/Font.h"
#include "kit/ui/ImageView.h"

#include <gtest/gtest.h>

namespace home_test {
namespace {

using qelu::FocusScrollView;
using qelu::Video;
using qelu::VideoPtr;

std::string backgroundName(const MVItemView& t, unsigned state = ControlStateNormal) {
    auto img = t.button()->backgroundImageForState(state);
    return img ? img->name() : "<none>";
}

TEST(MVItemViewLayout, EachTypeHasItsFramesPicturesAndCaptionLine) {
    struct Case {
        int type;
        Rect host, button, mask;
        const char* placeholder;
        const char* frame; // nullptr: none
        double labelY;
    };
    // A framed tile: its button sits 2 points inside the host on every side, the caption bar
    // spans the button's width.
    const auto framed = [](int type, double w, double h, double maskY, double maskH, const char* placeholder,
                           const char* frame, double labelY) {
        // For type 1, w = 320 and h = 197 give a host of 324 x 201, a button at (2, 2) of 320 x
        // 197 and a caption bar at (2, 150) of 320 x 50.
        return Case{type,  {0, 0, w + 4, h + 4}, {2, 2, w, h}, {2, maskY, w, maskH}, placeholder, frame,
                    labelY};
    };
    // Types 0 and 4 have no frame picture, so they don't follow the 2 point rule and are written
    // out in full. The empty mask of type 0 means that no caption bar is expected.
    const Case cases[] = {
        {0, {0, 0, 658, 523}, {0, 2, 657, 519}, {}, "home_pic1", nullptr, 493},
        framed(1, 320, 197, 150, 50, "home_pic2", "home_pic_frame2_normal", 169),
        framed(2, 320, 142, 109, 36, "home_pic3", "home_pic_frame3_normal", 118),
        framed(3, 152, 144, 111, 35, "home_pic4", "home_pic_frame4_normal", 120),
        {4, {0, 0, 244, 151}, {0, 0, 244, 151}, {1, 113, 242, 37}, "sort_pic", nullptr, 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        MVItemView t(c.host, c.type);
        EXPECT_EQ(t.mvItemViewType(), c.type);
        EXPECT_EQ(t.button()->frame(), c.button);
        EXPECT_EQ(backgroundName(t), c.placeholder);
        EXPECT_FALSE(Image::named(c.placeholder)->isPlaceholder()) << "artwork for " << c.placeholder;
        if (c.mask.isEmpty())
            EXPECT_EQ(t.maskView(), nullptr);
        else
            EXPECT_EQ(t.maskView()->frame(), c.mask);
        if (c.frame) {
            // This has to be an ASSERT, since the lines after it dereference the view.
            ASSERT_TRUE(t.backImageView());
            EXPECT_EQ(t.backImageView()->image()->name(), c.frame);
            EXPECT_FALSE(t.backImageView()->image()->isPlaceholder());
            t.setFramePressed(true);
            // The expected name comes from the tile's own naming function, so this ties the
            // pressed state to that function and does not pin the literal file name.
            EXPECT_EQ(t.backImageView()->image()->name(), MVItemView::frameImageName(c.type, true));
            EXPECT_FALSE(t.backImageView()->image()->isPlaceholder());
        } else {
            EXPECT_EQ(t.backImageView(), nullptr);
        }
        EXPECT_EQ(t.leftL()->frame(), Rect(0, c.labelY, 122, 20));
        // Before any caption is set, the singer label starts at half the button's width: 160 for
        // type 1, 328.5 for type 0.
        EXPECT_EQ(t.rightL()->frame(), Rect(c.button.width() / 2, c.labelY, 122, 20));
        // Stacking: frame picture, button, caption bar, title, singer.
        const auto& subs = t.subviews();
        // Counting from the end works for every type, since the frame picture and the caption bar
        // at the lower end may be absent.
        EXPECT_EQ(subs.back(), t.rightL());
        EXPECT_EQ(subs[subs.size() - 2], t.leftL());
    }
}

// One tile goes through three captions in turn, so each step also proves that the state left by
// the previous one is undone, above all the hidden singer label.
TEST(MVItemViewCaption, LongTitleIsCutAndHidesTheSingerUntilAShortOneComes) {
    MVItemView t({0, 0, 324, 201}, 1);
    const std::string longTitle(60, 'W');
    t.freshLable(longTitle, std::string("歌手"));
    EXPECT_EQ(t.leftL()->frame().width(), 256); // 0.8 x 320
    EXPECT_EQ(t.leftL()->frame().x(), 14);
    EXPECT_TRUE(t.rightL()->isHidden());

    // The singer text has blanks, a newline and a tab around it. All of them must be trimmed on
    // both sides.
    t.freshLable(std::string("短"), std::string("  \n林夕 \t"));
    // The expected width is measured with the same font and limits, so the test does not depend on
    // the metrics of the installed font.
    const double w = sizeOfText("短", Font::named("STHeitiSC-Medium", 16), Size(320, 2000)).width;
    EXPECT_DOUBLE_EQ(t.leftL()->frame().width(), w);
    EXPECT_FALSE(t.rightL()->isHidden());
    EXPECT_EQ(t.rightL()->text(), "林夕");
    // The title begins at x = 14, so w + 28 leaves a gap of another 14 points between the end of
    // the title and the singer.
    EXPECT_DOUBLE_EQ(t.rightL()->frame().x(), w + 28);
    EXPECT_EQ(t.rightL()->frame().y(), t.leftL()->frame().y());

    t.freshLable(std::nullopt, std::nullopt);
    EXPECT_EQ(t.leftL()->frame().width(), 0);
    EXPECT_TRUE(t.rightL()->isHidden());
}

// Index, page and caption get values other than their defaults before the copy. Had copy() carried
// one over, the checks for 0 and empty text would fail.
TEST(MVItemViewCopy, CopiesFrameAndTypeOnly) {
    MVItemView t({688, 178, 324, 146}, 2);
    t.setIndex(5);
    t.setPage(3);
    t.freshLable(std::string("标题"), std::string("歌手"));
    auto c = t.copy();
    EXPECT_EQ(c->frame(), t.frame());
    EXPECT_EQ(c->mvItemViewType(), 2);
    EXPECT_EQ(c->index(), 0);
    EXPECT_EQ(c->page(), 0);
    EXPECT_EQ(c->leftL()->text(), "");
    EXPECT_EQ(backgroundName(*c), "home_pic3");
}

class TilePictureTest : public HomeTest {};

TEST_F(TilePictureTest, PictureFromTheNetworkReplacesThePlaceholder) {
    const std::string url = server_->baseUrl() + "/pic/" + feed().list[0] + "_b.png";
    MVItemView t({0, 0, 324, 201}, 1);
    t.downloagImage(url);
    // Checked before the run loop turns: the placeholder stays up while the request is under way.
    EXPECT_EQ(backgroundName(t), "home_pic2");
    // Both conditions are needed. The bundled "home_pic2" is real artwork, so isPlaceholder() is
    // already false for it and only the name tells it from the downloaded picture.
    ASSERT_TRUE(until([&] {
        return !t.button()->backgroundImageForState(ControlStateNormal)->isPlaceholder() &&
               backgroundName(t) != "home_pic2";
    }));
    EXPECT_EQ(t.button()->backgroundImageForState(ControlStateNormal)->size().width, 640);
    // The highlighted state must be given the same picture, or a press would bring back a
    // different one.
    EXPECT_EQ(t.button()->backgroundImageForState(ControlStateHighlighted),
              t.button()->backgroundImageForState(ControlStateNormal));
    EXPECT_EQ(pictureHits().size(), 1u);

    // A reset tile shows "sort_pic" whatever its type, not the "home_pic2" that a type 1 tile
    // starts with.
    t.freshItem();
    EXPECT_EQ(backgroundName(t), "sort_pic");
    EXPECT_EQ(t.leftL()->text(), "");
}

TEST_F(TilePictureTest, SortLoadReadsMemoryOnlyAndTheRealLoadFindsTheDisk) {
    const std::string url = server_->baseUrl() + "/pic/" + feed().list[1] + "_b.png";
    // The picture is on disk (an earlier run), not in memory.
    auto cache = kit::ImageCache::shared();
    // The flag turns true only for non-null bytes, so a failed download ends in the ASSERT below
    // and not in a misleading result later.
    bool fetched = false;
    cache->download(url, {},
                    [&](const kit::ImageBytes& bytes, const std::string&) { fetched = bytes != nullptr; });
    ASSERT_TRUE(until([&] { return fetched; }));
    cache->clearMemory();
    // The requests made so far are the baseline. The count must be the same at the end, which
    // proves that the later loads did not go back to the server.
    const auto hits = pictureHits().size();

    MVItemView t({0, 0, 244, 151}, 4);
    t.downloadImageForSort(url);
    // "sort_pic" is also the type 4 placeholder, so seeing it here means the memory-only load
    // found nothing.
    EXPECT_EQ(backgroundName(t), "sort_pic");
    // Nothing waits between this call and the checks, so a picture found on disk must be in place
    // when the call returns.
    t.downloagImage(url);
    EXPECT_NE(backgroundName(t), "sort_pic");
    EXPECT_EQ(t.button()->backgroundImageForState(ControlStateNormal)->size().width, 640);
    // Now in memory: the cheap load shows it too.
    MVItemView other({0, 0, 244, 151}, 4);
    other.downloadImageForSort(url);
    EXPECT_EQ(other.button()->backgroundImageForState(ControlStateNormal),
              t.button()->backgroundImageForState(ControlStateNormal));
    settlePictures();
    EXPECT_EQ(pictureHits().size(), hits);
}

TEST_F(TilePictureTest, AFileUrlIsNeverRead) {
    const std::string secret = env_->home() + "/secret.png";
    ASSERT_TRUE(kit::writeFileAtomically(secret, std::string("not for the app")));
    MVItemView t({0, 0, 324, 201}, 1);
    t.downloagImage("file://" + secret);
    ASSERT_TRUE(env_->settleNetwork());
    EXPECT_EQ(backgroundName(t), "home_pic2");
}

// ---- Carousel

std::vector<VideoPtr> items(int n) {
    // Ids, titles and singers carry the position, so "标题1" in a label identifies the item at index
    // 1.
    std::vector<VideoPtr> out;
    for (int i = 0; i < n; ++i) {
        auto v = std::make_shared<Video>();
        v->flvid = std::to_string(1000 + i);
        v->title = "标题" + std::to_string(i);
        v->singer = "歌手" + std::to_string(i);
        out.push_back(v);
    }
    return out;
}

// Puts a carousel into the view of a root view controller, so that touches sent to the window
// reach it. Each test calls configScrollView itself with the number of items it needs.
class CarouselTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        host = std::make_shared<ViewController>();
        window->setRootViewController(host);
        carousel = FocusScrollView::create();
        carousel->setFrame({13, 16, 659, 523});
        host->view()->addSubview(carousel);
    }
    void TearDown() override {
        // The carousel and its host are released before the base fixture is torn down, so neither
        // outlives what the fixture set up.
        carousel.reset();
        host.reset();
        HomeTest::TearDown();
    }
    [[nodiscard]] int current() const { return carousel->pageControl()->currentPage(); }
    [[nodiscard]] double offsetX() const { return carousel->scrollView()->contentOffset().x; }

    std::shared_ptr<ViewController> host;
    std::shared_ptr<FocusScrollView> carousel;
};

// Five items make seven pages: a copy of the last, the five items, then a copy of the first. Item
// i therefore sits on page i + 1 at offset 658 x (i + 1), and the strip rests at 658 to show item
// 0.
TEST_F(CarouselTest, ConfigurationBuildsTheWrappedStripAndDots) {
    carousel->configScrollView(nullptr, {2, 0, 658, 523}, items(5));
    const auto& pages = carousel->pages();
    ASSERT_EQ(pages.size(), 7u);
    EXPECT_EQ(carousel->scrollView()->contentSize(), Size(658 * 7, 523));
    EXPECT_EQ(offsetX(), 658);
    EXPECT_EQ(pages[0]->frame(), Rect(0, 0, 658, 523));
    EXPECT_EQ(pages[6]->frame(), Rect(658 * 6, 0, 658, 523));
    EXPECT_EQ(pages[1]->index(), 0);
    EXPECT_EQ(pages[5]->index(), 4);
    EXPECT_EQ(carousel->backImageView()->frame(), Rect(0, 0, 661, 523));
    EXPECT_EQ(carousel->normalView()->superview(), nullptr);
    EXPECT_EQ(carousel->pageControl()->numberOfPages(), 5);
    EXPECT_EQ(carousel->pageControl()->bounds().size, Size(64, 16));
    EXPECT_EQ(carousel->pageControl()->imagePageStateHighlighted()->name(), "more_icon_pressed");
    EXPECT_EQ(carousel->pageControl()->dotViews()[0]->image()->name(), "more_icon_pressed");
    EXPECT_EQ(carousel->pageControl()->dotViews()[1]->image()->name(), "more_icon_normal");
    EXPECT_EQ(carousel->songNameLabel()->text(), "标题0");
    // 490.3125 is 523 x 0.9375. It has an exact binary form, so plain equality is enough.
    EXPECT_EQ(carousel->songNameLabel()->frame().y(), 490.3125);
    EXPECT_EQ(carousel->subviews().back(), carousel->pageControl());
    EXPECT_TRUE(carousel->isTimerRunning());
}

// The waits add up to 4.9, 5.6, 10.6, 15.0 and 15.01 seconds. The first check falls just before
// the first step, and the last just after the third, where the strip must already rest at 658 with
// no animation running.
TEST_F(CarouselTest, AdvancesEveryFiveSecondsAndWrapsAroundWithoutASlide) {
    carousel->configScrollView(nullptr, {2, 0, 658, 523}, items(3));
    TouchDriver::wait(4.9);
    EXPECT_EQ(current(), 0);
    TouchDriver::wait(0.2 + 0.5); // the step and its slide
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(offsetX(), 658 * 2);
    EXPECT_EQ(carousel->songNameLabel()->text(), "标题1");
    TouchDriver::wait(5);
    EXPECT_EQ(current(), 2);
    // From the last item the first shows at once.
    TouchDriver::wait(4.4);
    kit::RunLoop::main().advance(0.01);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(offsetX(), 658);
    EXPECT_FALSE(carousel->scrollView()->isScrollAnimating());
}

// The single item fills all three pages. Eleven seconds cover two timer steps, after which the
// strip must be back on the middle page.
TEST_F(CarouselTest, OneItemKeepsShowingIt) {
    carousel->configScrollView(nullptr, {2, 0, 658, 523}, items(1));
    EXPECT_EQ(carousel->pages().size(), 3u);
    EXPECT_EQ(carousel->pageControl()->bounds().width(), 0);
    TouchDriver::wait(11);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(offsetX(), 658);
}

TEST_F(CarouselTest, DraggingBackFromTheFirstItemLandsOnTheLast) {
    carousel->configScrollView(nullptr, {2, 0, 658, 523}, items(5));
    touches.down(200, 250);
    // Ten moves of 40 points drag the strip up to 400 points to the right. From 658 that leads to
    // about 258, under half a page (329), so the copy at offset 0 is the nearest page.
    for (int i = 1; i <= 10; ++i) {
        touches.move(200 + 40 * i, 250);
        TouchDriver::wait(0.02);
    }
    EXPECT_FALSE(carousel->isTimerRunning());
    // Over the copy of the last item the dots already show it.
    EXPECT_EQ(current(), 4);
    EXPECT_EQ(carousel->songNameLabel()->text(), "标题4");
    touches.up(600, 250);
    // Two seconds let the strip come to rest but stay below the five second interval, so the
    // restarted timer cannot have moved it on. The strip ends on the real last item, at 658 x 5,
    // not on its copy.
    TouchDriver::wait(2);
    EXPECT_EQ(offsetX(), 658 * 5);
    EXPECT_EQ(current(), 4);
    EXPECT_TRUE(carousel->isTimerRunning());
}

TEST_F(CarouselTest, APullPastTheLeftEndNeverGivesANegativePage) {
    carousel->configScrollView(nullptr, {2, 0, 658, 523}, items(5));
    // The strip begins at 0, so -500 lies outside every page. The page must still fall within 0 to
    // 4, since it also picks the title to show.
    carousel->scrollView()->setContentOffset({-500, 0});
    EXPECT_GE(current(), 0);
    EXPECT_LT(current(), 5);
    EXPECT_FALSE(carousel->songNameLabel()->text().empty());
}

TEST_F(CarouselTest, ATapOnTheDotsStopsAutoAdvance) {
    carousel->configScrollView(nullptr, {2, 0, 658, 523}, items(5));
    const Point dots = centerOf(*carousel->pageControl());
    // The control is 64 points wide, so this tap lands at 52, near its right end. The page still
    // goes only from 0 to 1: a tap right of the centre steps by one item.
    touches.tap(dots.x + 20, dots.y);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(offsetX(), 658 * 2);
    // Twenty seconds would hold four automatic steps if the timer were still running.
    TouchDriver::wait(20);
    EXPECT_EQ(current(), 1);
    EXPECT_FALSE(carousel->isTimerRunning());
}

TEST_F(CarouselTest, TheTimerDiesWithTheCarousel) {
    carousel->configScrollView(nullptr, {2, 0, 658, 523}, items(5));
    EXPECT_TRUE(carousel->isTimerRunning());
    carousel->removeFromSuperview();
    EXPECT_FALSE(carousel->isTimerRunning());

    // A carousel let go while its timer runs (never taken out of a view) is freed, and its
    // timer goes with it: nothing is left to fire.
    auto& loop = kit::RunLoop::main();
    TouchDriver::wait(1);
    // The next fire date without the second carousel. Getting exactly this value back at the end
    // shows that its timer has left the run loop.
    const double before = loop.nextFireDate();
    auto other = FocusScrollView::create();
    other->configScrollView(nullptr, {2, 0, 658, 523}, items(3));
    ASSERT_TRUE(other->isTimerRunning());
    EXPECT_LE(loop.nextFireDate(), loop.now() + FocusScrollView::kAdvanceInterval);
    // The weak pointer shows whether the timer keeps its carousel alive. If it did, reset() would
    // not free the object and expired() would be false.
    std::weak_ptr<FocusScrollView> weak = other;
    other.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(loop.nextFireDate(), before);
    TouchDriver::wait(30);
}

TEST_F(CarouselTest, ATapPlaysTheItemShown) {
    struct Listener : qelu::FocusScrollViewDelegate {
        std::vector<int> played;
        void playVideo(int index) override { played.push_back(index); }
    };
    auto listener = std::make_shared<Listener>();
    carousel->setDelegate(listener);
    carousel->configScrollView(nullptr, {2, 0, 658, 523}, items(5));
    // Long enough for the step at five seconds and its slide, so item 1 is on screen. The delegate
    // must receive that item index, not the strip page, which is 2.
    TouchDriver::wait(5.5);
    touches.tap(300, 200);
    EXPECT_EQ(listener->played, std::vector<int>{1});
}

} // namespace
} // namespace home_test
