/*
 * Drives the root view controller with simulated touches and posted notifications, then checks
 * which page shows, what lies over it, and what was stored, requested or opened. RootTest builds
 * the window and root by hand in start(), which has to run before a test uses either;
 * RootLaunchTest takes both from the application delegate after a whole launch. Stored values and
 * the network state that steer a launch must be set before launchApp(). Transitions and fades take
 * time, so their start is checked at once and their end after wait().
 */
#include "src/app/MVRootViewController.h"
#include "src/account/AccountLogicView.h"
#include "src/account/LoginView.h"
#include "src/app/AppDelegate.h"
#include "src/app/RootPages.h"
#include "src/browse/NavToolsLogic.h"
#include "src/browse/NavToolsView.h"
#include "src/browse/NavUI.h"
#include "src/offline/OfflineViewController.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/services/AppUpdateTools.h"
#include "src/songlists/SongListManager.h"
#include "src/widgets/MyAlertView.h"
#include "src/widgets/NoNetView.h"

#include "tests/src/protocol/SpineFixture.h"
#include "tests/support/GuidesSeen.h"

#include "kit/device/Device.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/ViewDump.h"
#include "kit/ui/Window.h"

#include "kit/render/Painter.h"

#include <cstdlib>
#include <filesystem>

using namespace kit::ui;
using kit::Value;
using qelu::MVRootViewController;
using qelu::MyAlertView;
using qelu::StorageTools;

namespace {

// The root as the application delegate makes it: the window's root first (its set-up runs
// then), its four page slots after, then the window shows.
class RootTest : public spine_test::SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        test_support::markGuidesSeen();
        popupWatch = std::make_shared<PopupWatch>();
        qelu::SongListManager::sharedInstance()->setDelegate(popupWatch);
    }
    // The root leaves the window before both are let go, and the base fixture goes last. The
    // window is still null when a test ends before start(), hence the check. Two launch tests also
    // call this by hand, each time followed by SetUp(), so that the call GoogleTest makes at the
    // end has a set-up fixture to take down.
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        root.reset();
        window.reset();
        SpineTest::TearDown();
    }

    void start() {
        window = std::make_shared<Window>();
        root = std::make_shared<MVRootViewController>();
        window->setRootViewController(root);
        root->setViewControllers(qelu::makeRootPages());
        window->makeKeyAndVisible();
        env_->settle();
    }
    // Lets transitions and fades run to their end.
    void wait(double seconds) { TouchDriver::wait(seconds); }

    // Gives window coordinates, which is what the touch driver and the window's hitTest take. Half
    // the size is the centre only for bounds that start at 0,0.
    static Point centerOf(const View& v) {
        return v.convertPointTo({v.bounds().width() / 2, v.bounds().height() / 2}, nullptr);
    }
    void tap(const View& v) {
        auto p = centerOf(v);
        touches.tap(p.x, p.y);
    }
    static void post(const char* name, kit::Dictionary info = {}) {
        kit::NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
    }
    // The prompt boxes now in the root's view, front last.
    std::vector<std::shared_ptr<MyAlertView>> boxes() const {
        // Looks at direct subviews of the root's view, so a box nested deeper would not be
        // counted.
        std::vector<std::shared_ptr<MyAlertView>> out;
        for (auto& v : root->view()->subviews())
            if (auto box = std::dynamic_pointer_cast<MyAlertView>(v)) out.push_back(box);
        return out;
    }
    // Gives -1 for a view that is not a direct subview. The tests compare the result with the
    // number of subviews less one: with five subviews, index 4 is the front one.
    int indexInRoot(const std::shared_ptr<View>& v) const {
        const auto& subs = root->view()->subviews();
        auto it = std::find(subs.begin(), subs.end(), v);
        return it == subs.end() ? -1 : int(it - subs.begin());
    }
    // An empty text means that the content view holds nothing, and "?" that its first view belongs
    // to none of the pages. isViewLoaded is asked first, so view() is called just for pages that
    // already have one.
    std::string shownPage() const {
        auto content = root->contentView();
        if (content->subviews().empty()) return "";
        for (auto& page : root->viewControllers())
            if (page->isViewLoaded() && page->view() == content->subviews().front()) return page->className();
        return "?";
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<MVRootViewController> root;
    TouchDriver touches;
    // Hears the song-list popup close, as the store's delegate.
    struct PopupWatch : qelu::SongListManagerDelegate {
        // Compared with the number of page changes, so a change that closes the popup twice fails
        // as surely as one that does not close it.
        int dismissals = 0;
        void songlistViewDismissed() override { ++dismissals; }
    };
    std::shared_ptr<PopupWatch> popupWatch;
};

