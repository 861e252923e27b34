// The loading animation's picture cycle and the scrolling title's layout and timing, on the
// manual clock.

#include "src/player/PlayerLoadingView.h"
#include "src/player/AutoScrollLabel.h"
#include "src/player/CombineLabel.h"

#include "kit/testing/Environment.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace screen_test {

using namespace qelu;
using namespace kit::ui;

// Checks two animated views against a clock that moves when a test advances it, so every picture
// and scroll offset can be read at an exact moment. The base fixture builds the environment and a
// key window for each test, and the title fixture adds a scrolling label to that window. Tests put
// a view on the window, advance by the gap to the next checked time and compare what is shown.
// Layout expectations are computed from measured text widths, so they follow the font in use.
class ScreenPartsTest : public ::testing::Test {
protected:
    // The environment must exist before the window is made. No server is started, as these views
    // are driven by the clock alone.
    void SetUp() override {
        kit::testing::EnvironmentOptions options;
        options.startServer = false;
        env_.emplace(options);
        window_ = std::make_shared<Window>();
        window_->makeKeyAndVisible();
    }
    // Takes down in reverse order of SetUp: the window is released while its environment still
    // exists.
    void TearDown() override {
        env_->settle();
        window_.reset();
        env_.reset();
    }
    static std::string picture(const ImageView& v) { return v.image() ? v.image()->name() : "<none>"; }

    std::optional<kit::testing::Environment> env_;
    std::shared_ptr<Window> window_;
};

// ---- Loading animation

TEST_F(ScreenPartsTest, LoadingViewCyclesItsThreePicturesEveryThreeTenths) {
    auto loading = PlayerLoadingView::loadingView();
    EXPECT_EQ(loading->frame(), Rect(0, 0, 1024, 768));
    ASSERT_EQ(loading->subviews().size(), 3u);
    EXPECT_EQ(loading->subviews()[0], loading->bgView());
    EXPECT_EQ(loading->subviews()[1], loading->waitingView());
    EXPECT_EQ(loading->subviews()[2], loading->labelView());
    // Both pictures are centred across the 1024-point width: 440.5 + 143 / 2 = 512, and for the
    // text 442.5 + 139 / 2 = 512.
    EXPECT_EQ(loading->waitingView()->frame(), Rect(440.5, 245, 143, 144));
    EXPECT_EQ(loading->labelView()->frame(), Rect(442.5, 411, 139, 24));
    EXPECT_FALSE(loading->isAnimating()); // nothing runs before it is shown

    window_->addSubview(loading);
    struct Step {
        double at;
        const char* picture;
    };
    // Times count from the moment the view is shown. 0.29 and 0.3 stand on either side of the
    // first change, and 0.9 shows the wrap from the third picture to the first.
    const Step steps[] = {{0.0, "buffer_pic1"}, {0.29, "buffer_pic1"}, {0.3, "buffer_pic2"},
                          {0.6, "buffer_pic3"}, {0.9, "buffer_pic1"},  {1.2, "buffer_pic2"}};
    double now = 0;
    for (const auto& step : steps) {
        // The clock takes a step, not a target, so the time already passed is subtracted: going
        // from 0.3 to 0.6 advances by 0.3.
        env_->advance(step.at - now);
        now = step.at;
        EXPECT_EQ(picture(*loading->waitingView()), step.picture) << "at " << step.at;
        EXPECT_EQ(picture(*loading->labelView()), "buffer_text") << "at " << step.at;
    }
    EXPECT_EQ(loading->waitingView()->tag(), 4);
    EXPECT_FALSE(loading->labelView()->image()->isPlaceholder());
}

TEST_F(ScreenPartsTest, RemoveStopsTheCycleAndShowingAgainContinuesIt) {
    auto loading = PlayerLoadingView::loadingView();
    std::weak_ptr<PlayerLoadingView> weak = loading;
    window_->addSubview(loading);
    env_->advance(0.65); // two steps: pic3
    loading->remove();
    EXPECT_EQ(loading->superview(), nullptr);
    EXPECT_FALSE(loading->isAnimating());
    // Three seconds would be ten more changes, ending on buffer_pic1, so a cycle that was still
    // running could not pass by landing on the same picture.
    env_->advance(3);
    EXPECT_EQ(picture(*loading->waitingView()), "buffer_pic3");

    window_->addSubview(loading); // continues where it stopped
    env_->advance(0.3);
    EXPECT_EQ(picture(*loading->waitingView()), "buffer_pic1");

    // Taken out other than by remove(): the chain ends too, and nothing keeps the view alive.
    loading->removeFromSuperview();
    EXPECT_FALSE(loading->isAnimating());
    // Drops the test's own reference. After that the weak pointer expires unless a pending call or
    // the window still holds the view.
    loading.reset();
    env_->advance(1);
    EXPECT_TRUE(weak.expired());
}

