/*
 * Builds the about panel and runs its follow button against Sina Weibo. AboutOutlets lays out the
 * views; initUI() must follow, on a panel owned by a shared_ptr, to set fonts and version, wire
 * the buttons and take the app's Weibo session. A tap on the follow button sends the request at
 * once when the session is valid; otherwise it starts a log-in, and sinaweiboDidLogIn() sends it.
 * The answer reaches requestDidFinishLoading() or requestDidFail(), which choose the toast and the
 * button's pictures.
 */
#include "src/settings/About.h"

#include "src/account/AccountFormParts.h"
#include "src/app/AppDelegate.h"
#include "src/protocol/Tools.h"
#include "src/settings/SettingsPanelParts.h"

#include "kit/base/Config.h"
#include "kit/base/Text.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"

namespace qelu {

using namespace kit::ui;
namespace panel = settings_panel;

namespace {

// The panel: the app's icon with its name and version beside it, a line about the app, then
// the two buttons.
const Rect kIconFrame{60, 84, 72, 72};
const Rect kNameFrame{156, 88, 400, 32};
const Rect kVersionFrame{156, 126, 400, 28};
const Rect kBlurbFrame{60, 190, 790, 28};
const Rect kFocusFrame{60, 260, 200, 48};
const Rect kExplainFrame{60, 332, 200, 48};

// Both states change together, so that pressing the button does not bring back the picture of the
// other state.
void setFollowPictures(Button& button, bool followed) {
    button.setBackgroundImage(Image::named(followed ? "btn_followed_normal" : "btn_follow_normal"),
                              ControlStateNormal);
    button.setBackgroundImage(Image::named(followed ? "btn_followed_pressed" : "btn_follow_pressed"),
                              ControlStateHighlighted);
}

// The service's own code of a refused request ("error" -> "error_code"), or 0.
int weiboErrorCode(const kit::ServiceError& error) {
    const kit::Value* info = kit::find(error.userInfo, "error");
    const kit::Value* code = info ? info->find("error_code") : nullptr;
    // A code counts whether it came as a number or as a string; a missing entry or any other kind
    // of value gives 0.
    return code && (code->isNumber() || code->isString()) ? code->intValue() : 0;
}

} // namespace

// A friend of About, so that it can fill the private outlets. The version line is left empty for
// initUI() to write.
struct AboutOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>&) {
        auto view = std::make_shared<About>(About::kFrame);
        panel::paintBackground(*view);
        view->titleL_ = panel::addTitle(*view, "关于");
        auto icon = std::make_shared<ImageView>(kIconFrame);
        icon->setImage(Image::named("Icon-72"));
        view->addSubview(icon);
        panel::addLine(*view, kNameFrame, "QeluLyrio", 24);
        view->versionL_ = panel::addLine(*view, kVersionFrame, "", 20, panel::kNoteColor);
        panel::addLine(*view, kBlurbFrame, "高清MV、排行榜、随便看看和离线缓存，好听的音乐也要好看。", 18);
        view->focusBtn_ = account_form::addPictureButton(*view, kFocusFrame, "btn_follow");
        view->explainBtn_ = account_form::addPictureButton(*view, kExplainFrame, "more_btn_explain");
        return {{view}};
    }
};

namespace {
const InterfaceRegistration kRegistration(About::kNibName, &AboutOutlets::build);
}

About::About(const Rect& frame) : View(frame) {}

About::~About() {
    // The app shares the session, so it can outlive the panel. The pointer is null when initUI()
    // never ran or found no app delegate.
    if (sinaWeibo_) sinaWeibo_->clearDelegate(this);
}

std::shared_ptr<About> About::fromInterface(const std::shared_ptr<Responder>& owner) {
    // The result is null when nothing was loaded or the first object is not an About. The caller
    // still has to run initUI().
    return std::dynamic_pointer_cast<About>(InterfaceBuilder::loadFirst(kNibName, owner));
}

std::string About::followedScreenName() {
    return kit::Config::current().text(kScreenNameSetting, "Qelu网音乐频道");
}