TEST_F(RootTest, SetUpCoversTheScreenWithThePagesInSlotOrder) {
    start();
    EXPECT_TRUE(root->tabBar()->isHidden());
    // The content starts 20 above the top and is 788 high, so it ends at 768, the bottom edge of
    // the screen.
    EXPECT_EQ(root->contentView()->frame(), Rect(0, -20, 1024, 788));
    ASSERT_EQ(root->viewControllers().size(), 4u);
    EXPECT_EQ(root->currentIndex(), 0);
    EXPECT_EQ(root->selectedViewController()->view()->frame(), Rect(0, 0, 1024, 788));
    EXPECT_EQ(root->navUI()->frame(), Rect(429, 655, 165, 39));
    EXPECT_EQ(root->viewControllers()[0]->className(), "RecommendViewController");
    EXPECT_EQ(root->viewControllers()[1]->className(), "TopViewController");
    EXPECT_EQ(root->viewControllers()[2]->className(), "CategoryViewController");
    EXPECT_EQ(root->viewControllers()[3]->className(), "RandomWatchViewController");
    EXPECT_EQ(StorageTools::stringForKey("isfirstMv"), std::nullopt) << "only a launch sets it";
    EXPECT_EQ(MVRootViewController::shared(), nullptr) << "not the application delegate's root";
}

TEST_F(RootTest, SwipesSwitchPagesWithWrapAroundAndAMoveInTransition) {
    start();
    // Through the pages' own swipe pairs: left is next (2), right previous (1).
    struct Step {
        // The way the finger moves, which is opposite to the way the page index goes: "right"
        // leads to the previous page.
        const char* finger;
        int page;
        const char* subtype; // landscape orientation 4: "fromTop" for next
    };
    // From page 0 this goes back over the start to 3, forward over the end to 0, through 1, 2 and
    // 3, then over both ends once more. Each step relies on the page the one before it left, so
    // the order matters.
    const Step steps[] = {
        {"right", 3, "fromBottom"}, // 0 → 3
        {"left", 0, "fromTop"},     // 3 → 0, stored as 0, not 4
        {"left", 1, "fromTop"},     {"left", 2, "fromTop"},     {"left", 3, "fromTop"},
        {"left", 0, "fromTop"},     {"right", 3, "fromBottom"},
    };
    kit::Device::current().setInterfaceOrientation(3); // the status bar's: 3 → orientation 4
    // The home page takes no touches until its first answer has taken down its loading overlay.
    auto home = root->viewControllers().front()->view();
    // Polls in steps of 0.05 seconds, since the time the answer takes is not fixed. A swipe made
    // too early would not reach the page and would look like a broken gesture.
    ASSERT_TRUE(until([&] {
        wait(0.05);
        return ProgressHUD::allHUDsForView(*home).empty();
    }));
    int changes = 0;
    for (const auto& step : steps) {
        // Clear of the home page's carousel, which pages itself on horizontal drags.
        ASSERT_TRUE(touches.swipe(step.finger, 800, 650)) << step.finger;
        ++changes;
        EXPECT_EQ(root->currentIndex(), step.page);
        EXPECT_EQ(root->selectedIndex(), step.page);
        // Fetched straight after the swipe, while the transition is still on the layer.
        auto show =
            std::dynamic_pointer_cast<TransitionAnimation>(root->view()->layer().animationForKey("show"));
        ASSERT_TRUE(show);
        EXPECT_EQ(show->type, "moveIn");
        EXPECT_EQ(show->subtype, step.subtype);
        EXPECT_DOUBLE_EQ(show->duration, 0.5);
        // The indicator is back on top, and learns the page once the transition has run.
        EXPECT_EQ(indexInRoot(root->navUI()), int(root->view()->subviews().size()) - 1);
        // Longer than the 0.5 seconds of the transition, so the indicator has had its chance to
        // learn the new page.
        wait(0.6);
        EXPECT_EQ(root->navUI()->selectnumber(), step.page);
        EXPECT_EQ(popupWatch->dismissals, changes) << "every page change closes the song-list popup";
    }
    EXPECT_EQ(shownPage(), "RandomWatchViewController");

    // The other landscape orientation mirrors the subtypes.
    kit::Device::current().setInterfaceOrientation(4);
    // Next from page 3 wraps to 0, and the subtype is now "fromBottom", where the same move gave
    // "fromTop" in the other orientation.
    post("handleGesture", {{"direction", 2}});
    EXPECT_EQ(root->orientation(), 3);
    EXPECT_EQ(std::dynamic_pointer_cast<TransitionAnimation>(root->view()->layer().animationForKey("show"))
                  ->subtype,
              "fromBottom");
    EXPECT_EQ(root->currentIndex(), 0);
}