// ---- Scrolling title

class TitleTest : public ScreenPartsTest {
protected:
    void SetUp() override {
        ScreenPartsTest::SetUp();
        title_ = std::make_shared<AutoScrollLabel>(Rect(170, 17, 550, 22));
        title_->setFont(Font::named("STHeitiJ-Medium", 21));
        window_->addSubview(title_);
    }
    // The expected width of one copy: 30 points before the name and 30 after it, then the singer.
    // The 60 points stay even when there is no singer.
    [[nodiscard]] double lineWidth(const std::string& name, const std::string& singer) const {
        const Font font = title_->font();
        return sizeOfText(name, font).width + (singer.empty() ? 0 : sizeOfText(singer, font).width) + 60;
    }
    // Reads the offset as drawn in the middle of an animation, which contentOffset need not show.
    [[nodiscard]] double shownOffset() const { return title_->presentationBounds().x(); }

    std::shared_ptr<AutoScrollLabel> title_;
    const std::string longName_ = "一首名字非常非常长的歌曲用来测试滚动标题的效果是否正确";
};

TEST_F(TitleTest, ALineThatFitsStandsCentredWithTheSecondCopyHidden) {
    struct Case {
        std::string name, singer;
    };
    const Case cases[] = {{"短歌", "歌手"}, {"只有歌名", ""}};
    for (const auto& c : cases) {
        title_->setSongName(c.name, c.singer);
        const auto& lead = *title_->label(0);
        EXPECT_DOUBLE_EQ(lead.frame().width(), lineWidth(c.name, c.singer)) << c.name;
        // The box is 550 by 22, so its centre in the label's own coordinates is (275, 11).
        EXPECT_DOUBLE_EQ(lead.frame().x() + lead.frame().width() / 2, 275) << c.name;
        EXPECT_DOUBLE_EQ(lead.frame().y() + lead.frame().height() / 2, 11) << c.name;
        EXPECT_TRUE(title_->label(1)->isHidden()) << c.name;
        env_->advance(10);
        EXPECT_EQ(title_->contentOffset(), Point(0, 0)) << c.name;
        EXPECT_DOUBLE_EQ(shownOffset(), 0) << c.name;
    }
    // The name stands 30 points in, the singer 30 points after it, ending at the right edge.
    title_->setSongName("短歌", "歌手");
    const auto parts = title_->label(0)->partRects();
    const Font font = title_->font();
    EXPECT_DOUBLE_EQ(parts.name.x(), 30);
    EXPECT_DOUBLE_EQ(parts.singer.x(), sizeOfText("短歌", font).width + 60);
    EXPECT_DOUBLE_EQ(parts.singer.maxX(), title_->label(0)->frame().width());
}

// The title bar's box is 22 points high, shorter than the font's line: the glyphs, descenders
// and brackets included, must still land inside it, since the scrolling view cuts at its edges.
TEST_F(TitleTest, TheLinesInkStaysInsideTheBar) {
    struct Case {
        std::string name, singer;
        Font font;
    };
    const Case cases[] = {{"Quiet Engines(Live)", "Owen Marlowe", Font::named("STHeitiJ-Medium", 21)},
                          {"风中的歌", "顾思远", Font::named("STHeitiJ-Medium", 21)},
                          {"Going [gQy]", "", Font::systemFont(21)}};
    for (const auto& c : cases) {
        title_->setFont(c.font);
        title_->setSongName(c.name, c.singer);
        const auto& lead = *title_->label(0);
        // The line is taller than the box and centred in it, so its frame can start above 0.
        // Adding lineTop gives the text line's top in the box's coordinates, to which the ink
        // rectangle is then added.
        const double top = lead.frame().y() + lead.lineTop();
        for (const std::string* part : {&c.name, &c.singer}) {
            if (part->empty()) continue;
            const Rect ink = inkRectOfText(*part, c.font);
            // Half a point of overshoot is allowed at either edge of the 22-point box.
            EXPECT_GE(top + ink.y(), -0.5) << *part;
            EXPECT_LE(top + ink.maxY(), 22.5) << *part;
        }
    }
}

