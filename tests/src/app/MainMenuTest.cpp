/*
 * Drives the floating main menu with synthetic touches and checks what each touch leaves behind:
 * frames, hidden flags, analytics records, the "navexpand" count and the screen the root presents.
 * The fixture builds a window with a real root controller, and every step looks the menu up again
 * through that root. The switch button toggles between a closed panel 85 wide and an open one 365
 * wide, so a test has to track which state it is in before the next tap. Frames read from the
 * views are end values; where the slide itself matters, the kit clock is advanced and the
 * presentation frame is read.
 */
#include "src/account/AccountLogicView.h"
#include "src/account/LoginView.h"
#include "src/app/MVRootViewController.h"
#include "src/app/RootPages.h"
#include "src/browse/NavToolsLogic.h"
#include "src/browse/NavToolsView.h"
#include "src/protocol/StorageTools.h"

#include "tests/src/protocol/SpineFixture.h"
#include "tests/support/GuidesSeen.h"

#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/Window.h"

#include "kit/render/Painter.h"

#include <cstdlib>
#include <filesystem>

using namespace kit::ui;
using kit::Value;
using qelu::MVRootViewController;
using qelu::NavToolsLogic;

namespace {

// The floating main menu over the root as the application delegate makes it.
class MainMenuTest : public spine_test::SpineTest {
protected:
    // The base goes first because env_ is used further down. The observer is in place before the
    // window shows, so no expansion can be missed.
    void SetUp() override {
        SpineTest::SetUp();
        test_support::markGuidesSeen();
        kit::NotificationCenter::defaultCenter().addObserver(
            lifetime_, "navexpand", nullptr, [this](const kit::Notification&) { ++expansions; });
        window = std::make_shared<Window>();
        root = std::make_shared<MVRootViewController>();
        window->setRootViewController(root);
        root->setViewControllers(qelu::makeRootPages());
        window->makeKeyAndVisible();
        env_->settle();
        // Showing the root may leave records of its own. The tests compare whole label lists, so
        // they start from an empty log.
        kit::Analytics::shared().clearRecords();
    }
    // The root is detached from the window before either is released, and the base comes last, so
    // no view outlives the environment it was built in. The check on window covers a SetUp that
    // stopped before making one.
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        root.reset();
        window.reset();
        SpineTest::TearDown();
    }

    [[nodiscard]] NavToolsLogic& menu() const { return *root->navToolsLogic(); }
    // The frame as set, not as drawn: during an animated slide it already holds the final place.
    // Use presentationFrame() for what is on the screen at that moment.
    [[nodiscard]] Rect panel() const { return menu().navToolsView()->frame(); }
    // Converted to window coordinates, which is what TouchDriver is fed. The closed panel at (0,
    // 320), 85 by 84, gives (42.5, 362).
    static Point centerOf(const View& v) {
        return v.convertPointTo({v.bounds().width() / 2, v.bounds().height() / 2}, nullptr);
    }
    void tap(const View& v) {
        const Point p = centerOf(v);
        touches.tap(p.x, p.y);
    }
    // The same button opens and closes, so two calls in a row bring the menu back to where it was.
    void tapMenu() { tap(*menu().navToolsView()->switchButton()); }
    // A record without a label becomes "-", so the size of the list is still the number of
    // records.
    static std::vector<std::string> labels(const char* id) {
        std::vector<std::string> out;
        for (const auto& r : kit::Analytics::shared().events(id))
            out.push_back(r.label.value_or("-"));
        return out;
    }
    // Where each entry sits in the panel, and whether it shows.
    [[nodiscard]] std::vector<std::pair<Point, bool>> entries() const {
        const auto& v = *menu().navToolsView();
        std::vector<std::pair<Point, bool>> out;
        // The expected lists in the tests follow this order: switch, personal page, offline,
        // settings. The origins are relative to the panel, so they stay the same wherever the
        // panel is dragged on one side.
        for (const auto& b : {v.switchButton(), v.myButton(), v.offlineButton(), v.moreButton()})
            out.emplace_back(b->frame().origin, !b->isHidden());
        return out;
    }
    [[nodiscard]] std::string toastText() const {
        // A HUD can still be attached while it is no longer showing, so those are skipped. An
        // empty string means that no toast is up.
        for (auto& h : ProgressHUD::allHUDsForView(*window))
            if (h->isShowing()) return h->labelText();
        return "";
    }

    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::shared_ptr<Window> window;
    std::shared_ptr<MVRootViewController> root;
    TouchDriver touches;
    // Runs up through the whole test and is never reset. Checks compare it with a value taken just
    // before the step.
    int expansions = 0;
};