int About::alreadyFollowingCode() {
    const kit::Value* code = kit::Config::current().at(kAlreadyFollowingSetting);
    // Only a numeric setting counts: the string "20507" would be passed over for the default
    // 20506, unlike the service's own code, which weiboErrorCode() also takes as a string.
    return code && code->isNumber() ? code->intValue() : kDefaultAlreadyFollowingCode;
}

void About::initUI() {
    titleL_->setFont(Tools::fontWithHeitiMediumSize(panel::kTitleSize));
    versionL_->setFont(Tools::fontWithHeitiMediumSize(20));
    std::weak_ptr<About> weak = std::static_pointer_cast<About>(sharedFromThis());
    account_form::wire(*focusBtn_, weak, "clickFocusBtn", &About::clickFocusBtn);
    account_form::wire(*explainBtn_, weak, "clickExplainBtn", &About::clickExplainBtn);
    if (auto app = AppDelegate::shared()) sinaWeibo_ = app->sinaWeibo();
    if (sinaWeibo_) sinaWeibo_->setDelegate(weak);
    versionL_->setText(kit::text::format(kVersionFormat, Tools::appVersion().c_str()));
    // Each new panel starts as not followed; the pictures change only after an answer to a follow
    // request.
    setFollowPictures(*focusBtn_, false);
}

void About::toast(const std::string& text) {
    Tools::showToast(text, sharedFromThis());
}

void About::clickExplainBtn() {
    if (!Tools::isNetworkAvailable()) return toast(kNoNetworkToast);
    kit::NotificationCenter::defaultCenter().post(kShowDisclaimerNotification);
}

void About::clickFocusBtn() {
    if (!Tools::isNetworkAvailable()) return toast(kNoNetworkToast);
    if (!sinaWeibo_) return;
    // The share panel may have taken the session since this panel was set up.
    sinaWeibo_->setDelegate(std::static_pointer_cast<About>(sharedFromThis()));
    // The old log-in is dropped before a new one starts. The tap is not lost: sinaweiboDidLogIn()
    // sends the follow once the log-in succeeds, while a cancelled log-in sends nothing.
    if (!sinaWeibo_->isAuthValid()) {
        sinaWeibo_->logOut();
        sinaWeibo_->logIn();
        return;
    }
    sendFollow();
}

void About::sendFollow() {
    if (!sinaWeibo_) return;
    sinaWeibo_->requestWithURLForTamsoShare(
        kFollowPath, kit::Dictionary{{"screen_name", kit::Value(followedScreenName())}}, "POST",
        std::static_pointer_cast<About>(sharedFromThis()));
}

void About::showFollowed() {
    setFollowPictures(*focusBtn_, true);
}

// ---- The session's and the request's answers

void About::sinaweiboDidLogIn(SinaWeibo& session) {
    kit::Analytics::shared().event("thirdAccountBind", "sina");
    // Stored before the follow is sent, so that keeping the log-in does not depend on how the
    // follow ends.
    session.storeAuthData();
    sendFollow();
}

void About::sinaweiboAccessTokenInvalidOrExpired(SinaWeibo& session, const kit::ServiceError&) {
    session.logOut();
    session.logIn();
}

void About::requestDidFinishLoading(kit::WeiboRequest& request, const kit::Value&) {
    // Only an address ending in kFollowPath belongs to the follow button; answers to other
    // requests are ignored.
    if (!kit::text::hasSuffix(request.url(), kFollowPath)) return;
    toast(kFollowedToast);
    showFollowed();
}

void About::requestDidFail(kit::WeiboRequest& request, const kit::ServiceError& error) {
    if (!kit::text::hasSuffix(request.url(), kFollowPath)) return;
    // The token test comes before the comparison with the setting, so a token code shows no toast
    // here. With the default setting, 20506 then counts as followed.
    const int code = weiboErrorCode(error);
    // A token gone bad: the session has already started a new log-in, which follows again.
    if (kit::WeiboRequest::isInvalidTokenCode(code)) return;
    // Only the service's "already following" means the user follows the channel; any other
    // failure followed nothing, and the button stays as it was.
    if (code == alreadyFollowingCode()) {
        // Despite its name, this constant holds the text that tells users they already follow the
        // channel.
        toast(kFollowFailedToast);
        showFollowed();
        return;
    }
    toast(Tools::kNetworkErrorToast);
}

} // namespace qelu
