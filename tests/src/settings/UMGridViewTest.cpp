/*
 * Checks the panel of recommended apps: its loading, its fixed first entry, what a tap opens, and
 * the 40-second guard on a load. A list comes either from the test server or from a scripted load
 * that answers after a set delay, which env_->advance() lets pass without real waiting. The script
 * has to be set before update() or the refresh button starts the load. Results are then read from
 * the grid's entries and cells and from the loading and no-content views.
 */
#include "src/settings/UMGridView.h"
#include "src/settings/UMGridViewCell.h"

#include "tests/src/settings/PanelFixture.h"

#include "devserver/PeripheryApi.h"

#include "kit/base/Config.h"
#include "kit/runtime/Application.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextView.h"
#include "kit/ui/ViewController.h"

using namespace kit::ui;
using kit::Value;
using qelu::UMGridView;
using qelu::UMGridViewCell;

namespace {

// The title goes into each value, so an opened address or a picture address tells which entry it
// came from.
kit::Dictionary entry(const std::string& title) {
    return {{"title", Value(title)},
            {"ad_words", Value(title + "的介绍")},
            {"icon", Value("http://127.0.0.1:1/pic/" + title + ".png")},
            {"url", Value("https://apps.qelulyrio.test/" + title)}};
}

class UMGridViewTest : public panel_test::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        settings = std::make_shared<ViewController>();
        panel = UMGridView::initWithFrame(UMGridView::kFrame, settings);
        place(panel);
    }
    void TearDown() override {
        // The scripted load is static and outlives the panel; left in place, it would answer the
        // loads of the next test.
        kit::PromotionGridView::setScriptedLoad(std::nullopt);
        panel.reset();
        settings.reset();
        PanelTest::TearDown();
    }
    // Entries of nullopt make a load that fails after the delay. That differs from
    // setScriptedLoad(std::nullopt), which removes the script so that the server is asked again.
    static void script(std::optional<std::vector<kit::Dictionary>> entries, double delay) {
        kit::PromotionGridView::setScriptedLoad(
            kit::PromotionGridView::ScriptedLoad{std::move(entries), delay});
    }
    void withoutFixedEntry() {
        // A copy is changed and set as the current configuration, so this has to run before the
        // panel loads its list.
        auto config = kit::Config::current();
        config.root().erase("wall_fixed_entry");
        kit::Config::setCurrent(config);
    }

    [[nodiscard]] std::shared_ptr<View> noContentView() const {
        return panel->viewWithTag(UMGridView::kNoContentTag);
    }
    // The text is compared too, so another HUD on the panel does not count as loading.
    [[nodiscard]] bool loadingShown() const {
        for (auto& hud : ProgressHUD::allHUDsForView(*panel))
            if (hud->isShowing() && hud->labelText() == UMGridView::kLoadingText) return true;
        return false;
    }
    // Null for an index past the cells or a cell of another type. A cell can exist without an
    // entry, since the grid may hold more cells than entries.
    [[nodiscard]] std::shared_ptr<UMGridViewCell> cell(std::size_t i) const {
        const auto& cells = panel->gridView()->cells();
        return i < cells.size() ? std::dynamic_pointer_cast<UMGridViewCell>(cells[i]) : nullptr;
    }
    [[nodiscard]] std::size_t entriesRequested() const {
        return server_->requests(devserver::kWallEntriesPath).size();
    }

    std::shared_ptr<ViewController> settings;
    std::shared_ptr<UMGridView> panel;
};