TEST_F(MainMenuTest, StartsClosedAtTheLeftEdgeAboveThePages) {
    const auto& v = menu().navToolsView();
    EXPECT_EQ(v->superview(), root->view());
    EXPECT_EQ(menu().masterView()->superview(), root->view());
    // Closed, the panel is just as large as its button needs, flush with the left edge.
    EXPECT_EQ(panel(), Rect(0, 320, 85, 84));
    // The master view spans the whole 1024 x 768 root, which lets it catch touches outside the
    // open panel. While the menu is closed it must be hidden, or the pages would get no touches.
    EXPECT_EQ(menu().masterView()->frame(), Rect(0, 0, 1024, 768));
    EXPECT_TRUE(menu().masterView()->isHidden());
    EXPECT_FALSE(menu().isExpand());
    // 0 is the left side and 1 the right, as the drag test shows.
    EXPECT_EQ(menu().navToolsLogicType(), 0);
    EXPECT_TRUE(v->backgroudImageView()->isHidden());
    // The long press sits on the panel only while the menu is closed; that is what lets the button
    // be dragged.
    EXPECT_EQ(menu().longPress()->view(), v.get());
    EXPECT_TRUE(v->isExclusiveTouch());
    EXPECT_EQ(menu().viewController(), root);
}

TEST_F(MainMenuTest, ATapOpensTheMenuAndRecordsThePageAndATouchOutsideClosesIt) {
    const char* pageLabels[] = {"recommend", "top", "category", "random"};
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        root->setSelectedIndex(page);
        root->showNavTool(); // the random-watch page may hide it while it plays
        // Cleared for each page, because the label lists below are compared in full and would
        // otherwise hold the earlier pages' taps.
        kit::Analytics::shared().clearRecords();
        const int before = expansions;

        tapMenu();
        EXPECT_TRUE(menu().isExpand());
        // The panel grows by 280 to the right and keeps its left edge: 85 + 280 = 365.
        EXPECT_EQ(panel(), Rect(0, 320, 365, 84));
        EXPECT_FALSE(menu().masterView()->isHidden());
        EXPECT_FALSE(menu().navToolsView()->backgroudImageView()->isHidden());
        // The three entries stand 95 apart, at 94, 189 and 284, and 19 down from the panel's top.
        EXPECT_EQ(entries(), (std::vector<std::pair<Point, bool>>{
                                 {{0, 0}, true}, {{94, 19}, true}, {{189, 19}, true}, {{284, 19}, true}}));
        EXPECT_EQ(menu().longPress()->view(), nullptr) << "open, the buttons take their own touches";
        EXPECT_EQ(expansions, before + 1);
        EXPECT_EQ(labels("mainMenuClicked"), std::vector<std::string>{pageLabels[page]});
        // Opening also leaves one "mainMenuDraged" record, without a label.
        EXPECT_EQ(labels("mainMenuDraged"), std::vector<std::string>{"-"});

        // The switch closes it: recorded again, nothing posted.
        tapMenu();
        EXPECT_FALSE(menu().isExpand());
        EXPECT_EQ(panel(), Rect(0, 320, 85, 84));
        EXPECT_TRUE(menu().masterView()->isHidden());
        // Closed, the entries are folded back under the switch at the origin and hidden, so they
        // can't be tapped.
        EXPECT_EQ(entries(), (std::vector<std::pair<Point, bool>>{
                                 {{0, 0}, true}, {{0, 0}, false}, {{0, 0}, false}, {{0, 0}, false}}));
        EXPECT_EQ(expansions, before + 1);
        EXPECT_EQ(labels("mainMenuClicked"), (std::vector<std::string>{pageLabels[page], pageLabels[page]}));
        // Still the single record from the opening: closing adds a click record but not this one.
        EXPECT_EQ(labels("mainMenuDraged").size(), 1u);

        // A touch anywhere else closes it too, and reaches nothing beneath.
        tapMenu();
        ASSERT_TRUE(menu().isExpand());
        // The open panel covers x 0 to 365 and y 320 to 404, so (700, 500) lies well outside it
        // and over the page's content.
        touches.tap(700, 500);
        EXPECT_FALSE(menu().isExpand());
        EXPECT_EQ(root->currentIndex(), page);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        // Two openings and two closings since before: only the openings are counted.
        EXPECT_EQ(expansions, before + 2);
    }
}