TEST_F(TitleTest, ALongLinePassesAtItsSpeedAndRestsBetweenPasses) {
    title_->setPauseInterval(2.0);
    title_->setSongName(longName_, "某歌手");
    const double w = lineWidth(longName_, "某歌手");
    // The scrolling expectations below hold only for a line wider than the 550-point box, so the
    // test stops here if the font makes it fit.
    ASSERT_GT(w, 550);
    // The second copy starts 100 points after the first ends. At offset w + 100 it stands where
    // the first one began, so the return to 0 shows no jump.
    EXPECT_DOUBLE_EQ(title_->label(1)->frame().x(), w + 100);
    EXPECT_FALSE(title_->label(1)->isHidden());
    // Leaves a full 550-point view at the furthest offset: with w = 600 the offset reaches 700 and
    // the content is 1250 wide.
    EXPECT_EQ(title_->contentSize(), Size(w + 550 + 100, 22));
    // The time comes from the copy's width alone, while the distance includes the gap. With w =
    // 600 a pass takes 20 s and covers 700 points.
    const double pass = w / 30.0; // leading width / speed

    struct Check {
        double at;
        double offset;
        const char* what;
    };
    // The rest lasts 2 s from the end of a pass, so pass + 1.99 is still at the far end, and a
    // quarter of a pass after the rest the offset is a quarter of the way again.
    const Check checks[] = {
        {0, 0, "the first pass starts at once"},
        {pass / 2, (w + 100) / 2, "half way"},
        {pass + 1.0, w + 100, "resting"},
        {pass + 1.99, w + 100, "still resting"},
        {pass + 2.0 + pass / 4, (w + 100) / 4, "the second pass"},
    };
    double now = 0;
    for (const auto& c : checks) {
        env_->advance(c.at - now);
        now = c.at;
        EXPECT_NEAR(shownOffset(), c.offset, 0.5) << c.what;
    }
}

TEST_F(TitleTest, DirectionSpeedAndRestartRules) {
    // Any direction but 1 runs from the far end back to 0.
    title_->setScrollDirection(2);
    title_->setSongName(longName_, "甲");
    const double w = title_->label(0)->frame().width();
    EXPECT_NEAR(shownOffset(), w + 100, 0.5);
    env_->advance(w / 30.0 / 2);
    EXPECT_NEAR(shownOffset(), (w + 100) / 2, 0.5);

    // A speed of 0 counts as 30, so a pass still ends.
    title_->setScrollDirection(1);
    title_->setScrollSpeed(0);
    EXPECT_FLOAT_EQ(title_->scrollSpeed(), 30.0f);
    // Half a pass at speed 30. The previous pass was already half done, so finding the offset half
    // way also shows that the changed settings began a new pass.
    env_->advance(w / 60.0);
    EXPECT_NEAR(shownOffset(), (w + 100) / 2, 0.5);

    // The same name and singer restarts the pass; a cover by another singer shows that singer.
    title_->setSongName(longName_, "甲");
    // The clock has not moved since the half-way check, so an offset of 0 can come only from the
    // restart.
    EXPECT_NEAR(shownOffset(), 0, 0.5);
    title_->setSongName(longName_, "乙");
    // Both copies must take the new singer, or the old one would scroll into view with the second
    // copy.
    EXPECT_EQ(title_->label(0)->singer(), "乙");
    EXPECT_EQ(title_->label(1)->singer(), "乙");

    // The gap setting is kept for callers only.
    const Rect before = title_->label(1)->frame();
    title_->setBufferSpaceBetweenLabels(200);
    // Forces a new layout after the gap is changed. The second copy staying put shows that the
    // layout does not use the setting.
    title_->readjustLabels();
    EXPECT_EQ(title_->label(1)->frame(), before);
    EXPECT_EQ(title_->bufferSpaceBetweenLabels(), 200);
}

} // namespace screen_test
