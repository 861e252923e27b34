/*
 * Checks what the analytics service keeps of the events it is given, in memory and in its log on
 * disk, and how a push token and payloads reach the app delegate. Events go in through the shared
 * service, and the tests compare its records with the log read back as JSON lines. Push delivery
 * goes through the fixture's run loop, so the push test has to settle the loop before it looks at
 * the delegate.
 */
#include "ServicesFixture.h"

#include "kit/base/FileIO.h"
#include "kit/base/Json.h"
#include "kit/base/Text.h"
#include "kit/services/Analytics.h"
#include "kit/services/PushService.h"

namespace kit_services_test {
namespace {

TEST_F(ServicesTest, AnalyticsKeepsTheServiceLimits) {
    auto& analytics = kit::Analytics::shared();
    analytics.setCrashReportEnabled(true);
    analytics.setAppVersion("2.3.0");
    // The empty channel reads back as "0".
    analytics.startWithAppKey("5278d3cd1aae46284d7fcb08", 5, "");
    EXPECT_TRUE(analytics.isStarted());
    EXPECT_EQ(analytics.channelId(), "0");

    std::string keyword;
    for (int i = 0; i < 100; ++i) keyword += "歌"; // 300 bytes
    analytics.event("search", keyword);
    kit::Dictionary attributes;
    // Produces k00 to k10, eleven keys. Ten are kept, and k10, the last in order, is the one
    // dropped.
    for (int i = 0; i < 11; ++i) attributes[kit::text::format("k%02d", i)] = "v";
    attributes["k00"] = std::string(300, 'x');
    analytics.event("protocolError", attributes);
    analytics.event("   ");                 // blank: refused
    analytics.event(std::string(129, 'e')); // too long: refused
    analytics.event("play", "recommend");

    // The search, the protocolError and the play events; the two refused ones leave no record.
    ASSERT_EQ(analytics.records().size(), 3u);
    const auto search = analytics.events("search").at(0);
    // The label is cut at 255 bytes. Each character takes three, so 85 fit exactly and none is
    // split.
    EXPECT_EQ(search.label->size(), 255u); // 85 whole characters
    EXPECT_EQ(kit::text::utf16Length(*search.label), 85u);
    const auto error = analytics.events("protocolError").at(0);
    EXPECT_EQ(error.attributes.size(), 10u);
    EXPECT_FALSE(error.attributes.count("k10"));
    // Attribute values have a limit of their own: the 300 bytes set above come back as 256.
    EXPECT_EQ(error.attributes.at("k00").size(), 256u);

    analytics.beginLogPageView("TopVC");
    // Half a second on a page is too short to be kept, while the 1.5 seconds on the next page are.
    // The manual clock makes the duration exact.
    loop_->advance(0.5);
    analytics.endLogPageView("TopVC");
    analytics.beginLogPageView("SettingVC");
    loop_->advance(1.5);
    analytics.endLogPageView("SettingVC");
    analytics.endLogPageView("SettingVC"); // no begin: nothing
    EXPECT_TRUE(analytics.pageViews("TopVC").empty());
    ASSERT_EQ(analytics.pageViews("SettingVC").size(), 1u);
    EXPECT_DOUBLE_EQ(analytics.pageViews("SettingVC")[0].duration, 1.5);

    auto log = kit::readTextFile(kit::Analytics::logPath());
    ASSERT_TRUE(log);
    auto lines = kit::text::split(kit::text::trim(*log), '\n');
    // Three events and the one page view that was kept; refused calls write no line either.
    ASSERT_EQ(lines.size(), 4u);
    auto first = kit::json::parse(lines[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first->find("id")->string(), "search");
    EXPECT_EQ(*first->find("label")->string(), *search.label);
}

TEST_F(ServicesTest, AnalyticsKeepsABoundedRecordAndABoundedLog) {
    auto& analytics = kit::Analytics::shared();
    const std::string label(200, 'l');
    // With 1500 more events than the limit, numbers 0 to 1499 drop out and the oldest one kept is
    // 1500.
    const std::size_t count = kit::Analytics::kMaxRecords + 1500; // about three logs' worth
    for (std::size_t i = 0; i < count; ++i)
        analytics.event("next", kit::text::format("%zu ", i) + label);

    ASSERT_EQ(analytics.records().size(), kit::Analytics::kMaxRecords);
    // Five characters take in a four-digit number and the space after it, so a longer number that
    // starts with the same digits would not match.
    EXPECT_EQ(analytics.records().front().label->substr(0, 5), "1500 ");
    EXPECT_EQ(analytics.records().back().label->substr(0, 5), kit::text::format("%zu ", count - 1));

    auto log = kit::readTextFile(kit::Analytics::logPath());
    auto older = kit::readTextFile(kit::Analytics::olderLogPath());
    ASSERT_TRUE(log && older);
    EXPECT_LT(log->size(), kit::Analytics::kMaxLogBytes);
    // The older log may pass the limit a little, hence the allowance of 1024 bytes; the current
    // one must stay below it.
    EXPECT_LT(older->size(), kit::Analytics::kMaxLogBytes + 1024);
    // The newest record is the log's last line, the one before the full log's first.
    auto lines = kit::text::split(kit::text::trim(*log), '\n');
    auto last = kit::json::parse(lines.back());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->find("label")->string()->substr(0, 5), kit::text::format("%zu ", count - 1));
    auto olderLines = kit::text::split(kit::text::trim(*older), '\n');
    auto lastOlder = kit::json::parse(olderLines.back());
    auto firstNewer = kit::json::parse(lines.front());
    ASSERT_TRUE(lastOlder && firstNewer);
    // The conversion stops at the space after the number. Neighbouring numbers show that no event
    // was lost or written twice when the log was changed over.
    EXPECT_EQ(std::stoul(*lastOlder->find("label")->string()) + 1, std::stoul(*firstNewer->find("label")->string()));
}

// Keeps each token and payload in order of arrival, so a test can compare one launch with the
// next.
class TokenDelegate : public kit::ApplicationDelegate {
public:
    std::vector<kit::Data> tokens;
    std::vector<kit::Dictionary> payloads;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(kit::Application&, const kit::Data& t) override {
        tokens.push_back(t);
    }
    void applicationDidReceiveRemoteNotification(kit::Application&, const kit::Dictionary& p) override {
        payloads.push_back(p);
    }
};

TEST_F(ServicesTest, PushRegistrationDeliversAKeptTokenAndPayloads) {
    auto delegate = std::make_shared<TokenDelegate>();
    kit::Application::shared().setDelegate(delegate);
    kit::PushService::shared().registerForRemoteNotifications(7);
    EXPECT_EQ(kit::Application::shared().enabledRemoteNotificationTypes(), 7);
    // Registration does not call the delegate from inside the call; the token comes only once the
    // loop runs.
    EXPECT_TRUE(delegate->tokens.empty());
    loop_->settle();
    ASSERT_EQ(delegate->tokens.size(), 1u);
    EXPECT_EQ(delegate->tokens[0].size(), 32u);

    kit::resetSharedInstances(); // a new launch: the same token
    // The reset is followed by setting the main loop and the delegate again, so that the new
    // instances deliver where this test looks.
    kit::RunLoop::setMain(loop_);
    kit::Application::shared().setDelegate(delegate);
    kit::PushService::shared().registerForRemoteNotifications(7);
    loop_->settle();
    ASSERT_EQ(delegate->tokens.size(), 2u);
    // The delegate object outlives the reset, so both launches' tokens sit side by side in it.
    EXPECT_EQ(delegate->tokens[1], delegate->tokens[0]);

    EXPECT_TRUE(kit::PushService::shared().deliverPayloadJSON(R"({"aps":{"badge":3,"alert":"新歌"}})"));
    // Valid JSON, but an array and not an object, so it is refused. The single payload counted
    // below confirms that it never reached the delegate.
    EXPECT_FALSE(kit::PushService::shared().deliverPayloadJSON("[1]"));
    loop_->settle();
    ASSERT_EQ(delegate->payloads.size(), 1u);
    EXPECT_EQ(delegate->payloads[0].at("aps").find("badge")->intValue(), 3);
}

} // namespace
} // namespace kit_services_test