TEST_F(RootTest, AGestureWithoutADirectionOfOneOrTwoMovesNoPageButStillShowsTheIndicator) {
    start();
    // Page 2 has a neighbour on both sides, so a wrong step would show as 1 or 3.
    root->setSelectedIndex(2);
    // Taken out so that finding it on top afterwards proves that the gesture put it back; the loop
    // takes it out again after each case.
    root->navUI()->removeFromSuperview();
    // The text "2" and a list holding 2 must not be read as the number 2, which would mean the
    // next page.
    const std::vector<std::pair<const char*, kit::Dictionary>> cases = {
        {"missing", {}},
        {"zero", {{"direction", 0}}},
        {"three", {{"direction", 3}}},
        {"up (4)", {{"direction", 4}}},
        {"text", {{"direction", "2"}}},
        {"null", {{"direction", Value()}}},
        {"list", {{"direction", kit::Array{Value(2)}}}},
    };
    for (const auto& [name, info] : cases) {
        post("handleGesture", info);
        EXPECT_EQ(root->currentIndex(), 2) << name;
        EXPECT_EQ(root->view()->layer().animationForKey("show"), nullptr) << name;
        EXPECT_EQ(indexInRoot(root->navUI()), int(root->view()->subviews().size()) - 1) << name;
        root->navUI()->removeFromSuperview();
    }
    // Out-of-range selections wrap as well.
    for (auto [asked, got] : {std::pair{-1, 3}, {4, 0}, {7, 0}, {1, 1}}) {
        // This is no modulo: 7 would give 3 with four pages, but whatever lies past the end goes
        // to 0, and -1 goes to 3.
        root->setSelectedIndex(asked);
        EXPECT_EQ(root->currentIndex(), got) << asked;
        EXPECT_EQ(root->selectedIndex(), got) << asked;
    }
}

TEST_F(RootTest, PagesAskForTheSongListsOnlyForASignedInUserWithoutThem) {
    start();
    // The network is drained before counting, or a request still under way would be missed. The
    // count runs over the whole test, so the later checks compare totals. EXPECT is used because
    // ASSERT cannot stand in a lambda that returns a value.
    auto songListRequests = [&] {
        EXPECT_TRUE(env_->drainNetwork());
        return server_->requestsOfType("get_song_list").size();
    };
    // Signed out: the chart, the category page and random watch, again and again.
    for (int index : {1, 2, 3, 1, 2, 3})
        root->setSelectedIndex(index);
    EXPECT_EQ(songListRequests(), 0u) << "without a user the server has no lists to give";

    // A user from the server's own catalogue, so that the server knows the id and hex sent to it
    // and has lists to answer with.
    const auto& user = server_->catalogue().users.at(0);
    StorageTools::saveValueWithKey("userid", Value(user.userid));
    StorageTools::saveValueWithKey("user_hex", Value(user.userHex));
    root->setSelectedIndex(1);
    EXPECT_EQ(songListRequests(), 1u);
    // Without lists in hand, the last check could not tell "not asked again because they are
    // there" from some other reason.
    ASSERT_FALSE(qelu::SongListManager::sharedInstance()->songlists().empty());
    for (int index : {2, 3, 1})
        root->setSelectedIndex(index);
    EXPECT_EQ(songListRequests(), 1u) << "the lists are there";
}

