#pragma once
// The share panel in a fresh app world: a key window whose root is a plain page that opens
// the panel and hears when it closes, a playing MV in the queue, the application delegate
// installed (not launched) so the answers the social stand-ins hand back as URLs reach it,
// and every host on the in-process devserver.

#include "src/account/AccountTools.h"
#include "src/account/SinaWeibo.h"
#include "src/app/AppDelegate.h"
#include "src/model/Video.h"
#include "src/player/PlayListManager.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/share/ShareView.h"

#include "tests/support/OpenerFixture.h"

#include "devserver/WeiboApi.h"

#include "kit/base/Config.h"
#include "kit/base/FileIO.h"
#include "kit/base/Log.h"
#include "kit/base/Strings.h"
#include "kit/base/Text.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/services/QQClient.h"
#include "kit/services/RenrenClient.h"
#include "kit/services/SocialPolicy.h"
#include "kit/services/WeChatClient.h"
#include "kit/storage/Keychain.h"
#include "kit/storage/UserDefaults.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace share_test {

using namespace kit::ui;
using qelu::ShareView;
using qelu::StorageTools;

inline constexpr const char* kStatusesPath = "/2/statuses/upload_url_text.json";
inline constexpr const char* kBindPath = "/cooperate/api/outerLoginBind.php";

// The page that opens the panel.
class Opener : public ViewController, public qelu::ShareViewDelegate {
public:
    void autoHideControlPanel() override { ++autoHides; }
    int autoHides = 0;
};

class ShareTest : public test_support::OpenerTest<Opener> {
protected:
    void SetUp() override {
        OpenerTest::SetUp();
        kit::WeChatClient::registerApp(kit::Config::current().text("wechat_app_id"));
        opener->view()->setBackgroundColor(Color::rgb255(38, 41, 48));
        for (auto kit :
             {kit::SocialKit::QQ, kit::SocialKit::WeChat, kit::SocialKit::Sina, kit::SocialKit::Renren})
            kit::SocialPolicy::shared().setAnswer(kit, kit::SocialAnswer::Approve);
        for (const char* name :
             {ShareView::kRemovedNotification, ShareView::kFreshNotification, "loginSuccess"})
            kit::NotificationCenter::defaultCenter().addObserver(
                lifetime_, name, nullptr, [this](const kit::Notification& n) { ++posts[n.name]; });
        play(video("夜空中最亮的星"));
        panel = ShareView::sharedInstance();
    }
    void TearDown() override {
        panel.reset();
        OpenerTest::TearDown();
    }

    // ---- The MV that plays
    qelu::VideoPtr video(const std::string& title, const std::string& introduce = "一段介绍") {
        auto v = std::make_shared<qelu::Video>();
        const std::string base = server_->baseUrl();
        v->flvid = "1001";
        v->title = title;
        v->introduce = introduce;
        v->Web_url = base + "/v/1001.html";
        v->pic = base + "/pic/1001.png";
        v->bpic = base + "/pic/1001_b.png";
        v->mpic = base + "/pic/1001_m.png";
        return v;
    }
    void play(const qelu::VideoPtr& v) {
        auto queue = qelu::PlayListManager::sharedInstance();
        queue->setVideoSource(qelu::VideoSourceOffline);
        queue->playList() = {v};
        queue->setTotalcount(1);
        queue->setPlayingItemIndex(0);
        env_->settle();
    }

    // ---- Acting as a person would
    // The stand-ins answer after their delay on the kit clock; then the network is awaited.
    void answer() { env_->advance(kit::SocialPolicy::kDefaultDelay + 0.1); }
    void openInPlayer() {
        panel->showWithViewControllerWithUIType(opener, ShareView::kUIPlayer);
        env_->settle();
    }
    [[nodiscard]] bool composing() const { return panel->isOpen() && !panel->shareContentView()->isHidden(); }
    [[nodiscard]] bool sendUsable() const {
        return panel->shareButton()->isEnabled() && panel->loadingView()->isHidden() &&
               panel->shareViewContent()->editable;
    }
    // Sina Weibo connected and a site user logged in, the compose view open.
    void composeForSina() {
        StorageTools::saveValueWithKey("user_hex", kit::Value("hex-of-a-site-user"));
        openInPlayer();
        tap(*panel->sinaButton());
        answer();
        ASSERT_TRUE(until([&] { return composing(); }));
    }
    void composeForRenren() {
        openInPlayer();
        tap(*panel->renrenButton());
        answer();
        answer();
        ASSERT_TRUE(composing());
    }
    void typeText(const std::string& text) {
        env_->settle(); // the keyboard has moved the compose view where it goes
        tap(*panel->shareViewContent());
        panel->shareViewContent()->insertText(text);
    }

    // ---- Watching
    [[nodiscard]] std::string toastText() const {
        for (auto& h : ProgressHUD::allHUDsForView(*window))
            if (h->isShowing()) return h->labelText();
        return "";
    }
    void clearToasts() const { ProgressHUD::hideAllHUDsForView(*window, false); }
    [[nodiscard]] static std::vector<kit::AnalyticsRecord> shareEvents() {
        return kit::Analytics::shared().events("share");
    }
    [[nodiscard]] std::string postedStatus() const {
        return server_->requests(kStatusesPath).back().formValue("status").value_or("<none>");
    }

    std::shared_ptr<ShareView> panel;
    std::map<std::string, int> posts;
};

} // namespace share_test