TEST_F(UMGridViewTest, EntriesLoadFromTheWallWithTheFixedEntryInFront) {
    EXPECT_EQ(panel->titleLabel()->text(), "精品推荐");
    EXPECT_EQ(panel->gridView()->frame(), Rect(14, 62, 890, 529));
    panel->update();
    EXPECT_TRUE(loadingShown());
    EXPECT_EQ(panel->loadView()->superviewPtr(), panel.get());
    // isFirst() stays true until a list has been taken in, so it tells a finished load from one
    // that failed or came late.
    ASSERT_TRUE(until([&] { return !panel->isFirst(); }));
    EXPECT_FALSE(loadingShown());
    EXPECT_EQ(panel->loadView()->superviewPtr(), nullptr);
    EXPECT_FALSE(noContentView());
    EXPECT_FALSE(panel->isTimerRunning());

    const auto& entries = panel->gridView()->entries();
    // The fixed entry at index 0 and eight from the wall.
    ASSERT_EQ(entries.size(), 9u);
    auto fixed = cell(0);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->nameLabel()->text(), kit::Config::current().text("wall_fixed_entry.title"));
    EXPECT_EQ(fixed->imageView()->image()->name(), "wall_fixed_icon");
    EXPECT_TRUE(fixed->viewWithTag(UMGridView::kFixedButtonTag));
    auto first = cell(1);
    EXPECT_EQ(first->nameLabel()->text(), "节拍练习室");
    EXPECT_EQ(first->descriptionView()->text(), *kit::stringAt(entries[1], "ad_words"));
    EXPECT_EQ(first->imageView()->imageURL(), *kit::stringAt(entries[1], "icon"));
    EXPECT_FALSE(first->viewWithTag(UMGridView::kFixedButtonTag));
    // Two cells of 445 fill the grid's width of 890.
    EXPECT_EQ(cell(0)->frame().size, Size(445, 173)) << "two columns of 173-point rows";

    // Once loaded, opening the panel again shows the same entries without a new load.
    panel->removeFromSuperview();
    place(panel);
    panel->update();
    ASSERT_TRUE(env_->settleNetwork());
    EXPECT_EQ(entriesRequested(), 1u);
    EXPECT_EQ(panel->gridView()->entries().size(), 9u);
    // Waits for the downloaded icon to replace the placeholder, so that the picture shows it.
    ASSERT_TRUE(
        until([&] { return cell(1)->imageView()->image() != kit::PromotionImageView::placeholderImage(); }));
    shot("wall.png");
}

TEST_F(UMGridViewTest, TheFixedEntryOpensTheOtherAppOrItsStorePageAndTheOthersTheirAddress) {
    script(std::vector<kit::Dictionary>{entry("甲"), entry("乙")}, 1);
    panel->update();
    env_->advance(1);
    ASSERT_FALSE(panel->isFirst());
    auto& app = kit::Application::shared();
    const auto& config = kit::Config::current();
    auto button = cell(0)->viewWithTag(UMGridView::kFixedButtonTag);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame(), Rect(0, 0, 445, 181)) << "over the cell, 8 points taller";

    // The other app's scheme is not installed yet, so the tap falls back to the store page. Once
    // the scheme is registered below, the same button opens the app.
    tap(*button);
    EXPECT_EQ(app.openedURLs(), std::vector<std::string>{config.text("wall_fixed_entry.store_url")});
    app.clearOpenedURLs();
    app.setInstalledScheme("qeluradio", true);
    tap(*button);
    EXPECT_EQ(app.openedURLs(), std::vector<std::string>{config.text("wall_fixed_entry.scheme")});
    app.clearOpenedURLs();
    tap(*cell(1));
    EXPECT_EQ(app.openedURLs(), std::vector<std::string>{"https://apps.qelulyrio.test/甲"});
    // One event for each of the three taps, whether it opened the store, the app or an ordinary
    // entry.
    EXPECT_EQ(kit::Analytics::shared().events(UMGridView::kPromotionClickEvent).size(), 3u);
}

TEST_F(UMGridViewTest, WithoutAFixedEntryTheFirstEntryIsLikeAnyOther) {
    withoutFixedEntry();
    script(std::vector<kit::Dictionary>{entry("甲"), entry("乙"), entry("丙")}, 1);
    panel->update();
    env_->advance(1);
    ASSERT_EQ(panel->gridView()->entries().size(), 3u);
    auto first = cell(0);
    EXPECT_EQ(first->nameLabel()->text(), "甲");
    EXPECT_EQ(first->imageView()->imageURL(), "http://127.0.0.1:1/pic/甲.png");
    EXPECT_FALSE(first->viewWithTag(UMGridView::kFixedButtonTag));
    tap(*first);
    EXPECT_EQ(kit::Application::shared().openedURLs(),
              std::vector<std::string>{"https://apps.qelulyrio.test/甲"});
    // Past the list the cards stay empty.
    ASSERT_EQ(panel->gridView()->cells().size(), 6u);
    // Three entries stand in six cells, so index 4 is a cell with no entry behind it.
    EXPECT_EQ(cell(4)->nameLabel()->text(), "");
}