TEST_F(MainMenuTest, ADragMovesTheButtonAndTheReleaseSnapsItToTheNearerSide) {
    struct Case {
        // Where the finger lifts, in window coordinates. The panel's centre is there too, unless
        // the screen's edge holds it back.
        Point release;
        Rect snapped;
        int side;
        Rect open;
    };
    // The middle of the 1024 wide screen is 512, and exactly 512 goes left while 513 goes right.
    // The right side rests at 1024 - 85 = 939 closed and 1024 - 365 = 659 open. For the height,
    // 400 - 42 = 358; a release at 10 would give -32 and is held at 0, and one at 760 would give
    // 718 and is held at 768 - 84 = 684.
    const Case cases[] = {
        {{600, 10}, {939, 0, 85, 84}, 1, {659, 0, 365, 84}},
        {{300, 760}, {0, 684, 85, 84}, 0, {0, 684, 365, 84}},
        {{513, 400}, {939, 358, 85, 84}, 1, {659, 358, 365, 84}},
        {{512, 400}, {0, 358, 85, 84}, 0, {0, 358, 365, 84}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.release.x << "," << c.release.y);
        kit::Analytics::shared().clearRecords();
        const int before = expansions;
        // Read anew in each round, since the panel starts from where the case before left it.
        const Point start = centerOf(*menu().navToolsView());
        touches.down(start.x, start.y);
        touches.move(200, 400);
        // The panel's centre follows the finger.
        EXPECT_EQ(panel(), Rect(157.5, 358, 85, 84));
        // Beyond the left and bottom edges at once: the centre at (-40, 900) would put the origin
        // at (-82.5, 858), which is held at (0, 684).
        touches.move(-40, 900);
        EXPECT_EQ(panel(), Rect(0, 684, 85, 84)) << "kept on the screen while it moves";
        touches.move(c.release.x, c.release.y);
        touches.up(c.release.x, c.release.y);
        // Half-way through its 0.5 s slide, then there.
        TouchDriver::wait(0.25);
        // The frame already has its final value half-way through; only the presentation frame
        // shows that the panel is still sliding.
        EXPECT_EQ(panel(), c.snapped);
        EXPECT_NE(menu().navToolsView()->presentationFrame(), c.snapped);
        // 0.25 + 0.3 = 0.55 s, just past the end of the slide.
        TouchDriver::wait(0.3);
        EXPECT_EQ(menu().navToolsView()->presentationFrame(), c.snapped);
        EXPECT_EQ(menu().navToolsLogicType(), c.side);
        EXPECT_FALSE(menu().isExpand()) << "a drag opens nothing";
        EXPECT_EQ(expansions, before);
        EXPECT_TRUE(labels("mainMenuClicked").empty());
        // One record for the whole drag, however many moves it had.
        EXPECT_EQ(labels("mainMenuDraged").size(), 1u);

        // Opened on its side, and back.
        tapMenu();
        EXPECT_EQ(panel(), c.open);
        if (c.side == 1) {
            // On the right the layout is mirrored: the switch stays at the screen's edge, at 659 +
            // 281 = 940, and the entries unfold to its left, so their x values fall from 225 to
            // 20.
            EXPECT_EQ(entries(),
                      (std::vector<std::pair<Point, bool>>{
                          {{281, 0}, true}, {{225, 19}, true}, {{125, 19}, true}, {{20, 19}, true}}));
        }
        EXPECT_EQ(expansions, before + 1);
        tapMenu();
        // Closing returns the panel to the side and height the drag gave it, not to the starting
        // place.
        EXPECT_EQ(panel(), c.snapped);
        EXPECT_EQ(expansions, before + 1);
    }
}

