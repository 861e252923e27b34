// The share panel through the social stand-ins and the devserver: each service for the playing
// MV, the answers and toasts, connecting on the way, Sina Weibo's error codes and a token that
// is no longer good, the 140-character text, and sharing the app from the settings.

#include "tests/src/share/ShareFixture.h"

#include "kit/ui/AlertView.h"

namespace share_test {
namespace {

using ShareViewTest = ShareTest;

TEST_F(ShareViewTest, WeChatAndQQShareThePlayingMVAndTheirAnswersCloseThePanel) {
    play(video(std::string(600, 'T'), std::string(1200, 'i')));
    struct Case {
        const char* name;
        kit::SocialKit kit;
        kit::SocialAnswer answer;
        std::shared_ptr<Button> (*button)(ShareView&);
        const char* toast; // nullptr: the "share_errortype" text
        const char* type;  // the "share" event's type, or nullptr
        bool closes;
    };
    auto weixin = +[](ShareView& p) { return p.weixinButton(); };
    auto friends = +[](ShareView& p) { return p.weixinFriendsButton(); };
    auto qq = +[](ShareView& p) { return p.qqButton(); };
    const Case cases[] = {
        {"chat", kit::SocialKit::WeChat, kit::SocialAnswer::Approve, weixin, "分享成功", "weixin", true},
        {"moments", kit::SocialKit::WeChat, kit::SocialAnswer::Approve, friends, "分享成功", "weixinFriends", true},
        {"chat cancelled", kit::SocialKit::WeChat, kit::SocialAnswer::Cancel, weixin, "取消分享", nullptr, true},
        {"moments failed", kit::SocialKit::WeChat, kit::SocialAnswer::Fail, friends, nullptr, nullptr, true},
        {"qq", kit::SocialKit::QQ, kit::SocialAnswer::Approve, qq, "已成功分享到了qq", "qq", true},
        // QQ records its event when the share leaves, whatever the answer.
        {"qq failed", kit::SocialKit::QQ, kit::SocialAnswer::Fail, qq, nullptr, "qq", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::Analytics::shared().clearRecords();
        clearToasts();
        posts.clear();
        opener->autoHides = 0;
        kit::SocialPolicy::shared().setAnswer(c.kit, c.answer);
        openInPlayer();
        EXPECT_EQ(panel->chooseView()->frame(), ShareView::kChooseFramePlayer);
        tap(*c.button(*panel));
        answer();
        EXPECT_EQ(toastText(), c.toast ? std::string(c.toast) : kit::localizedString("share_errortype"));
        EXPECT_EQ(panel->isOpen(), !c.closes);
        EXPECT_EQ(posts[ShareView::kRemovedNotification], c.closes ? 1 : 0);
        EXPECT_EQ(opener->autoHides, c.closes ? 1 : 0);
        const auto events = shareEvents();
        ASSERT_EQ(events.size(), c.type ? 1u : 0u);
        if (c.type) {
            EXPECT_EQ(events[0].attributes.at("type"), c.type);
            EXPECT_EQ(events[0].attributes.at("page"), "player");
        }
        if (panel->isOpen()) {
            // A failed QQ share leaves the row usable for another try.
            EXPECT_FALSE(panel->chooseView()->isHidden());
            EXPECT_TRUE(panel->qqButton()->isEnabled());
            panel->setCurrentState(0);
        }
    }
    // What reached the stand-ins: WeChat's title and description cut, the MV's page.
    const auto wechat = kit::WeChatClient::sentRequests();
    ASSERT_EQ(wechat.size(), 4u);
    EXPECT_EQ(wechat[0].message.title, std::string(500, 'T'));
    EXPECT_EQ(wechat[0].message.description, std::string(1000, 'i'));
    EXPECT_EQ(wechat[0].message.url, server_->baseUrl() + "/v/1001.html");
    EXPECT_EQ(wechat[1].scene, 1);
    const auto qqSent = kit::QQMessagingClient::sentRequests();
    ASSERT_EQ(qqSent.size(), 2u);
    EXPECT_EQ(qqSent[0].message.kind, kit::QQApiObject::Kind::Video);
    EXPECT_EQ(qqSent[0].message.url, server_->baseUrl() + "/v/1001.html");
}

TEST_F(ShareViewTest, RenrenConnectsComposesAndPostsTheFeed) {
    const std::string thirtyOne = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十壹";
    play(video(thirtyOne));
    // Cancelled first: nothing is said and the panel stays as it was.
    kit::SocialPolicy::shared().setAnswer(kit::SocialKit::Renren, kit::SocialAnswer::Cancel);
    openInPlayer();
    EXPECT_EQ(panel->renrenButton()->imageForState(ControlStateNormal)->name(), "share_btn_renren_unbound_normal");
    tap(*panel->renrenButton());
    answer();
    EXPECT_EQ(toastText(), "");
    EXPECT_FALSE(composing());
    EXPECT_TRUE(sendUsable());

    kit::SocialPolicy::shared().setAnswer(kit::SocialKit::Renren, kit::SocialAnswer::Approve);
    tap(*panel->renrenButton());
    answer(); // connected, then the user's name
    answer();
    ASSERT_TRUE(composing());
    EXPECT_EQ(kit::RenrenClient::shared().lastPermissions(),
              (std::vector<std::string>{"read_user_album", "status_update", "photo_upload", "publish_feed",
                                        "create_album", "operate_like"}));
    EXPECT_EQ(panel->shareContentView()->frame().y(), ShareView::kComposeY);
    EXPECT_EQ(panel->shareViewTitle()->text(), "分享至人人网");
    EXPECT_EQ(panel->userName()->text(), "人人用户");
    EXPECT_EQ(panel->shareViewContent()->text(), "我正在用QeluLyrioiPad版观看#" + thirtyOne + "# 真的很好看！");
    EXPECT_EQ(panel->contentSizeLabel()->text(),
              kit::text::format("%d/140字", int(kit::text::utf16Length(panel->shareViewContent()->text()))));
    EXPECT_EQ(StorageTools::stringForKey("ThirdLibShare_RenRen_UserName"), "人人用户");

    // A failed post says so, a cancelled one says nothing; either way the text waits for another try.
    const std::pair<kit::SocialAnswer, std::string> unposted[] = {
        {kit::SocialAnswer::Fail, kit::localizedString("share_errortype")}, {kit::SocialAnswer::Cancel, ""}};
    for (const auto& [reply, said] : unposted) {
        clearToasts();
        kit::SocialPolicy::shared().setAnswer(kit::SocialKit::Renren, reply);
        tap(*panel->shareButton());
        EXPECT_FALSE(sendUsable()); // posting
        answer();
        EXPECT_EQ(toastText(), said);
        EXPECT_TRUE(composing());
        EXPECT_TRUE(sendUsable());
        EXPECT_EQ(panel->shareViewContent()->text(), "我正在用QeluLyrioiPad版观看#" + thirtyOne + "# 真的很好看！");
    }
    EXPECT_TRUE(kit::RenrenClient::shared().publishedFeeds().empty());
    EXPECT_TRUE(shareEvents().empty());

    kit::SocialPolicy::shared().setAnswer(kit::SocialKit::Renren, kit::SocialAnswer::Approve);
    tap(*panel->shareButton());
    answer();
    EXPECT_EQ(toastText(), "已成功分享到了人人网");
    EXPECT_FALSE(panel->isOpen());
    ASSERT_EQ(shareEvents().size(), 1u);
    EXPECT_EQ(shareEvents()[0].attributes.at("type"), "renren");
    const auto feed = kit::RenrenClient::shared().publishedFeeds().back();
    const std::map<std::string, std::string> expected = {
        {"url", server_->baseUrl() + "/v/1001.html"},
        {"name", std::string(kit::text::prefixUtf16(thirtyOne, 30))},
        {"action_name", "下载QeluLyrio"},
        {"action_link", kit::localizedString("share_appurl")},
        {"description", "来自" + kit::Config::current().text("site_domain")},
        {"caption", "欢迎使用QeluLyrio"},
        {"image", server_->baseUrl() + "/pic/1001.png"},
        {"message", "我正在用QeluLyrioiPad版观看#" + thirtyOne + "# 真的很好看！"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(kit::stringAt(feed, key), value) << key;
    // A title of exactly 30 goes whole; a pair of surrogates at the cut is never split.
    EXPECT_EQ(ShareView::renrenFeedName(std::string(kit::text::prefixUtf16(thirtyOne, 30))),
              std::string(kit::text::prefixUtf16(thirtyOne, 30)));
    EXPECT_EQ(ShareView::renrenFeedName(std::string(29, 'a') + "😀😀"), std::string(29, 'a'));
}

TEST_F(ShareViewTest, SinaWeiboLogsInBindsTheSiteAccountAndPosts) {
    openInPlayer();
    EXPECT_EQ(panel->sinaButton()->imageForState(ControlStateNormal)->name(), "share_btn_sina_unbound_normal");
    tap(*panel->sinaButton()); // log-out, log-in, the user, the binding on the site
    answer();
    ASSERT_TRUE(until([&] { return composing(); }));
    EXPECT_EQ(sent(kBindPath), 1u);
    EXPECT_EQ(server_->requests(kBindPath)[0].queryValue("tag"), "sina");
    EXPECT_EQ(posts["loginSuccess"], 1);
    EXPECT_TRUE(qelu::Tools::isLogined());
    EXPECT_FALSE(StorageTools::stringForKey("userid").value_or("").empty());
    EXPECT_EQ(StorageTools::stringForKey("nickname"), devserver::kWeiboDefaultName);
    EXPECT_EQ(panel->shareViewTitle()->text(), "分享至新浪微博");
    EXPECT_EQ(panel->userName()->text(), devserver::kWeiboDefaultName);
    EXPECT_TRUE(sendUsable());

    tap(*panel->shareButton());
    ASSERT_TRUE(until([&] { return !panel->isOpen(); }));
    EXPECT_EQ(toastText(), "已成功分享到了新浪微博");
    EXPECT_EQ(postedStatus(), "我正在用QeluLyrioiPad版观看#夜空中最亮的星# 真的很好看！ " + server_->baseUrl() +
                                  "/v/1001.html  App Store 下载地址:" + kit::localizedString("share_appurl"));
    EXPECT_EQ(server_->requests(kStatusesPath).back().formValue("url"), server_->baseUrl() + "/pic/1001_b.png");
    ASSERT_EQ(shareEvents().size(), 1u);
    EXPECT_EQ(shareEvents()[0].attributes.at("type"), "sinaweibo");

    // The token lives in the keychain only, and never in a log.
    const auto token = kit::Keychain::shared().get("sina_access_token");
    ASSERT_TRUE(token && !token->empty());
    EXPECT_EQ(defaultsFile().find(*token), std::string::npos);
    EXPECT_EQ(log_.find(*token), std::string::npos);
    // Opened again, the row shows the connection.
    openInPlayer();
    EXPECT_EQ(panel->sinaButton()->imageForState(ControlStateNormal)->name(), "share_btn_sina_normal");
}

TEST_F(ShareViewTest, SinaWeiboErrorCodes) {
    composeForSina();
    struct Case {
        int code;
        const char* toast; // nullptr: "share_errortype"
    };
    const Case cases[] = {{20017, "已成功分享到了新浪微博"},
                          {20019, "已成功分享到了新浪微博"},
                          {20016, "您分享的频率太高了，请休息一会再试试吧"},
                          {10016, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        clearToasts();
        server_->setFaultForPath(
            kStatusesPath,
            devserver::Fault::httpStatus(400, R"({"error":"refused","error_code":)" + std::to_string(c.code) + "}")
                .once());
        tap(*panel->shareButton());
        ASSERT_TRUE(until([&] { return sendUsable(); }));
        EXPECT_EQ(toastText(), c.toast ? std::string(c.toast) : kit::localizedString("share_errortype"));
        EXPECT_TRUE(composing()); // the panel stays for another try
    }
    EXPECT_TRUE(shareEvents().empty());
}

TEST_F(ShareViewTest, AnInvalidOrExpiredTokenLogsInAgainAndKeepsTheText) {
    server_->withCatalogue([](devserver::Catalogue& c) {
        c.extras["weibo_token"] = kit::Dictionary{{"remind_in", kit::Value(600)}};
    });
    composeForSina();
    const std::string mine = "我自己的话";
    panel->shareViewContent()->setText(mine);

    // The service says the token is no good: log-out, log-in, the compose view again.
    server_->setFaultForPath(kStatusesPath, devserver::Fault::httpStatus(
                                                403, R"({"error":"invalid_access_token","error_code":21332})")
                                                .once());
    tap(*panel->shareButton());
    ASSERT_TRUE(until([&] { return sent(kStatusesPath) == 1; }));
    answer(); // the authorization page
    ASSERT_TRUE(until([&] { return server_->requests("/2/users/show.json").size() == 2; }));
    ASSERT_TRUE(until([&] { return sendUsable(); }));
    EXPECT_TRUE(composing());
    EXPECT_EQ(panel->shareViewContent()->text(), mine);
    EXPECT_EQ(sent("/2/oauth2/access_token"), 2u);
    tap(*panel->shareButton());
    ASSERT_TRUE(until([&] { return !panel->isOpen(); }));
    EXPECT_EQ(postedStatus().rfind(mine + " ", 0), 0u);

    // Expired on the device: Send logs in again; a cancelled log-in leaves Send usable.
    const std::string again = "再说一次";
    composeForSina();
    panel->shareViewContent()->setText(again);
    env_->advance(601);
    kit::SocialPolicy::shared().setAnswer(kit::SocialKit::Sina, kit::SocialAnswer::Cancel);
    tap(*panel->shareButton());
    answer();
    EXPECT_TRUE(sendUsable());
    EXPECT_EQ(toastText(), "");
    kit::SocialPolicy::shared().setAnswer(kit::SocialKit::Sina, kit::SocialAnswer::Approve);
    tap(*panel->shareButton());
    answer();
    ASSERT_TRUE(until([&] { return sendUsable(); }));
    EXPECT_EQ(panel->shareViewContent()->text(), again);
    tap(*panel->shareButton());
    ASSERT_TRUE(until([&] { return !panel->isOpen(); }));
    EXPECT_EQ(sent(kStatusesPath), 3u);
    EXPECT_EQ(log_.find(kit::Keychain::shared().get("sina_access_token").value_or("-")), std::string::npos);
}

TEST_F(ShareViewTest, TheTextHoldsAtMost140Characters) {
    composeForRenren();
    auto& text = *panel->shareViewContent();
    // A paste past the limit fills the text to exactly 140.
    text.setText(std::string(100, 'a'));
    typeText(std::string(60, 'b'));
    EXPECT_EQ(kit::text::utf16Length(text.text()), 140u);
    EXPECT_EQ(text.text(), std::string(100, 'a') + std::string(40, 'b'));
    EXPECT_EQ(panel->contentSizeLabel()->text(), "140/140字");
    EXPECT_FALSE(text.insertText("c"));
    EXPECT_EQ(panel->contentSizeLabel()->text(), "140/140字");
    // A line end ends editing and is not written.
    text.setText("短");
    typeText("\n");
    EXPECT_EQ(text.text(), "短");
    EXPECT_FALSE(text.isEditing());
    typeText("句");
    EXPECT_EQ(panel->contentSizeLabel()->text(), "2/140字");
    // An emoji never loses half of itself at the limit.
    text.setText(std::string(139, 'a'));
    typeText("😀");
    EXPECT_EQ(text.text(), std::string(139, 'a'));

    // Empty: the person is told, nothing is sent.
    text.setText("");
    tap(*panel->shareButton());
    EXPECT_EQ(toastText(), "您的内容不能为空");
    EXPECT_TRUE(sendUsable());
    EXPECT_TRUE(kit::RenrenClient::shared().publishedFeeds().empty());
    // Exactly 140 goes out whole.
    const std::string full = std::string(70, 'x') + std::string(70, 'y');
    text.setText(full);
    tap(*panel->shareButton());
    answer();
    ASSERT_EQ(kit::RenrenClient::shared().publishedFeeds().size(), 1u);
    EXPECT_EQ(kit::stringAt(kit::RenrenClient::shared().publishedFeeds()[0], "message"), full);
}

TEST_F(ShareViewTest, SharingTheAppFromTheSettings) {
    auto settings = [&](int service) {
        clearToasts();
        posts.clear();
        kit::Analytics::shared().clearRecords();
        panel->showWithViewControllerWithType(opener, service);
        EXPECT_EQ(panel->shareViewStatus(), ShareView::kStatusApp);
    };
    // WeChat and QQ send at once; nothing of the panel shows.
    settings(ShareView::kServiceWeixinFriends);
    EXPECT_TRUE(panel->chooseView()->isHidden());
    EXPECT_TRUE(panel->shareContentView()->isHidden());
    EXPECT_EQ(kit::WeChatClient::sentRequests().back().message.kind, kit::WXMediaMessage::Kind::WebPage);
    answer();
    EXPECT_EQ(toastText(), "分享成功");
    EXPECT_EQ(shareEvents()[0].attributes.at("page"), "more");
    EXPECT_FALSE(panel->isOpen());
    // QQ says nothing of an app share: the invisible panel closes itself at once.
    settings(ShareView::kServiceQQ);
    EXPECT_EQ(kit::QQMessagingClient::sentRequests().back().message.kind, kit::QQApiObject::Kind::News);
    EXPECT_FALSE(panel->isOpen());
    EXPECT_EQ(posts[ShareView::kRemovedNotification], 1);
    EXPECT_EQ(shareEvents()[0].attributes.at("type"), "qq");
    // So does it when WeChat is missing (the alert offers the download instead).
    kit::SocialPolicy::shared().weChatInstalled = false;
    settings(ShareView::kServiceWeixin);
    EXPECT_FALSE(panel->isOpen());
    ASSERT_FALSE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(AlertView::visibleAlerts().back()->message(), "您尚未安装微信，请先安装");
    AlertView::visibleAlerts().back()->dismissWithClickedButtonIndex(0, false);

    // Renren and Sina Weibo compose the app's text after connecting.
    settings(ShareView::kServiceRenren);
    answer();
    answer();
    ASSERT_TRUE(composing());
    EXPECT_EQ(panel->shareViewContent()->text(), kit::localizedString("share_content"));
    EXPECT_EQ(posts[ShareView::kFreshNotification], 1);
    panel->setCurrentState(0);

    StorageTools::saveValueWithKey("user_hex", kit::Value("hex-of-a-site-user"));
    settings(ShareView::kServiceSina);
    answer();
    ASSERT_TRUE(until([&] { return composing(); }));
    panel->shareViewContent()->setText("来听");
    tap(*panel->shareButton());
    ASSERT_TRUE(until([&] { return !panel->isOpen(); }));
    EXPECT_EQ(postedStatus(), "来听 App Store 下载地址:" + kit::localizedString("share_appurl"));
    EXPECT_EQ(server_->requests(kStatusesPath).back().formValue("url"), kit::localizedString("share_iconurl"));
    EXPECT_EQ(shareEvents()[0].attributes.at("page"), "more");
    // Another value opens nothing but the empty panel; closing twice only says so twice.
    settings(9);
    EXPECT_TRUE(panel->isOpen());
    panel->setCurrentState(0);
    panel->setCurrentState(0);
    EXPECT_EQ(posts[ShareView::kRemovedNotification], 2);
}

} // namespace
} // namespace share_test