TEST_F(RootTest, NotificationsReachTheRootOnlyWhileItIsShown) {
    start();
    auto cover = std::make_shared<ViewController>();
    root->presentViewController(cover, false);
    env_->settle();
    post("handleGesture", {{"direction", 2}});
    // The same post moves the page from 0 to 1 once the cover is gone, which shows that it was the
    // cover that held it back here.
    EXPECT_EQ(root->currentIndex(), 0);
    root->dismissViewController(false);
    env_->settle();
    post("handleGesture", {{"direction", 2}});
    EXPECT_EQ(root->currentIndex(), 1);

    // The menu's notifications hide and show its button.
    auto menu = root->navToolsLogic();
    ASSERT_TRUE(menu);
    post("hideNavTool");
    EXPECT_TRUE(menu->navToolsView()->isHidden());
    post("showNavTool");
    EXPECT_FALSE(menu->navToolsView()->isHidden());
    // Leaving closes the menu.
    menu->action(true);
    // The menu was opened just before, so the closed state found below is the work of this step
    // and not how the menu began.
    window->setRootViewController(nullptr);
    EXPECT_FALSE(menu->isExpand());
    EXPECT_TRUE(menu->masterView()->isHidden());
}

TEST_F(RootTest, RatingPromptComesAfterTwentyLaunchesAndRestartsTheCount) {
    struct Case {
        // No value stands for a missing entry, both in what is stored beforehand and in what is
        // expected afterwards.
        std::optional<Value> startTimes;
        bool shown;
        std::optional<Value> after;
    };
    // The bound is inclusive: 19 shows nothing and stays 19, while 20 and 57 show the box and go
    // back to 0. A missing count stays missing and is not created as 0.
    const Case cases[] = {
        {Value(19), false, Value(19)},
        {Value(20), true, Value(0)},
        {Value(57), true, Value(0)},
        {std::nullopt, false, std::nullopt},
    };
    start();
    for (const auto& c : cases) {
        // Saving no value has to clear the key, as the last case follows one that left 0 there.
        StorageTools::saveValueWithKey("start_times", c.startTimes);
        post("showHaoping");
        auto shown = boxes();
        ASSERT_EQ(shown.size(), c.shown ? 1u : 0u);
        EXPECT_EQ(StorageTools::valueForKey("start_times"), c.after);
        if (!c.shown) continue;
        auto box = shown.front();
        EXPECT_EQ(box->tagAlert(), 1003);
        EXPECT_EQ(box->msgL()->text(), "如果您喜欢我们的产品，请给个好评吧");
        EXPECT_EQ(box->myAlertDelegate(), std::static_pointer_cast<qelu::MyAlertDelegate>(root));
        EXPECT_EQ(box->otherBtn()->frame().width(), 130) << "the rating type's buttons";
        EXPECT_FALSE(box->otherBtn()->isHidden());
        // Closes the box so that the next case starts with none and its count of boxes is its own.
        tap(*box->cancelBtn());
        EXPECT_TRUE(boxes().empty());
    }
    EXPECT_TRUE(kit::Application::shared().openedURLs().empty()) << "cancel opens nothing";
}

