/*
 * Checks what an application tells its delegate and its notification observers, and in what order.
 * The fixture connects both to one log: a recorder adds "delegate:" entries and one observer per
 * notification adds "note:" entries, so a single list shows how the two interleave. Tests drive
 * the shared application directly, and it is reset around each test because state such as the
 * delegate and opened addresses lives there. The remaining tests cover device tokens, incoming
 * addresses, background tasks and outgoing addresses.
 */
#include "kit/runtime/Application.h"

#include "kit/base/Shared.h"
#include "kit/runtime/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes life-cycle calls to a log it does not own, and keeps the last token, payload and address
// it was given. The log pointer must be set before the first life-cycle event, since the callbacks
// use it unchecked.
struct Recorder : kit::ApplicationDelegate {
    std::vector<std::string>* log = nullptr;
    std::string token;
    kit::Dictionary payload;
    std::string openedWith;

    bool applicationDidFinishLaunchingWithOptions(kit::Application&, const kit::Dictionary&) override {
        log->push_back("delegate:launch");
        return true;
    }
    void applicationWillResignActive(kit::Application&) override { log->push_back("delegate:resign"); }
    void applicationDidEnterBackground(kit::Application&) override { log->push_back("delegate:background"); }
    void applicationWillEnterForeground(kit::Application&) override { log->push_back("delegate:foreground"); }
    void applicationDidBecomeActive(kit::Application&) override { log->push_back("delegate:active"); }
    void applicationWillTerminate(kit::Application&) override { log->push_back("delegate:terminate"); }
    void applicationDidReceiveMemoryWarning(kit::Application&) override { log->push_back("delegate:memory"); }
    bool applicationHandleOpenURL(kit::Application&, const std::string& url) override {
        openedWith = url;
        return true;
    }
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(kit::Application&,
                                                                     const kit::Data& t) override {
        // Kept in text form, so a test can compare the token with a readable string.
        token = kit::Application::deviceTokenDescription(t);
    }
    void applicationDidReceiveRemoteNotification(kit::Application&, const kit::Dictionary& p) override {
        payload = p;
    }
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::resetSharedInstances();
        // Recorder and observers share the fixture's log; their relative order could not be
        // checked with two separate lists.
        delegate->log = &log;
        // Comes after the reset, so the delegate is set on the instance that the test will use.
        app().setDelegate(delegate);
        const std::pair<const char*, const char*> names[] = {
            {kit::ApplicationDidFinishLaunchingNotification, "note:launch"},
            {kit::ApplicationWillResignActiveNotification, "note:resign"},
            {kit::ApplicationDidEnterBackgroundNotification, "note:background"},
            {kit::ApplicationWillEnterForegroundNotification, "note:foreground"},
            {kit::ApplicationDidBecomeActiveNotification, "note:active"},
            {kit::ApplicationWillTerminateNotification, "note:terminate"},
            {kit::ApplicationDidReceiveMemoryWarningNotification, "note:memory"},
        };
        // The label is turned into a string owned by the handler. All the registrations hang on
        // the fixture's observer object, which lives as long as the test.
        for (auto [name, label] : names)
            kit::NotificationCenter::defaultCenter().addObserver(
                observer, name, nullptr,
                [this, label = std::string(label)](const kit::Notification&) { log.push_back(label); });
    }
    void TearDown() override { kit::resetSharedInstances(); }
    static kit::Application& app() { return kit::Application::shared(); }

    std::vector<std::string> log;
    std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
    std::shared_ptr<int> observer = std::make_shared<int>(0);
};

// For each event the delegate is told before the notification goes out. Launching and returning to
// the foreground each end with a further "active" pair, and entering the background starts with a
// "resign" pair.
TEST_F(ApplicationTest, LifeCycleEventsComeInPlatformOrderDelegateFirst) {
    EXPECT_TRUE(app().fireDidFinishLaunching({}));
    EXPECT_EQ(app().applicationState(), kit::ApplicationState::Active);
    app().enterBackground();
    EXPECT_EQ(app().applicationState(), kit::ApplicationState::Background);
    app().enterBackground(); // already there: nothing
    app().enterForeground();
    app().memoryWarning();
    app().terminate();
    // The rows are launch, background, foreground, then memory warning and termination. The
    // repeated enterBackground call would show up as extra entries after the second row.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "delegate:launch", "note:launch", "delegate:active", "note:active",         //
                       "delegate:resign", "note:resign", "delegate:background", "note:background", //
                       "delegate:foreground", "note:foreground", "delegate:active", "note:active", //
                       "delegate:memory", "note:memory", "delegate:terminate", "note:terminate"}));
}

