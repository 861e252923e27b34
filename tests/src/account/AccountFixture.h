#pragma once
// The login sheet in a fresh app world (kit::testing::Environment: temporary home, manual
// clock, every host on an in-process devserver, Wi-Fi): a key window whose root is a plain
// controller that opens the sheet and hears when it closes. The application delegate is
// installed (not launched) so URLs the social stand-ins hand back reach the account tools.

#include "src/account/AccountLogicView.h"
#include "src/account/AccountTools.h"
#include "src/account/LoginView.h"
#include "src/account/RegesterView.h"
#include "src/app/AppDelegate.h"
#include "src/player/PlayRecordManager.h"
#include "src/protocol/StorageTools.h"

#include "tests/support/ElsewhereListener.h"
#include "tests/support/OpenerFixture.h"

#include "devserver/AccountPages.h"
#include "devserver/Server.h"

#include "kit/base/FileIO.h"
#include "kit/base/Log.h"
#include "kit/base/Strings.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/services/SocialPolicy.h"
#include "kit/storage/Keychain.h"
#include "kit/storage/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace account_test {

using test_support::ElsewhereListener;

using namespace kit::ui;
using qelu::AccountLogicView;
using qelu::AccountTools;
using qelu::StorageTools;

// The partner pages more than one form reaches.
inline constexpr const char* kCaptchaPath = "/getcode.do";
inline constexpr const char* kBindPath = "/cooperate/api/outerLoginBind.php";

// The screen that opens the sheet.
class Opener : public ViewController, public qelu::AccountLogicViewDelegate {
public:
    void loginViewDismiss() override { ++dismissed; }
    int dismissed = 0;
};

class AccountTest : public test_support::OpenerTest<Opener> {
protected:
    void SetUp() override {
        OpenerTest::SetUp();
        kit::NotificationCenter::defaultCenter().addObserver(
            lifetime_, "loginSuccess", nullptr, [this](const kit::Notification&) { ++loginPosts; });
        kit::SocialPolicy::shared().setAnswer(kit::SocialKit::QQ, kit::SocialAnswer::Approve);
        sheet = AccountLogicView::sharedInstance();
    }
    void TearDown() override {
        sheet.reset();
        OpenerTest::TearDown();
    }

    // ---- Acting as a person would
    // Taps the field and types into it (the kit keyboard's text goes to the field editing).
    void type(TextField& field, const std::string& text) {
        tap(field);
        field.insertText(text);
    }
    void open(int type) {
        sheet->initAccountLogicViewWithController(opener, type);
        env_->settle();
    }
    [[nodiscard]] qelu::LoginView& login() const { return *sheet->loginView(); }
    [[nodiscard]] qelu::RegesterView& reg() const { return *sheet->regesterView(); }

    // ---- Watching
    bool untilSent(const std::string& path, std::size_t n) {
        return until([&] { return sent(path) >= n; });
    }
    // The newest toast, in the window or on the screen on top.
    [[nodiscard]] std::string toastText() const {
        std::vector<std::shared_ptr<ProgressHUD>> huds = ProgressHUD::allHUDsForView(*window);
        if (!window->subviews().empty())
            for (auto& h : ProgressHUD::allHUDsForView(*window->subviews().front()))
                huds.push_back(h);
        for (auto& h : huds)
            if (h->passThroughTouches && h->isShowing()) return h->labelText();
        return "";
    }
    void clearToasts() const {
        ProgressHUD::hideAllHUDsForView(*window, false);
        if (!window->subviews().empty()) ProgressHUD::hideAllHUDsForView(*window->subviews().front(), false);
    }
    [[nodiscard]] std::string overlayText() const {
        auto hud = sheet->HUD();
        return hud && hud->isShowing() ? hud->labelText() : "";
    }
    [[nodiscard]] bool isShown() const { return sheet->superviewPtr() == opener->view().get(); }
    [[nodiscard]] std::string captchaCode(const std::string& t) {
        std::string code;
        server_->withCatalogue([&](devserver::Catalogue& c) {
            if (const kit::Value* v = c.extra("captcha_codes", t); v && v->isString()) code = *v->string();
        });
        return code;
    }
    void needCaptchaFor(const std::string& account) {
        server_->withCatalogue(
            [&](devserver::Catalogue& c) { c.extras["captcha_accounts"] = kit::Array{kit::Value(account)}; });
    }
    [[nodiscard]] static std::vector<kit::AnalyticsRecord> events(const char* id) {
        return kit::Analytics::shared().events(id);
    }
    // A play record made signed out, waiting for the next user who signs in.
    void queueSignedOutPlayRecord() {
        qelu::PlayRecordManager::sharedInstance()->addRecord("12.000000",
                                                             server_->catalogue().mvs.front().flvid);
    }
    // The queued play records the server received: the user each was sent under.
    [[nodiscard]] std::vector<std::string> offlineUploads() {
        env_->settleNetwork();
        std::vector<std::string> out;
        for (const auto& r : server_->requestsOfType("add_record"))
            out.push_back(r.param("user_id").value_or("<none>"));
        return out;
    }
    [[nodiscard]] const devserver::User& demoUser() { return server_->catalogue().users.front(); }

    std::shared_ptr<AccountLogicView> sheet;
    int loginPosts = 0;
};

} // namespace account_test