TEST_F(RootTest, PromptAnswersFollowTheBoxTag) {
    start();
    // The update prompt's answers reach the application delegate's update service.
    const auto& updateService = qelu::AppDelegate::install()->appUpdateTools();
    struct Case {
        // The tag decides what an answer does; the type is the kind of box. The case with tag 4711
        // checks that an answer to an unknown tag closes the box and does nothing more.
        int tag, type;
        bool other;
        bool updatePage, flagCleared;
        bool rejectTimeSaved, reviewOpened;
        std::vector<int> login;
    };
    // For tag 1001 both answers clear the dialog flag, but cancel also saves the time of refusal,
    // while the other button opens the update page instead. For 1003 and 1002 cancel leaves no
    // trace, and the other button opens the rating page or the login form.
    const Case cases[] = {
        {1001, qelu::MyAlertTypeUpdate, false, false, true, true, false, {}},
        {1001, qelu::MyAlertTypeUpdate, true, true, true, false, false, {}},
        {1003, qelu::MyAlertTypeRate, true, false, false, false, true, {}},
        {1003, qelu::MyAlertTypeRate, false, false, false, false, false, {}},
        {1002, qelu::MyAlertTypeConfirm, true, false, false, false, false, {0}},
        {1002, qelu::MyAlertTypeConfirm, false, false, false, false, false, {}},
        {4711, qelu::MyAlertTypeConfirm, true, false, false, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << (c.other ? " other" : " cancel"));
        // Set to true before each answer, so that a cleared flag can be told from one that was not
        // set. The saved time and the opened pages are emptied for the same reason.
        updateService->setIsDialogShowed(true);
        StorageTools::removeValueForKey("last_update_reject_time");
        kit::Application::shared().clearOpenedURLs();

        auto box = MyAlertView::fromInterface()->initUIWithMsg("message", root, c.tag, c.type);
        ASSERT_TRUE(box);
        tap(c.other ? *box->otherBtn() : *box->cancelBtn());
        const double now = env_->now(); // the finger lifted just now

        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(updateService->isDialogShowed(), !c.flagCleared);
        // The times are compared exactly, so `now` is taken right after the tap with no wait in
        // between.
        EXPECT_EQ(StorageTools::valueForKey("last_update_reject_time"),
                  c.rejectTimeSaved ? std::optional<Value>(Value(now)) : std::nullopt);
        std::vector<std::string> pages;
        if (c.reviewOpened) pages.push_back(qelu::Tools::evaluateAppURL());
        if (c.updatePage) pages.push_back(qelu::AppUpdateTools::updateURL());
        // The whole list is compared, so a page opened without cause fails the case too.
        EXPECT_EQ(kit::Application::shared().openedURLs(), pages);
        // The login sheet (type 0: its login form) over the root.
        auto sheet = qelu::AccountLogicView::sharedInstance();
        std::vector<int> loginSheets;
        if (sheet->superviewPtr() == root->view().get() && !sheet->loginView()->isHidden())
            loginSheets.push_back(0);
        EXPECT_EQ(loginSheets, c.login);
        sheet->dismiss();
    }
}

TEST_F(RootTest, PageIndicatorShowsAtOnceAndFadesOutInPlace) {
    start();
    auto indicator = root->navUI();
    // A tap at its place (the home page's bottom row) reaches the page beneath, shown or faded.
    auto catchesTaps = [&] {
        // Walks up from the view that was hit, so a hit on a child of the indicator counts as
        // well. No hit at all gives false.
        for (View* v = window->hitTest(centerOf(*indicator)); v; v = v->superviewPtr())
            if (v == indicator.get()) return true;
        return false;
    };
    root->addNavView();
    EXPECT_EQ(indexInRoot(indicator), int(root->view()->subviews().size()) - 1);
    EXPECT_DOUBLE_EQ(indicator->presentationAlpha(), 1);
    EXPECT_FALSE(catchesTaps());
    root->removeNavView();
    wait(1.1);
    EXPECT_EQ(indicator->superviewPtr(), root->view().get()) << "it stays in the view";
    EXPECT_NEAR(indicator->presentationAlpha(), 0, 1e-9);
    EXPECT_FALSE(catchesTaps());
    root->removeNavView();
    wait(0.5);
    root->addNavView(); // replaces the fade half-way: full opacity at once
    EXPECT_DOUBLE_EQ(indicator->presentationAlpha(), 1);
    // Waits beyond the end of the fade that was cut short, so an old fade still running would show
    // as a lower opacity.
    wait(2);
    EXPECT_DOUBLE_EQ(indicator->presentationAlpha(), 1);
}

// ---- The start-up no-network view, through the whole launch

class RootLaunchTest : public RootTest {
protected:
    // Fills the inherited window and root from the delegate, so the helpers and TearDown() of
    // RootTest work on the launched app. The root may come back null, which callers check where
    // they need it.
    void launchApp() {
        auto app = qelu::AppDelegate::install();
        kit::Application::shared().fireDidFinishLaunching();
        env_->settle();
        root = MVRootViewController::shared();
        window = app->window();
    }
};

