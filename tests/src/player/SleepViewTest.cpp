/*
 * Taps through the sleep panel and checks what it stores, shows and records, then runs the
 * countdown it starts against a playing engine. The first fixture opens a panel in a window and
 * reads its state back from button pictures, stored values and toasts. The second installs the app
 * delegate next to the full-screen player and counts "stopTimer" posts. The panel starts the
 * countdown, the app delegate reports whether it runs, and the notification marks its end. Stored
 * values have to be in place before the panel is opened, because opening reads them.
 */
#include "src/player/SleepView.h"
#include "src/player/VideoPlayer.h"

#include "tests/src/player/PlayerScreenFixture.h"
#include "tests/src/settings/PanelFixture.h"

#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/storage/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"

#include <fstream>
#include <iterator>

using namespace kit::ui;
using kit::Value;
using qelu::SleepView;
using qelu::StorageTools;

namespace {

// A button without a picture gives an empty string, so a missing image shows up as a failed
// comparison instead of a null access.
std::string pictureOf(const Button& b) {
    auto image = b.imageForState(ControlStateNormal);
    return image ? image->name() : "";
}
std::string backgroundOf(const Button& b) {
    auto image = b.backgroundImageForState(ControlStateNormal);
    return image ? image->name() : "";
}

// ---- The panel on its own

class SleepPanelTest : public panel_test::PanelTest {
protected:
    // The panel is placed before initUI, which picks up the stored values and writes the missing
    // ones. A test that needs a stored choice saves it before calling this.
    std::shared_ptr<SleepView> open() {
        auto panel = SleepView::fromInterface();
        place(panel);
        panel->initUI();
        return panel;
    }
    // Which minute buttons show their chosen picture.
    static std::vector<int> marked(const SleepView& panel) {
        // The tag of a minute button is its length in minutes, so a panel set to half an hour
        // gives {30}. The order is that of minuteBtns.
        std::vector<int> out;
        for (const auto& b : panel.minuteBtns())
            if (pictureOf(*b).ends_with("_pressed")) out.push_back(b->tag());
        return out;
    }
    [[nodiscard]] std::string defaultsFile() const {
        auto& d = kit::UserDefaults::standard();
        // Pending values are written out first, so the file shows the present state. Comparing the
        // whole text catches a change to any key, not just to those a test thinks of.
        d.synchronize();
        std::ifstream in(d.path());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(SleepPanelTest, OpeningWithNothingStoredStoresOffAndNoLength) {
    auto panel = open();
    EXPECT_EQ(StorageTools::valueForKey("sleep_control"), Value("off"));
    EXPECT_EQ(StorageTools::valueForKey("sleep_time"), Value(0));
    EXPECT_EQ(StorageTools::valueForKey("over_control"), Value("off"));
    EXPECT_EQ(StorageTools::valueForKey("net_control"), Value("off"));
    EXPECT_EQ(backgroundOf(*panel->sleepOffIconBtn()), "checkbox_selected");
    EXPECT_TRUE(marked(*panel).empty());
    EXPECT_EQ(eventLabels("wwanAlertSwitch"), std::vector<std::string>{"no"}) << "every opening records it";
    shot("sleep-off.png");
}

// Both refusals come from the start button, each with its own toast: one for the switch being off,
// one for the switch being on with no minutes chosen.
TEST_F(SleepPanelTest, StartRefusesWithoutSleepOnOrALengthAndStoresNothing) {
    struct Case {
        const char* name;
        bool switchOn;
        const char* toast;
    };
    for (const Case c :
         {Case{"sleep off", false, "请开启睡眠设置"}, Case{"no length", true, "请选择睡眠时间"}}) {
        SCOPED_TRACE(c.name);
        auto panel = open();
        if (c.switchOn) tap(*panel->sleepOnLBtn());
        // Taken after the switch tap, so that whatever the tap itself stores is not counted
        // against the start button.
        const std::string before = defaultsFile();
        tap(*panel->startTimerBtn());
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(defaultsFile(), before) << "nothing is stored";
        EXPECT_FALSE(app->onTime());
        // Clears the first case's toast, so the second case reads its own.
        clearToasts();
    }
}

// Choosing a length is enough to turn sleep on; the switch itself is not tapped here.
TEST_F(SleepPanelTest, ChoosingThirtySwitchesOnAndStartStoresItAndCountsDown) {
    auto panel = open();
    tap(*panel->thirtyBtn());
    EXPECT_EQ(marked(*panel), std::vector<int>{30});
    EXPECT_EQ(pictureOf(*panel->thirtyBtn()), "sleeptime_thirty_pressed");
    EXPECT_EQ(StorageTools::valueForKey("sleep_control"), Value("on"));
    EXPECT_EQ(backgroundOf(*panel->sleepOnIconBtn()), "checkbox_selected");
    // The chosen length is held in seconds: 30 minutes are 1800.
    EXPECT_EQ(panel->time(), 1800);
    shot("sleep-thirty.png");

    tap(*panel->startTimerBtn());
    EXPECT_EQ(StorageTools::valueForKey("sleep_time"), Value(1800));
    EXPECT_EQ(toastText(), "保存成功");
    {
        // The toast stands clear of the button it answers.
        auto huds = kit::ui::ProgressHUD::allHUDsForView(*panel);
        ASSERT_EQ(huds.size(), 1u);
        // The box is given in the overlay's own coordinates, so it is converted to the panel's
        // before it is compared with the button's frame.
        const Rect box = huds[0]->convertRectTo(huds[0]->boxRect(), panel.get());
        EXPECT_FALSE(box.intersects(panel->startTimerBtn()->frame())) << box.y();
    }
    EXPECT_TRUE(app->onTime());
    // The count begins at 0, not at the 1800 that were stored.
    EXPECT_EQ(app->currentTime(), 0);
    EXPECT_EQ(kit::Analytics::shared().events("sleepTimerUse").size(), 1u);

    // Another length marks only that one.
    tap(*panel->nintyBtn());
    EXPECT_EQ(marked(*panel), std::vector<int>{90});
}

// The stored 1200 seconds are 20 minutes, so that button is marked on opening. time() stays 0
// because nothing was chosen in this panel, which means start has to fall back on the stored
// length. The stop comes at second 1200 and not at 1199.
TEST_F(SleepPanelTest, ReopenedWithALengthStoredStartRunsThatLength) {
    StorageTools::saveValueWithKey("sleep_control", Value("on"));
    StorageTools::saveValueWithKey("sleep_time", Value(1200));
    int stops = 0;
    auto owner = std::make_shared<int>(0);
    kit::NotificationCenter::defaultCenter().addObserver(owner, "stopTimer", nullptr,
                                                         [&](const kit::Notification&) { ++stops; });
    auto panel = open();
    EXPECT_EQ(marked(*panel), std::vector<int>{20});
    EXPECT_EQ(panel->time(), 0);
    tap(*panel->startTimerBtn());
    EXPECT_EQ(toastText(), "保存成功");
    env_->advance(1199);
    EXPECT_EQ(stops, 0);
    env_->advance(1);
    EXPECT_EQ(stops, 1);
}

// 900 seconds are 15 minutes, which is the tag of no button; the panel must open without marking a
// near one.
TEST_F(SleepPanelTest, AStoredLengthOfNoButtonMarksNone) {
    StorageTools::saveValueWithKey("sleep_control", Value("on"));
    StorageTools::saveValueWithKey("sleep_time", Value(900));
    auto panel = open();
    EXPECT_TRUE(marked(*panel).empty());
}

TEST_F(SleepPanelTest, NetworkButtonsAndTheirLabelsStoreTheChoiceAndRecordIt) {
    auto panel = open();
    // Opening records a "no" of its own, which would otherwise head the list compared at the end.
    kit::Analytics::shared().clearRecords();
    struct Case {
        std::shared_ptr<Button> button;
        const char* stored;
        const char* icon;
        const char* label;
    };
    // On and off alternate, starting from the "off" that opening stores, so each tap has to change
    // the value; a dead button would leave the previous one in place. Each choice is reached once
    // by its icon and once by its label.
    const Case cases[] = {
        {panel->netOnIconBtn(), "on", "icon_network_on", "yes"},
        {panel->netOffLBtn(), "off", "icon_network_off", "no"},
        {panel->netOnLBtn(), "on", "icon_network_on", "yes"},
        {panel->netOffIconBtn(), "off", "icon_network_off", "no"},
    };
    std::vector<std::string> labels;
    for (const auto& c : cases) {
        tap(*c.button);
        EXPECT_EQ(StorageTools::valueForKey("net_control"), Value(c.stored));
        EXPECT_EQ(panel->netIV()->image()->name(), c.icon);
        labels.push_back(c.label);
    }
    EXPECT_EQ(eventLabels("wwanAlertSwitch"), labels);
}

// A length is chosen but not started. The notification must then undo the whole choice: switch,
// mark and held length.
TEST_F(SleepPanelTest, NoCountdownRunningSwitchesTheOpenPanelOff) {
    auto panel = open();
    tap(*panel->sixtyBtn());
    kit::NotificationCenter::defaultCenter().post("stopTimerUI");
    EXPECT_EQ(StorageTools::valueForKey("sleep_control"), Value("off"));
    EXPECT_EQ(backgroundOf(*panel->sleepOffIconBtn()), "checkbox_selected");
    EXPECT_TRUE(marked(*panel).empty());
    EXPECT_EQ(panel->time(), 0);
}

// ---- The timer against the full-screen player

class SleepTimerPlayerTest : public player_test::PlayerScreenFixture {
protected:
    SleepTimerPlayerTest() : PlayerScreenFixture(7200) {}
    void SetUp() override {
        PlayerScreenFixture::SetUp();
        // MVs longer than the countdown: the player is still on the first when it runs out.
        server_->withCatalogue([](devserver::Catalogue& c) {
            for (auto& mv : c.mvs)
                mv.durationMs = 7200 * 1000;
        });
        app_ = qelu::AppDelegate::install();
        owner_ = std::make_shared<int>(0);
        kit::NotificationCenter::defaultCenter().addObserver(owner_, "stopTimer", nullptr,
                                                             [this](const kit::Notification&) { ++stops_; });
        // This panel is not placed in a window, so the tests below call its methods directly
        // instead of tapping.
        panel_ = SleepView::fromInterface();
        panel_->initUI();
    }
    // The countdown is cancelled while the app delegate is still held, before the panel and the
    // player screen go, so it cannot fire into the next test.
    void TearDown() override {
        app_->cancelTimer();
        panel_.reset();
        app_.reset();
        PlayerScreenFixture::TearDown();
    }
    [[nodiscard]] static int engineState() { return int(qelu::VideoPlayer::sharedInstance()->state()); }

    std::shared_ptr<qelu::AppDelegate> app_;
    std::shared_ptr<SleepView> panel_;
    std::shared_ptr<int> owner_;
    int stops_ = 0;
};

// Time in the background counts too: 300 + 200 + 99 = 599 seconds leave the player running, and
// one more makes the 600 of ten minutes and pauses it.
TEST_F(SleepTimerPlayerTest, TenMinutesIncludingTheBackgroundPauseThePlayer) {
    enter(qelu::VideoSourceTop, 2);
    ASSERT_TRUE(untilPlaying());
    panel_->clickMinuteBtn(*panel_->tenBtn());
    panel_->StartTimer();
    advance(300, 1);
    auto& application = kit::Application::shared();
    application.enterBackground();
    advance(200, 1);
    application.enterForeground();
    advance(99, 1);
    EXPECT_EQ(stops_, 0);
    EXPECT_EQ(engineState(), int(qelu::VideoPlayerStatePlay));
    advance(1, 1);
    EXPECT_EQ(stops_, 1);
    EXPECT_EQ(engineState(), int(qelu::VideoPlayerStatePause));
    EXPECT_FALSE(app_->onTime());
}

// Switching off after 60 seconds also resets the stored length to 0. The 700 seconds that follow
// go well past the 600 mark, so a countdown still alive would have posted its stop.
TEST_F(SleepTimerPlayerTest, SwitchingOffWhileCountingEndsTheTimerAndPlaybackGoesOn) {
    enter(qelu::VideoSourceTop, 2);
    ASSERT_TRUE(untilPlaying());
    panel_->clickMinuteBtn(*panel_->tenBtn());
    panel_->StartTimer();
    advance(60, 1);
    panel_->clickSleepOffBtn();
    EXPECT_FALSE(app_->onTime());
    EXPECT_EQ(StorageTools::valueForKey("sleep_time"), Value(0));
    advance(700, 1);
    EXPECT_EQ(stops_, 0);
    EXPECT_EQ(engineState(), int(qelu::VideoPlayerStatePlay));
}

} // namespace
