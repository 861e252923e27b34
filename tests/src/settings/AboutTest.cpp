// The about and rating panels through touches: the version, following the music channel on
// Sina Weibo (logging in first when needed) and what each answer shows, no network, the
// review page, and the Weibo session let go with the panel.

#include "tests/src/settings/SettingsPageFixture.h"

#include "src/account/SinaWeibo.h"
#include "src/settings/EvaluateView.h"

#include "devserver/WeiboApi.h"

#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"

namespace settings_test {
namespace {

using qelu::About;

inline constexpr const char* kFollowPath = "/2/friendships/create.json";

class AboutTest : public SettingsPageTest {
protected:
    void openAbout() {
        openPage();
        tap(*page->aboutBtn());
        ASSERT_TRUE(page->aboutV());
    }
    // Looked up on each call because a tap on aboutBtn puts a new panel in place; a reference kept
    // across such a tap would dangle.
    [[nodiscard]] About& about() const { return *page->aboutV(); }
    // A state without a picture gives an empty name, so the comparison fails cleanly instead of
    // reading through a null image.
    [[nodiscard]] static std::string background(const Button& b, unsigned state) {
        auto image = b.backgroundImageForState(state);
        return image ? image->name() : "";
    }
    // Needs both button states to match. This and followLook aren't opposites: a button with one
    // picture of each kind fails both, which is why tests check the two.
    [[nodiscard]] bool followedLook() const {
        return background(*about().focusBtn(), ControlStateNormal) == "btn_followed_normal" &&
               background(*about().focusBtn(), ControlStateHighlighted) == "btn_followed_pressed";
    }
    [[nodiscard]] bool followLook() const {
        return background(*about().focusBtn(), ControlStateNormal) == "btn_follow_normal" &&
               background(*about().focusBtn(), ControlStateHighlighted) == "btn_follow_pressed";
    }
    // Counts requests that reached the server, the refused ones included.
    [[nodiscard]] std::size_t follows() const { return server_->requests(kFollowPath).size(); }
    // Taps follow and waits for the whole answer (a log-in on the way included).
    void follow() {
        tap(*about().focusBtn());
        answer();
        ASSERT_TRUE(idle());
    }
};

TEST_F(AboutTest, TheVersionLabelShowsTheBundleVersion) {
    openAbout();
    EXPECT_EQ(about().versionL()->text(), "LyrioV2.3.0.1");
    // Makes sure the two configured versions differ; if they were the same text, the check above
    // couldn't tell which one the label shows.
    EXPECT_NE(about().versionL()->text(), "LyrioV" + kit::Config::current().text("bundle.short_version"));
    EXPECT_TRUE(followLook());
    // Opening the panel makes it the session's delegate, which is how the answers to log-in and
    // follow reach it.
    EXPECT_EQ(app->sinaWeibo()->delegate().get(), &about());
}

TEST_F(AboutTest, FollowingLogsInFirstThenFollowsWithoutASecondTap) {
    openAbout();
    ASSERT_FALSE(app->sinaWeibo()->isAuthValid());
    follow();
    // One tap, one request: the follow waits for the log-in and is then sent by itself.
    ASSERT_EQ(follows(), 1u);
    EXPECT_EQ(server_->requests(kFollowPath)[0].formValue("screen_name"), "Qelu网音乐频道");
    EXPECT_EQ(toastText(), "已成功关注了Qelu网音乐频道的新浪微博");
    EXPECT_TRUE(followedLook());
    EXPECT_TRUE(app->sinaWeibo()->isAuthValid());
    EXPECT_FALSE(kit::Keychain::shared().get("sina_access_token").value_or("").empty());
    EXPECT_EQ(kit::Analytics::shared().events("thirdAccountBind").size(), 1u);
}

TEST_F(AboutTest, WhatEachFollowAnswerShows) {
    openAbout();
    // This first round leaves the session valid and the account following the channel. The cases
    // below therefore need no log-in, and the dev server's own answer becomes "already following".
    follow(); // logged in, following already
    ASSERT_EQ(follows(), 1u);
    struct Case {
        const char* name;
        std::optional<devserver::Fault> fault; // none: the devserver's own answer
        const char* toast;
        bool followed;
    };
    const Case cases[] = {
        // The service's "already following" answer.
        {"already following", std::nullopt, "您已关注了Qelu网音乐频道的新浪微博", true},
        // Nothing was followed: no word of following, and the button keeps its follow look.
        {"another refusal",
         devserver::Fault::httpStatus(400, R"({"error":"refused","error_code":20003})").once(),
         "网络异常，请检查您的网络", false},
        {"transport failure", devserver::Fault::reset().once(), "网络异常，请检查您的网络", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh panel shows the follow look again.
        tap(*page->aboutBtn());
        ASSERT_TRUE(followLook());
        clearToasts();
        // Removes a one-time fault that an earlier case may have left unused, so that it can't hit
        // this one.
        server_->clearFaults();
        if (c.fault) server_->setFaultForPath(kFollowPath, *c.fault);
        follow();
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(followedLook(), c.followed);
        // Both looks are checked, so a button with mixed pictures fails whichever answer was
        // expected.
        EXPECT_EQ(followLook(), !c.followed);
    }
}

TEST_F(AboutTest, ATokenGoneBadLogsInAgainAndFollowsSilently) {
    openAbout();
    follow();
    ASSERT_EQ(follows(), 1u);
    tap(*page->aboutBtn());
    clearToasts();
    // The fault works once: the first follow meets the expired token, and the one sent after the
    // new log-in gets the dev server's real answer.
    server_->setFaultForPath(
        kFollowPath,
        devserver::Fault::httpStatus(403, R"({"error":"expired_token","error_code":21327})").once());
    tap(*about().focusBtn());
    // answer() is left out on purpose: the flow now stands at the new log-in, and the state before
    // it is answered can be checked.
    ASSERT_TRUE(idle());
    EXPECT_EQ(toastText(), "") << "the refused token shows nothing";
    EXPECT_TRUE(followLook());
    answer(); // the log-in again, then the follow it sends
    ASSERT_TRUE(idle());
    // The three are the first follow, the one refused for its token and the one repeated after the
    // log-in. The first did succeed, so the last is told "already following".
    EXPECT_EQ(follows(), 3u);
    EXPECT_EQ(toastText(), "您已关注了Qelu网音乐频道的新浪微博");
    EXPECT_TRUE(followedLook());
}

TEST_F(AboutTest, ACancelledWeiboLogInLeavesThePanelAsItWas) {
    // Set before the tap, since the log-in that the follow starts takes its answer from this
    // policy.
    kit::SocialPolicy::shared().setAnswer(kit::SocialKit::Sina, kit::SocialAnswer::Cancel);
    openAbout();
    follow();
    EXPECT_EQ(follows(), 0u);
    EXPECT_EQ(toastText(), "");
    EXPECT_TRUE(followLook());
}

TEST_F(AboutTest, WithoutNetworkNothingIsSent) {
    openAbout();
    setReachability(0);
    int disclaimers = 0;
    // The token the observer is registered with. It is declared after the counter that the
    // callback writes to, so it is destroyed before the counter.
    auto lifetime = std::make_shared<int>(0);
    kit::NotificationCenter::defaultCenter().addObserver(lifetime, "showMZSM", nullptr,
                                                         [&](const kit::Notification&) { ++disclaimers; });
    for (const auto& button : {about().focusBtn(), about().explainBtn()}) {
        // Cleared for each button; otherwise the second could pass on the message left by the
        // first.
        clearToasts();
        tap(*button);
        answer();
        EXPECT_EQ(toastText(), "没有检测到您的网络，请联网后重试");
    }
    // The tap on explainBtn has to stop at the network check, before it posts showMZSM.
    EXPECT_EQ(disclaimers, 0);
    EXPECT_EQ(follows(), 0u);
    EXPECT_FALSE(app->sinaWeibo()->isAuthValid()) << "no log-in was started";
}

TEST_F(AboutTest, ThePanelLetsGoOfTheWeiboSessionWhenItGoes) {
    openAbout();
    // Weak, so that the test itself doesn't keep the old panel alive; its expiry shows that
    // neither the page nor the session still holds it.
    std::weak_ptr<About> weak = page->aboutV();
    tap(*page->aboutBtn()); // a new panel takes the session
    EXPECT_TRUE(weak.expired());
    // The end of the old panel must not wipe the delegate that the new panel has set.
    EXPECT_EQ(app->sinaWeibo()->delegate().get(), page->aboutV().get());
    closePage();
    std::weak_ptr<SettingViewController> weakPage = page;
    std::weak_ptr<About> weakAbout = page->aboutV();
    // The fixture's pointer is the last owner once the page is closed. If page or panel survived
    // this, something else would be holding it, such as a callback that captured it strongly.
    page.reset();
    EXPECT_TRUE(weakPage.expired());
    EXPECT_TRUE(weakAbout.expired());
    EXPECT_FALSE(app->sinaWeibo()->delegate());
}

TEST_F(AboutTest, TheRatingButtonOpensTheReviewPage) {
    openPage();
    tap(*page->goodBtn());
    ASSERT_TRUE(page->evaluateView());
    // The application object is shared and its list of opened links may already hold entries, so
    // the test compares with the count before the tap.
    const auto before = kit::Application::shared().openedURLs().size();
    tap(*page->evaluateView()->evaluateBtn());
    ASSERT_EQ(kit::Application::shared().openedURLs().size(), before + 1);
    EXPECT_EQ(kit::Application::shared().openedURLs().back(), qelu::Tools::evaluateAppURL());
}

} // namespace
} // namespace settings_test