TEST_F(MainMenuTest, EnteringTheBackgroundPutsTheButtonBackAtItsSideAsItWas) {
    // (42, 362) is the centre of the closed panel at its starting place. The release at 800 is
    // right of the middle, and 200 - 42 = 158 is the height it keeps.
    touches.drag(42, 362, 800, 200, 0.3);
    // Longer than the 0.5 s slide, so the panel is at rest before it is tapped.
    TouchDriver::wait(0.6);
    ASSERT_EQ(panel(), Rect(939, 158, 85, 84));
    tapMenu();
    ASSERT_EQ(panel(), Rect(659, 158, 365, 84));
    kit::NotificationCenter::defaultCenter().post(kit::ApplicationDidEnterBackgroundNotification, nullptr);
    // Time enough for a slide to finish, so the checks would see a panel that had moved or closed.
    TouchDriver::wait(0.6);
    EXPECT_TRUE(menu().isExpand());
    EXPECT_EQ(panel(), Rect(659, 158, 365, 84));
    tapMenu();
    EXPECT_EQ(panel(), Rect(939, 158, 85, 84));
}

TEST_F(MainMenuTest, ThePersonalPageEntryAsksForNetworkThenALogin) {
    // Compares the class name of whatever the root presents; nothing presented counts as 0, as
    // does any other screen.
    auto personalPages = [&] {
        auto shown = root->presentedViewController();
        return shown && shown->className() == "MyViewController" ? 1 : 0;
    };
    tapMenu();
    // The entries are hidden while the menu is closed, so the taps below need it open.
    ASSERT_TRUE(menu().isExpand());
    // No network: the toast, nothing else.
    setReachability(0);
    tap(*menu().navToolsView()->myButton());
    EXPECT_EQ(toastText(), "网络不给力，请检查网络连接");
    EXPECT_EQ(personalPages(), 0);
    EXPECT_TRUE(menu().isExpand()) << "the menu stays open";
    // Taken down at once, without animation, so that the next taps start from a window without a
    // toast.
    ProgressHUD::hideAllHUDsForView(*window, false);

    // Logged out: the login sheet over the root, not the page.
    setReachability(2);
    tap(*menu().navToolsView()->myButton());
    // The sheet is a shared instance that outlives a single step. It is dismissed below before the
    // next tap, as it lies over the root's view and the menu.
    auto sheet = qelu::AccountLogicView::sharedInstance();
    EXPECT_EQ(sheet->superviewPtr(), root->view().get());
    EXPECT_FALSE(sheet->loginView()->isHidden());
    EXPECT_EQ(personalPages(), 0);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(menu().isExpand());
    sheet->dismiss();

    // Logged in: the personal page, presented from the root, which closes the menu as it goes.
    qelu::StorageTools::saveValueWithKey("user_hex", Value("hex-of-a-site-user"));
    tap(*menu().navToolsView()->myButton());
    // The same button as before; with "user_hex" stored it leads to the page and no longer to the
    // sheet.
    EXPECT_EQ(personalPages(), 1);
    EXPECT_FALSE(menu().isExpand());
}