TEST_F(UMGridViewTest, AnAnswerAfterFortySecondsIsDroppedAndTheRefreshLoadsAgain) {
    // One second past the guard's 40, so the answer comes after the load has been given up.
    script(std::vector<kit::Dictionary>{entry("甲")}, 41);
    panel->update();
    env_->advance(39.9);
    EXPECT_TRUE(loadingShown());
    EXPECT_FALSE(noContentView());
    // 39.9 and 0.1 reach the 40 seconds exactly.
    env_->advance(0.1);
    EXPECT_FALSE(loadingShown());
    auto placeholder = noContentView();
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->frame(), Rect(337.5, 169.5, 237, 253)) << "centred in the panel";
    shot("wall-no-content.png");
    // The clock is now at 41 and the scripted list arrives. It must neither fill the grid nor
    // clear isFirst(), or the refresh would not load again.
    env_->advance(1);
    EXPECT_TRUE(panel->gridView()->entries().empty()) << "the late list is dropped";
    EXPECT_TRUE(panel->isFirst());
    EXPECT_TRUE(noContentView());

    // Just inside the limit, which starts afresh with the refresh.
    script(std::vector<kit::Dictionary>{entry("乙")}, 39);
    ASSERT_EQ(placeholder->subviews().size(), 2u);
    // The refresh button is the last subview of the placeholder.
    tap(*placeholder->subviews().back());
    EXPECT_TRUE(loadingShown());
    EXPECT_FALSE(noContentView());
    env_->advance(39);
    EXPECT_FALSE(noContentView());
    EXPECT_FALSE(loadingShown());
    // The fixed entry comes in front here too, so 乙 is at index 1.
    ASSERT_EQ(panel->gridView()->entries().size(), 2u);
    EXPECT_EQ(cell(1)->nameLabel()->text(), "乙");
}

TEST_F(UMGridViewTest, AFailedLoadOrNoNetworkShowsTheNoContentView) {
    script(std::nullopt, 2);
    panel->update();
    env_->advance(2);
    EXPECT_TRUE(noContentView());
    EXPECT_FALSE(loadingShown()) << "the refresh button must be reachable";
    EXPECT_FALSE(panel->isTimerRunning());

    // With the script gone, a load would go to the server, and so the count of zero below proves
    // that none was started.
    kit::PromotionGridView::setScriptedLoad(std::nullopt);
    setReachability(0);
    tap(*noContentView()->subviews().back());
    EXPECT_TRUE(noContentView());
    EXPECT_EQ(toastText(), "网络不给力，请检查网络连接");
    ASSERT_TRUE(env_->settleNetwork());
    EXPECT_EQ(entriesRequested(), 0u);
}

TEST_F(UMGridViewTest, ClosingThePageEndsTheGuardAndAGonePanelHearsNothing) {
    script(std::vector<kit::Dictionary>{entry("甲")}, 45);
    panel->update();
    panel->removeFromSuperview();
    EXPECT_FALSE(panel->isTimerRunning());
    // Past the 40 seconds: a guard still running would have put up the no-content view.
    env_->advance(41);
    EXPECT_FALSE(noContentView());
    // 46 seconds in all, so the answer due at 45 has come.
    env_->advance(5);
    EXPECT_TRUE(panel->gridView()->entries().empty()) << "an answer for a closed page counts as late";

    // Released while loading, nothing reaches it.
    auto other = UMGridView::initWithFrame(UMGridView::kFrame, settings);
    page->addSubview(other);
    other->update();
    // Watches the panel without owning it. It expires only if neither the guard's timer nor the
    // pending load keeps the panel alive.
    std::weak_ptr<UMGridView> gone = other;
    other->removeFromSuperview();
    other.reset();
    EXPECT_TRUE(gone.expired());
    // Runs past both the guard at 40 seconds and the answer at 45, so either one would now meet a
    // panel that is gone.
    env_->advance(60);
}

} // namespace