TEST_F(ApplicationTest, DeviceTokenTextFormAndPayloads) {
    // An empty token still gets its brackets, and bytes are written as two lower-case digits with
    // leading zeros kept: 0x0a gives "0a" and 0xFF gives "ff".
    EXPECT_EQ(kit::Application::deviceTokenDescription({}), "<>");
    EXPECT_EQ(kit::Application::deviceTokenDescription({0x0a, 0xFF, 0x00}), "<0aff00>");
    // Nine bytes show the grouping: a space after every four bytes, with the ninth left alone as
    // "89".
    kit::Data token = {0xde, 0xad, 0xbe, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89};
    app().registerForRemoteNotificationTypes(kit::RemoteNotificationTypeBadge |
                                             kit::RemoteNotificationTypeSound |
                                             kit::RemoteNotificationTypeAlert);
    // The three flags are separate bits, and together they make 7.
    EXPECT_EQ(app().enabledRemoteNotificationTypes(), 7);
    app().deliverDeviceToken(token);
    EXPECT_EQ(delegate->token, "<deadbeef 01234567 89>");
    app().deliverRemoteNotification({{"aps", kit::Dictionary{{"alert", "新歌"}}}});
    EXPECT_NE(kit::find(delegate->payload, "aps"), nullptr);
}

TEST_F(ApplicationTest, OpenURLHandOffFallsBackToPlainHandler) {
    // The recorder overrides only the handler that takes the address alone, so the sending app's
    // identifier and the empty dictionary have nowhere to go and the address must still arrive.
    EXPECT_TRUE(app().handOffURL("wx1234://oauth?code=1", "com.tencent.xin", {}));
    EXPECT_EQ(delegate->openedWith, "wx1234://oauth?code=1");
}

TEST_F(ApplicationTest, BackgroundTasksEndOrExpire) {
    int expired = 0;
    auto a = app().beginBackgroundTask([&] { ++expired; });
    // Declared before the call that fills it, because the handler captures it by reference and
    // reads it only at expiry, when it holds the real identifier.
    kit::BackgroundTaskIdentifier b = kit::BackgroundTaskInvalid;
    b = app().beginBackgroundTask([&] {
        ++expired;
        app().endBackgroundTask(b);
    });
    EXPECT_NE(a, kit::BackgroundTaskInvalid);
    EXPECT_NE(a, b);
    app().endBackgroundTask(kit::BackgroundTaskInvalid); // harmless
    // Ending a task in time also drops its expiry handler, so only the second task adds to the
    // count below.
    app().endBackgroundTask(a);
    EXPECT_FALSE(app().isBackgroundTaskOpen(a));
    app().expireBackgroundTasks();
    EXPECT_EQ(expired, 1);
    // The second task ended itself from inside its own expiry handler, which must work while the
    // tasks are being expired.
    EXPECT_EQ(app().openBackgroundTaskCount(), 0u);
}

TEST_F(ApplicationTest, ExternalURLsAreRecordedAndOnlyKnownSchemesOpen) {
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://itunes.apple.com/app/id1", true},
        {"http://example.com/a", true},
        {"itms-apps://itunes.apple.com/app/id1", true},
        {"sinaweibosso://login", false},
        {"not a url", false},
    };
    std::vector<std::string> urls;
    for (auto& c : cases) {
        // The result says whether the address could be opened, but refused ones are recorded as
        // well, in call order, as the comparison after the loop shows.
        EXPECT_EQ(app().openURL(c.url), c.opens) << c.url;
        urls.push_back(c.url);
    }
    EXPECT_EQ(app().openedURLs(), urls);
    // Registered in mixed case and asked for in lower case: schemes match without regard to case.
    // The same address was refused in the table above, before this call.
    app().setInstalledScheme("SinaWeiboSSO", true);
    EXPECT_TRUE(app().canOpenURL("sinaweibosso://login"));
}

} // namespace
