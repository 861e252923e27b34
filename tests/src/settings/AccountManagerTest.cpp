// The account panel through touches: log-off and what it clears and keeps, the logged-out
// form's two sheet buttons, sharing the app, and ending a Renren or Sina Weibo connection by
// a long press.

#include "tests/src/settings/SettingsPageFixture.h"

#include "src/account/AccountLogicView.h"
#include "src/account/LoginView.h"
#include "src/account/RegesterView.h"
#include "src/account/SinaWeibo.h"
#include "src/player/PlayRecordManager.h"
#include "src/share/ShareView.h"
#include "src/songlists/SongListManager.h"

#include "kit/net/CookieStore.h"
#include "kit/net/ImageCache.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/BackgroundQueue.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/QQClient.h"
#include "kit/services/RenrenClient.h"
#include "kit/storage/Files.h"
#include "kit/storage/Home.h"
#include "kit/ui/ImageView.h"

namespace settings_test {
namespace {

using qelu::AccountManager;
using qelu::ShareView;

class AccountManagerTest : public SettingsPageTest {
protected:
    // authorize only starts the log-in; the session becomes valid once answer() has let the reply
    // through, so the check has to come after it.
    void connectRenren() {
        kit::RenrenClient::shared().authorize(std::nullopt, {});
        answer();
        ASSERT_TRUE(kit::RenrenClient::shared().isSessionValid());
    }
    [[nodiscard]] static bool sinaValid() { return qelu::AppDelegate::shared()->sinaWeibo()->isAuthValid(); }
};

TEST_F(AccountManagerTest, LogOffClearsTheAccountAndKeepsTheConnections) {
    logInUser();
    // Stored before the page opens, because the panel takes the avatar's address from here when it
    // is built.
    StorageTools::saveValueWithKey("ufaceurl", kit::Value(server_->baseUrl() + "/pic/1001.png"));
    StorageTools::saveValueWithKey("fav_like_video_dbid", kit::Value("77"));
    StorageTools::saveValueWithKey("ThirdLibShare_Sina_UserName", kit::Value("微博听众"));
    StorageTools::saveValueWithKey("ThirdLibShare_RenRen_UserName", kit::Value("人人用户"));
    connectSina();
    connectRenren();
    kit::CookieStore::shared()->setCookie({.name = "PHPSESSID", .value = "abc", .domain = "127.0.0.1"});
    // The user's resume file goes, and the song-list store forgets this user's lists.
    auto history = qelu::PlayRecordManager::sharedInstance();
    history->addCacheRecord(std::string("42.000000"), std::string("1001"));
    const auto resumeFile = qelu::PlayRecordManager::cacheRecordFilePath();
    // Checked first so that the file's absence after the log-off means it was deleted and not that
    // it was never written.
    ASSERT_TRUE(resumeFile && kit::Files::exists(*resumeFile));
    auto store = qelu::SongListManager::sharedInstance();
    store->doGetAllSongList();
    // The lists arrive asynchronously; logging off before they are in would make the later check
    // for an empty store pass for nothing.
    ASSERT_TRUE(until([&] { return !store->songlists().empty(); }));

    openPage();
    ASSERT_TRUE(account().isLoginForm());
    // "avatar" is the placeholder's name. Waiting for another picture also puts the real one in
    // the cache, which the log-off must then empty.
    ASSERT_TRUE(until([&] { return account().iconIV()->image()->name() != "avatar"; })) << "the avatar loads";
    EXPECT_EQ(account().nickL()->text(), "昵称：听歌的人");
    EXPECT_EQ(account().accountL()->text(), "帐号：8801");
    // Drops the events of the preparation, so that the list compared below holds those of the
    // log-off alone.
    kit::Analytics::shared().clearRecords();

    // The same button serves both forms: it logs off while a user is logged in and opens the
    // log-in sheet otherwise.
    tap(*account().loginBtn());
    // The resume file is deleted on a background queue, so the check has to wait for that queue
    // first.
    history->deletionQueue().waitUntilIdle();
    EXPECT_FALSE(kit::Files::exists(*resumeFile));
    EXPECT_TRUE(store->songlists().empty()) << "the next person never sees them";
    EXPECT_FALSE(qelu::Tools::isLogined());
    for (const char* key : {"userid", "nickname", "ufaceurl", "user_hex", "fav_like_video_dbid"})
        EXPECT_FALSE(StorageTools::valueForKey(key)) << key;
    EXPECT_TRUE(kit::CookieStore::shared()->cookies().empty());
    const std::string face = server_->baseUrl() + "/pic/1001.png";
    // Memory and disk are checked apart, since a copy left in either would still bring up the old
    // user's face.
    EXPECT_FALSE(kit::ImageCache::shared()->imageFromMemory(face));
    EXPECT_FALSE(kit::ImageCache::shared()->imageFromCache(face)) << "nor on disk";
    EXPECT_EQ(toastText(), "帐号已退出");
    EXPECT_EQ(eventIds(), std::vector<std::string>{"logout"});
    // The panel is rebuilt logged out, in the old one's place.
    EXPECT_FALSE(account().isLoginForm());
    EXPECT_EQ(account().superviewPtr(), page->view().get());
    // The connections and their names stay.
    EXPECT_EQ(StorageTools::stringForKey("username"), "listener1@qelulyrio.test");
    EXPECT_TRUE(sinaValid());
    EXPECT_TRUE(kit::RenrenClient::shared().isSessionValid());
    EXPECT_EQ(StorageTools::stringForKey("ThirdLibShare_Sina_UserName"), "微博听众");
    EXPECT_EQ(StorageTools::stringForKey("ThirdLibShare_RenRen_UserName"), "人人用户");
}

TEST_F(AccountManagerTest, LoggedOutTheTwoButtonsOpenTheSheetsForms) {
    openPage();
    ASSERT_FALSE(account().isLoginForm());
    // One shared sheet serves both buttons, so each tap is checked by which of its forms is
    // visible.
    auto sheet = qelu::AccountLogicView::sharedInstance();
    tap(*account().loginBtn());
    EXPECT_EQ(sheet->superviewPtr(), page->view().get());
    EXPECT_FALSE(sheet->loginView()->isHidden());
    // The sheet must be off the page before the second tap; otherwise the superview check would
    // pass on what the first tap left behind.
    sheet->dismiss();
    env_->settle();
    tap(*account().registerBtn());
    EXPECT_EQ(sheet->superviewPtr(), page->view().get());
    EXPECT_FALSE(sheet->regesterView()->isHidden());
}

TEST_F(AccountManagerTest, AShortTapSharesTheAppThroughThatService) {
    logInUser();
    connectSina();
    connectRenren();
    openPage();
    // WeChat and QQ hand the app to their clients; Renren and Sina Weibo, connected, open the
    // compose view over the page.
    auto panel = ShareView::sharedInstance();
    tap(*account().weixinBtn());
    tap(*account().pengyouBtn());
    answer();
    const auto wechat = kit::WeChatClient::sentRequests();
    // Requests are listed in the order of the taps. Scene 0 is a WeChat chat and scene 1 the
    // friends' timeline, so the two buttons differ in the target they ask for.
    ASSERT_EQ(wechat.size(), 2u);
    EXPECT_EQ(wechat[0].scene, 0);
    EXPECT_EQ(wechat[1].scene, 1);
    tap(*account().qqBtn());
    answer();
    ASSERT_EQ(kit::QQMessagingClient::sentRequests().size(), 1u);
    EXPECT_EQ(kit::QQMessagingClient::sentRequests()[0].message.kind, kit::QQApiObject::Kind::News);
    // Both services share one compose view, so the title is what shows that the tapped button
    // chose the right one.
    for (const auto& [button, title] : {std::pair{account().renrenBtn(), "分享至人人网"},
                                        std::pair{account().sinaBtn(), "分享至新浪微博"}}) {
        SCOPED_TRACE(title);
        // The panel is a single shared instance used in both rounds, so its state is set again
        // before each tap.
        panel->setCurrentState(0);
        tap(*button);
        answer();
        ASSERT_TRUE(idle());
        EXPECT_TRUE(panel->isOpen());
        EXPECT_EQ(panel->parentVC(), page);
        EXPECT_EQ(panel->shareViewTitle()->text(), title);
        EXPECT_FALSE(dialog()) << "a short tap asks nothing";
    }
}

TEST_F(AccountManagerTest, ALongPressEndsAConnectionAfterTheQuestion) {
    logInUser();
    struct Case {
        const char* name;
        bool renren; // else Sina Weibo
        bool confirm;
    };
    // The order saves log-ins: a cancelled case leaves its connection up for the confirmed case of
    // the same service, which then ends it.
    const Case cases[] = {{"renren cancelled", true, false},
                          {"renren confirmed", true, true},
                          {"sina cancelled", false, false},
                          {"sina confirmed", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Connects before the page opens, so that the panel starts with the "on" picture checked
        // below.
        if (c.renren && !kit::RenrenClient::shared().isSessionValid()) connectRenren();
        if (!c.renren && !sinaValid()) connectSina();
        openPage();
        auto button = c.renren ? account().renrenBtn() : account().sinaBtn();
        EXPECT_EQ(picture(*button), c.renren ? "icon_renren_on" : "icon_sina_on");
        // Held for 1.1 seconds, long enough for a long press; the 0.5 seconds used in the next
        // test still count as a tap.
        press(*button, 1.1);
        auto question = dialog();
        ASSERT_TRUE(question);
        EXPECT_EQ(question->textLabel()->text(), "确定解绑分享平台？");
        // The tag tells the answer's handler which service was asked about; mixing the two up
        // would end the wrong connection.
        EXPECT_EQ(question->tag(),
                  c.renren ? AccountManager::kRenrenUnbindTag : AccountManager::kSinaUnbindTag);
        // Something else changes the connection picture's truth while the question is up:
        // any answer paints the pictures again.
        button->setImage(Image::named("stale"));
        tap(c.confirm ? *question->confirmButton() : *question->cancelButton());
        EXPECT_FALSE(dialog());
        const bool connected = c.renren ? kit::RenrenClient::shared().isSessionValid() : sinaValid();
        // The connection survives exactly when the question was cancelled.
        EXPECT_EQ(connected, !c.confirm);
        if (c.renren)
            EXPECT_EQ(picture(*button), c.confirm ? "icon_renren_off" : "icon_renren_on");
        else
            EXPECT_EQ(picture(*button), c.confirm ? "icon_sina_off" : "icon_sina_on");
        if (!c.renren && c.confirm) {
            for (const char* key : {"sina_access_token", "sina_userID", "sina_expirationDate"})
                EXPECT_EQ(StorageTools::stringForKey(key).value_or("<gone>"), "") << key;
        }
        // The finger is lifted over the button after a long press too, and that must not count as
        // the tap that shares.
        EXPECT_FALSE(ShareView::sharedInstance()->isOpen()) << "the press opened no share panel";
        closePage();
    }
}

TEST_F(AccountManagerTest, ALongPressOnQQOrOnAServiceNotConnectedDoesNothing) {
    logInUser();
    openPage();
    // No Renren or Sina Weibo session has been set up here, so there is nothing to end; for QQ a
    // long press has no question to ask in any case.
    for (const auto& button : {account().qqBtn(), account().renrenBtn(), account().sinaBtn()}) {
        press(*button, 1.2);
        EXPECT_FALSE(dialog());
    }
    // Too short a press is a tap: it shares.
    press(*account().renrenBtn(), 0.5);
    EXPECT_FALSE(dialog());
    EXPECT_TRUE(ShareView::sharedInstance()->isOpen());
    EXPECT_EQ(ShareView::sharedInstance()->parentVC(), page);
}

} // namespace
} // namespace settings_test

namespace settings_test {
namespace {

TEST_F(AccountManagerTest, TheAvatarIsFetchedOnceAndThenTakenFromThePictureCache) {
    // The picture cache keeps its disk copies where the app keeps them.
    kit::ImageCache::shared()->setDiskFolder(kit::Home::caches() + "/ImageCache");
    openPage();
    // Logs in through the sheet instead of the fixture's shortcut, so that the avatar's address
    // comes from the server's own answer.
    tap(*account().loginBtn());
    auto& login = *qelu::AccountLogicView::sharedInstance()->loginView();
    const auto& user = server_->catalogue().users.front();
    login.accountTextField()->setText(user.username);
    login.passwordTextField()->setText(user.password);
    tap(*login.loginButton());
    // Being logged in comes first and the picture later, so the test waits for the log-in and then
    // for all remaining work.
    ASSERT_TRUE(until([&] { return qelu::Tools::isLogined(); }));
    ASSERT_TRUE(idle());
    const std::string face = StorageTools::stringForKey("ufaceurl").value_or("");
    // The next line cuts the base address off by length, which gives a sensible path only if the
    // address really starts with it. The base followed by /pic/1001.png, for example, leaves
    // /pic/1001.png.
    ASSERT_EQ(face.rfind(server_->baseUrl(), 0), 0u) << face;
    const std::string path = face.substr(server_->baseUrl().size());
    ASSERT_TRUE(account().isLoginForm());
    EXPECT_NE(account().iconIV()->image()->name(), "avatar");
    EXPECT_EQ(server_->requests(path).size(), 1u);

    // Every later visit rebuilds the panel; a memory warning leaves the copy on disk.
    for (const bool warned : {false, true}) {
        SCOPED_TRACE(warned ? "after a memory warning" : "page again");
        if (warned) kit::Application::shared().memoryWarning();
        closePage();
        openPage();
        ASSERT_TRUE(idle());
        EXPECT_NE(account().iconIV()->image()->name(), "avatar");
        // The log isn't cleared between visits, so 1 is the total: neither rebuilt panel has asked
        // the server again.
        EXPECT_EQ(server_->requests(path).size(), 1u);
    }
}

} // namespace
} // namespace settings_test