TEST_F(MainMenuTest, TheOfflineAndSettingsEntriesPresentTheirScreens) {
    struct Case {
        const char* name;
        // A function and not a button, so that the button is looked up through menu() at the
        // moment it is tapped.
        std::function<std::shared_ptr<Button>()> button;
        std::function<std::string()> expected;
    };
    const Case cases[] = {
        {"offline", [&] { return menu().navToolsView()->offlineButton(); },
         [] { return "OfflineViewController"; }},
        {"settings", [&] { return menu().navToolsView()->moreButton(); },
         [] { return "SettingViewController"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round has to begin with the menu closed, or this tap would close it. The root sees
        // to that as it presents the screen.
        tapMenu();
        ASSERT_TRUE(menu().isExpand());
        tap(*c.button());
        TouchDriver::wait(1);
        auto shown = root->presentedViewController();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->className(), c.expected());
        EXPECT_FALSE(menu().isExpand()) << "the root closes the menu as it goes";
        // The presented screen goes before the next round, which needs the menu in reach of a tap
        // and presentedViewController() free for the next screen.
        root->dismissViewController(false);
        TouchDriver::wait(1);
    }
}

TEST_F(MainMenuTest, AnEntryLeavesTheMenuOpenForItsHostToClose) {
    // On a host that does not close it, the menu is still open under the screen it opened.
    auto host = std::make_shared<ViewController>();
    // The entry is tapped through the window, so the host must be its root. The fixture still
    // holds the old root, which merely leaves the window.
    window->setRootViewController(host);
    auto menuOnPage = NavToolsLogic::initWithViewController(host);
    // Opens the menu directly, without a tap on the switch.
    menuOnPage->action(true);
    tap(*menuOnPage->navToolsView()->offlineButton());
    TouchDriver::wait(1);
    auto shown = host->presentedViewController();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->className(), "OfflineViewController");
    // The menu itself doesn't close when an entry is chosen. Together with the test above this
    // shows that the closing is the root's doing.
    EXPECT_TRUE(menuOnPage->isExpand());
}

// The root with the menu closed and open, and the page indicator after a swipe: written to
// $QELU_ROOT_SHOTS when set, else into the test's home (and gone with it).
TEST_F(MainMenuTest, RendersTheMenuClosedAndOpenAndTheIndicator) {
    const char* dir = std::getenv("QELU_ROOT_SHOTS");
    const std::string out = dir ? dir : env_->home() + "/shots";
    std::string why;
    auto home = root->viewControllers().front()->view();
    // Each try moves the clock on by 0.05 s, until the first page has no HUD left that would end
    // up in the picture.
    ASSERT_TRUE(until([&] {
        TouchDriver::wait(0.05);
        return ProgressHUD::allHUDsForView(*home).empty();
    }));
    ASSERT_TRUE(env_->settleNetwork());
    ASSERT_TRUE(kit::render::saveWindowPng(*window, out + "/menu-closed.png", 1, &why)) << why;
    tapMenu();
    ASSERT_TRUE(kit::render::saveWindowPng(*window, out + "/menu-open-left.png", 1, &why)) << why;
    // Closed again before the drag, because the long press is taken off the panel while it is
    // open.
    tapMenu();
    touches.drag(42, 362, 900, 500, 0.3);
    TouchDriver::wait(0.6);
    tapMenu();
    ASSERT_TRUE(kit::render::saveWindowPng(*window, out + "/menu-open-right.png", 1, &why)) << why;
    tapMenu();
    // A swipe to the chart: the indicator, its marker on the way to the second page, fading.
    ASSERT_TRUE(touches.swipe("left", 800, 650));
    // Moves the clock on after the swipe, so that the picture catches the indicator part of the
    // way and not at its start.
    TouchDriver::wait(0.6);
    ASSERT_TRUE(kit::render::saveWindowPng(*window, out + "/menu-indicator.png", 1, &why)) << why;
    // The pictures are for looking at and aren't compared with anything. The test fails when one
    // can't be saved or when this last one is empty.
    EXPECT_GT(std::filesystem::file_size(out + "/menu-indicator.png"), 0u);
}

} // namespace