TEST_F(RootLaunchTest, NoNetworkViewAtStartUpOnlyWithoutNetworkAndWithoutACachedHomePage) {
    struct Case {
        int network;
        bool cached;
        bool shown;
    };
    // Of the four, just the one with neither network nor a kept page shows the view. The second
    // differs from it by the cache alone, the last two by the network alone.
    for (const Case c :
         {Case{0, false, true}, Case{0, true, false}, Case{2, false, false}, Case{1, false, false}}) {
        SCOPED_TRACE(testing::Message() << "network " << c.network << " cached " << c.cached);
        // Each case needs a launch from a fresh home. Taking down first and setting up after
        // leaves one fixture standing for GoogleTest to take down.
        TearDown();
        SetUp();
        setReachability(c.network);
        if (c.cached) StorageTools::saveValueWithKey("recommend_cache", Value("{}"));
        launchApp();
        ASSERT_TRUE(root);
        EXPECT_EQ(window->rootViewController(), root);
        EXPECT_EQ(root->viewControllers().size(), 4u);
        EXPECT_EQ(StorageTools::stringForKey("isfirstMv"), "no") << "the launch pictures had their turn";
        auto noNet = root->noNetWorkView();
        ASSERT_TRUE(noNet);
        // The view exists in each case; whether it lies in the root's view is what tells shown
        // from not shown.
        EXPECT_EQ(noNet->superviewPtr() == root->view().get(), c.shown);
        if (c.shown) {
            EXPECT_EQ(noNet->frame(), Rect(0, 0, 1024, 768));
        }
    }
}

TEST_F(RootLaunchTest, RefreshRemovesTheNoNetworkViewOnceTheNetworkIsBackAndOfflineOpensTheCache) {
    // Set before the launch, as the launch is what decides whether the view comes up.
    setReachability(0);
    launchApp();
    auto noNet = std::dynamic_pointer_cast<qelu::NoNetView>(root->noNetWorkView());
    ASSERT_TRUE(noNet);
    ASSERT_EQ(noNet->superviewPtr(), root->view().get());
    // It covers the pages: a swipe on it moves nothing.
    touches.swipe("left", 512, 300);
    EXPECT_EQ(root->currentIndex(), 0);

    tap(*noNet->refreshBtn());
    EXPECT_EQ(noNet->superviewPtr(), root->view().get()) << "still no network";

    tap(*noNet->downloadBtn());
    wait(1);
    auto offline = std::dynamic_pointer_cast<qelu::OfflineViewController>(root->presentedViewController());
    ASSERT_TRUE(offline);
    // Takes the offline page away again, so that the next tap reaches the refresh button beneath
    // it.
    root->dismissViewController(false);
    wait(1);

    setReachability(2);
    // The button pressed earlier in vain now works, so it looks at the network at each press and
    // not once at launch.
    tap(*noNet->refreshBtn());
    EXPECT_EQ(noNet->superviewPtr(), nullptr);
}

// Pictures of the root with its overlays, for a look by eye: written to $QELU_ROOT_SHOTS when
// set, else into the test's home (and gone with it).
TEST_F(RootLaunchTest, RendersTheRootWithItsOverlays) {
    const char* dir = std::getenv("QELU_ROOT_SHOTS");
    const std::string out = dir ? dir : env_->home() + "/shots";
    // Receives the reason when a picture cannot be saved, and is printed with the failed
    // assertion.
    std::string why;

    // The home page with its first answer, and the rating prompt over it.
    StorageTools::saveValueWithKey("start_times", Value(19)); // the launch makes it 20
    launchApp();
    auto home = root->viewControllers().front()->view();
    ASSERT_TRUE(until([&] {
        wait(0.05);
        return ProgressHUD::allHUDsForView(*home).empty();
    }));
    // The stored 19 became 20 during the launch, which is just enough for the rating prompt to
    // appear.
    post("showHaoping");
    ASSERT_EQ(boxes().size(), 1u);
    ASSERT_TRUE(kit::render::saveWindowPng(*window, out + "/root-rating.png", 1, &why)) << why;
    EXPECT_GT(std::filesystem::file_size(out + "/root-rating.png"), 0u);

    // A launch without network or a kept home page.
    TearDown();
    SetUp();
    // The new fixture has no kept home page, so with the network gone this launch brings up the
    // no-network view.
    setReachability(0);
    launchApp();
    ASSERT_TRUE(kit::render::saveWindowPng(*window, out + "/root-no-network.png", 1, &why)) << why;
}

} // namespace
