#pragma once
// The settings page in a fresh app world: a key window whose root is a plain page that
// presents the settings page as the main menu does, the application delegate installed (not
// launched) so the Weibo session and the social answers reach the app, the social stand-ins
// approving, and every host on the in-process devserver.

#include "src/app/AppDelegate.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/settings/About.h"
#include "src/settings/AccountManager.h"
#include "src/settings/SettingViewController.h"
#include "src/widgets/MVAlertView.h"
#include "src/widgets/MyAlertView.h"

#include "tests/src/protocol/SpineFixture.h"
#include "tests/support/IdleWait.h"

#include "kit/base/Config.h"
#include "kit/render/Painter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/Analytics.h"
#include "kit/services/SocialPolicy.h"
#include "kit/services/WeChatClient.h"
#include "kit/storage/Keychain.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace settings_test {

using namespace kit::ui;
using qelu::SettingViewController;
using qelu::StorageTools;

class SettingsPageTest : public spine_test::SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        app = qelu::AppDelegate::install();
        kit::WeChatClient::registerApp(kit::Config::current().text("wechat_app_id"));
        for (auto kit :
             {kit::SocialKit::QQ, kit::SocialKit::WeChat, kit::SocialKit::Sina, kit::SocialKit::Renren})
            kit::SocialPolicy::shared().setAnswer(kit, kit::SocialAnswer::Approve);
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
    }
    void TearDown() override {
        if (app) app->cancelTimer();
        page.reset();
        if (window) window->setRootViewController(nullptr);
        root.reset();
        window.reset();
        app.reset();
        SpineTest::TearDown();
    }

    // ---- Acting as a person would
    void openPage() {
        page = std::make_shared<SettingViewController>();
        root->presentViewController(page, false);
        env_->settle();
    }
    // The back button, and the dismissal's slide to its end.
    void closePage() {
        tap(*page->backBtn());
        env_->advance(1);
        ASSERT_FALSE(root->presentedViewController());
    }
    void tap(const View& v) {
        const Point p = v.convertPointTo({v.bounds().width() / 2, v.bounds().height() / 2}, nullptr);
        touches.tap(p.x, p.y);
        env_->settle();
    }
    void press(const View& v, double seconds) {
        const Point p = v.convertPointTo({v.bounds().width() / 2, v.bounds().height() / 2}, nullptr);
        touches.press(p.x, p.y, seconds);
        env_->settle();
    }
    // The social stand-ins answer after their delay on the kit clock.
    void answer() { env_->advance(kit::SocialPolicy::kDefaultDelay + 0.1); }
    bool idle() {
        return kit::testing::untilIdle(*env_,
                                       [this](const std::function<bool()>& pred) { return until(pred); });
    }
    // A site user as a login leaves the record.
    static void logInUser() {
        StorageTools::saveValueWithKey("userid", kit::Value("8801"));
        StorageTools::saveValueWithKey("nickname", kit::Value("听歌的人"));
        StorageTools::saveValueWithKey("username", kit::Value("listener1@qelulyrio.test"));
        StorageTools::saveValueWithKey("user_hex", kit::Value("hex-of-a-site-user"));
    }
    // A Sina Weibo connection as a log-in leaves it.
    static void connectSina() {
        StorageTools::saveValueWithKey("sina_access_token", kit::Value("a-sina-token"));
        StorageTools::saveValueWithKey("sina_userID", kit::Value("1840273651"));
        StorageTools::saveValueWithKey("sina_expirationDate",
                                       kit::Value(kit::Date{kit::RunLoop::main().now() + 86400.0}));
    }

    // ---- Watching
    [[nodiscard]] qelu::AccountManager& account() const { return *page->accountManager(); }
    [[nodiscard]] static std::string picture(const Button& b) {
        auto image = b.imageForState(ControlStateNormal);
        return image ? image->name() : "";
    }
    // The toast showing on the page or in the window, or "".
    [[nodiscard]] std::string toastText() const {
        std::vector<std::shared_ptr<ProgressHUD>> huds = ProgressHUD::allHUDsForView(*window);
        for (auto* host : {page ? page->view().get() : nullptr, panelToastHost()})
            if (host)
                for (auto& h : ProgressHUD::allHUDsForView(*host))
                    huds.push_back(h);
        for (auto& h : huds)
            if (h->passThroughTouches && h->isShowing()) return h->labelText();
        return "";
    }
    void clearToasts() const {
        ProgressHUD::hideAllHUDsForView(*window, false);
        if (page) ProgressHUD::hideAllHUDsForView(*page->view(), false);
        if (auto* host = panelToastHost()) ProgressHUD::hideAllHUDsForView(*host, false);
    }
    // The prompt boxes on the page (the update notice, the update dialog).
    [[nodiscard]] std::vector<std::shared_ptr<qelu::MyAlertView>> boxes() const {
        std::vector<std::shared_ptr<qelu::MyAlertView>> out;
        for (const auto& v : page->view()->subviews())
            if (auto box = std::dynamic_pointer_cast<qelu::MyAlertView>(v)) out.push_back(box);
        return out;
    }
    // The confirm dialog on the screen on top, or nullptr.
    [[nodiscard]] std::shared_ptr<qelu::MVAlertView> dialog() const {
        for (const auto& v : page->view()->subviews())
            if (auto d = std::dynamic_pointer_cast<qelu::MVAlertView>(v)) return d;
        return nullptr;
    }
    [[nodiscard]] static std::vector<std::string> eventIds() {
        std::vector<std::string> out;
        for (const auto& r : kit::Analytics::shared().records())
            out.push_back(r.id);
        return out;
    }
    // A picture of the window for a look by eye: into $QELU_SETTINGS_SHOTS when set, else the
    // test's home (gone with it).
    void shot(const std::string& name) {
        const char* dir = std::getenv("QELU_SETTINGS_SHOTS");
        const std::string out = (dir ? std::string(dir) : env_->home() + "/shots") + "/" + name;
        std::string why;
        EXPECT_TRUE(kit::render::saveWindowPng(*window, out, 1, &why)) << why;
    }

    std::shared_ptr<qelu::AppDelegate> app;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<SettingViewController> page;
    TouchDriver touches;

private:
    // The about panel toasts on itself.
    [[nodiscard]] View* panelToastHost() const {
        return page && page->aboutV() ? page->aboutV().get() : nullptr;
    }
};

} // namespace settings_test
