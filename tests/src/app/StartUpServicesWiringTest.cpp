// The launched app starts its services: activation, the update check over the root page
// controller, push registration and the switches; and every becoming-active sends what waited
// for a network (mood choices, play records, view reports) and the activation until it has
// succeeded.

#include "src/app/AppDelegate.h"
#include "src/app/MVRootViewController.h"
#include "src/player/MoodManager.h"
#include "src/player/PlayRecordManager.h"
#include "src/protocol/StorageTools.h"
#include "src/services/AppUpdateTools.h"
#include "src/services/SwitchManager.h"
#include "src/services/VVTools.h"
#include "src/widgets/MyAlertView.h"

#include "tests/src/protocol/SpineFixture.h"
#include "tests/support/IdleWait.h"

#include "devserver/ServicesApi.h"

#include "kit/base/Config.h"
#include "kit/runtime/Application.h"
#include "kit/storage/Files.h"
#include "kit/ui/Label.h"
#include "kit/ui/TouchDriver.h"

namespace {

using namespace qelu;
using kit::Value;

class StartUpServicesWiringTest : public spine_test::SpineTest {
protected:
    // Returns once the launch requests have been answered, so tests can count them straight away.
    // Faults, catalogue changes and stored values must be set up before this call.
    std::shared_ptr<AppDelegate> launch() {
        auto d = AppDelegate::install();
        kit::Application::shared().fireDidFinishLaunching();
        EXPECT_TRUE(untilIdle());
        return d;
    }
    // Hands the fixture's own until() to the shared idle helper, which takes it as a function.
    bool untilIdle() {
        return kit::testing::untilIdle(*env_, [this](const std::function<bool()>& p) { return until(p); });
    }
    // Counts every request of the type since the test began, not just those since the last step.
    [[nodiscard]] std::size_t sent(const char* type) const { return server_->requestsOfType(type).size(); }
    // Looks at the direct subviews of the root page controller's view, where the update prompt is
    // placed.
    static std::vector<std::shared_ptr<MyAlertView>> prompts(AppDelegate& d) {
        std::vector<std::shared_ptr<MyAlertView>> out;
        for (const auto& v : d.rootViewController()->view()->subviews())
            if (auto box = std::dynamic_pointer_cast<MyAlertView>(v)) out.push_back(box);
        return out;
    }
};

TEST_F(StartUpServicesWiringTest, LaunchActivatesChecksRegistersAndStoresTheSwitches) {
    auto d = launch();
    EXPECT_EQ(sent("active_client"), 1u);
    // This stored value is what marks the activation as done; it stays across the becoming-active
    // below.
    EXPECT_EQ(StorageTools::stringForKey("has_active"), "yes");
    EXPECT_EQ(sent("get_version"), 1u);
    EXPECT_TRUE(prompts(*d).empty()) << "the devserver's newest version is this build";
    EXPECT_EQ(sent("get_switchs"), 1u);
    EXPECT_EQ(StorageTools::stringForKey("switch_reccommend"), "YES");
    EXPECT_EQ(StorageTools::stringForKey("switch_m3u8"), "NO");
    // Asserted, not just expected, since the next line reads the first request.
    ASSERT_EQ(sent("add_target"), 1u);
    EXPECT_EQ(server_->requestsOfType("add_target")[0].queryValue("target"), d->deviceToken());
    ASSERT_TRUE(d->switchManager());
    EXPECT_TRUE(d->switchManager()->isRecommendAppShow());

    // Activated once: later becoming-actives don't ask again.
    kit::Application::shared().resignActive();
    kit::Application::shared().becomeActive();
    ASSERT_TRUE(untilIdle());
    EXPECT_EQ(sent("active_client"), 1u);
}

TEST_F(StartUpServicesWiringTest, ActivationIsSentOnEveryBecomingActiveUntilItSucceeds) {
    // The activation gets a web page for an answer, which doesn't count as success.
    server_->setFaultForType("active_client", devserver::Fault::htmlPage());
    launch();
    EXPECT_EQ(sent("active_client"), 1u);
    auto& app = kit::Application::shared();
    // The launch sent the first request and it failed. The round for 2 fails again; the round for
    // 3 clears the fault before the app becomes active, so the third request is the first to
    // succeed.
    for (std::size_t expected : {2u, 3u}) {
        if (expected == 3) server_->clearFaults();
        app.resignActive();
        app.becomeActive();
        ASSERT_TRUE(untilIdle());
        EXPECT_EQ(sent("active_client"), expected);
    }
    EXPECT_EQ(StorageTools::stringForKey("has_active"), "yes");
    app.resignActive();
    app.becomeActive();
    ASSERT_TRUE(untilIdle());
    // After the success another becoming-active adds nothing, and the count stays at 3.
    EXPECT_EQ(sent("active_client"), 3u);
}

TEST_F(StartUpServicesWiringTest, BecomingActiveSendsTheMoodChoicesPlayRecordsAndViewReportsThatWaited) {
    // Left by an earlier run without a network.
    StorageTools::saveValueWithKey("userid", Value("8801"));
    // With the network off, the calls below leave their data waiting. User 8801 is stored first,
    // because the play records are later sent and looked up under that id.
    setReachability(0);
    MoodManager::sharedInstance()->uploadMood(Value(4), "100");
    const std::string mv0 = server_->catalogue().mvs.at(0).flvid;
    const std::string mv1 = server_->catalogue().mvs.at(1).flvid;
    PlayRecordManager::sharedInstance()->addRecord("31.000000", mv0);
    PlayRecordManager::sharedInstance()->addRecord("0", mv1);
    VVTools::sharedInstance()->reportVV("100", "7", "555", "");
    VVTools::sharedInstance()->reportVV("101", "8", "556", "");
    setReachability(2);
    // The return of the network alone sends nothing: the mood file is still there until the app
    // becomes active.
    EXPECT_TRUE(kit::Files::exists(MoodManager::getAbsolutePath()));

    launch(); // launching ends in a becoming-active
    ASSERT_EQ(sent("check_mood"), 1u);
    EXPECT_EQ(server_->requestsOfType("check_mood")[0].param("id"), "4");
    // The file is removed once the choice has been sent, so the next becoming-active won't send it
    // twice.
    EXPECT_FALSE(kit::Files::exists(MoodManager::getAbsolutePath()));
    const auto records = server_->requestsOfType("add_record");
    ASSERT_EQ(records.size(), 2u) << "one after the other's answer";
    for (const auto& r : records)
        EXPECT_EQ(r.param("user_id"), "8801");
    // Nothing is left waiting for this user after both records were answered.
    EXPECT_FALSE(PlayRecordManager::sharedInstance()->offlineRecord(std::string("8801")));
    const auto hits = devserver::statHits(*server_);
    // The report for cid 8 was made last and arrives first.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].value("cid"), "8") << "newest first";
    EXPECT_EQ(hits[1].value("cid"), "7");
}

TEST_F(StartUpServicesWiringTest, TheStartUpUpdatePromptIsAnsweredByTheRootPageController) {
    // Changed before the launch, since the update check runs as part of it.
    server_->withCatalogue([](devserver::Catalogue& c) {
        c.extras["app_version"] = kit::Dictionary{{"VersionCode", "9999"}, {"Descriptions", "新的界面"}};
    });
    auto d = launch();
    auto boxes = prompts(*d);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->tagAlert(), AppUpdateTools::kUpdateTag);
    EXPECT_EQ(boxes[0]->msgL()->text(), "新的界面v9.9.9.9");
    EXPECT_TRUE(d->appUpdateTools()->isDialogShowed());

    // Answers the box directly, without a touch. The answer opens the update address, takes the
    // box away and clears the flag that says a dialog is up.
    boxes[0]->clickOtherBtn();
    EXPECT_EQ(kit::Application::shared().openedURLs(), std::vector<std::string>{AppUpdateTools::updateURL()});
    EXPECT_FALSE(d->appUpdateTools()->isDialogShowed());
    EXPECT_TRUE(prompts(*d).empty());
}

} // namespace
