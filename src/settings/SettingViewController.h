#pragma once
// The settings ("more") page, presented modally by the main menu: a column of seven buttons
// at the left opens its panel in the area to the right at (100, 118) - account (first),
// sleep and network, feedback, about, rating, and the promotion wall when the remote switch
// allows it - and the last one runs the update check. It also shows the disclaimer page the
// about panel asks for.
//
// Whoever opens it: `host->presentViewController(std::make_shared<SettingViewController>(), true)`.
//
// Closing the page (back) ends what could still reach it later: the delayed dismissal of the
// update notice, the update check and its toasts, and the wall's load and time-out.

#include "src/services/AppUpdateTools.h"
#include "src/settings/AccountManager.h"
#include "src/widgets/MyAlertView.h"

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Layer.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
class ImageView;
class WebView;
} // namespace kit::ui

namespace qelu {

class About;
class EvaluateView;
class SleepView;
class SuggestView;
class SwitchManager;
class UMGridView;

class SettingViewController : public kit::ui::ViewController,
                              public AccountManagerDelegate,
                              public MyAlertDelegate,
                              public AppUpdateSettingsPage,
                              public kit::ui::GestureRecognizerDelegate,
                              public kit::ui::LayerAnimationDelegate {
public:
    static constexpr const char* kNibName = "SettingViewController";
    static constexpr const char* kPageName = "SettingVC";
    static constexpr const char* kCheckingText = "检查更新中....";
    static constexpr int kUpdateNoticeTag = 1002;
    static constexpr double kNoticeDismissDelay = 3.0;
    static constexpr const char* kSleepGuideKey = "is_first_sleepV";
    static constexpr const char* kDisclaimerPath = "/info/mvnrxy.html";
    static inline const kit::ui::Point kPanelOrigin{100, 118};
    static inline const kit::ui::Rect kWallFrame{100, 118, 912, 592};
    static inline const kit::ui::Rect kDisclaimerFrame{195, 81, 633, 605};
    static inline const kit::ui::Rect kBackdropFrame{0, 0, 1024, 788};
    static constexpr double kPanelTransition = 0.5;

    SettingViewController();
    ~SettingViewController() override;
    [[nodiscard]] std::string className() const override { return "SettingViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

    // ---- Buttons
    void clickAccountBtn();
    void clickSleepBtn();
    void clickSuggestBtn();
    void clickAboutBtn();
    void clickGoodBtn();
    void clickRecommendBtn();
    void clickUpdateBtn();
    void back();
    void tapSleepGuide();

    // ---- Panels
    void initUI();
    void initAccountUI();
    void initSleepUI();
    void initSuggestUI();
    void initAboutUI();
    void initEvaluateUI();
    void initRecommentUI();
    // Every button back to its plain picture, the account panel and the sleep guide gone.
    void recoverBtns();

    // ---- Notifications
    void loginStateChanged();
    void dismissUpdateAlert();
    void dismissAlert();
    void freshShareView();
    void showMZSM();
    void dismissMZSM();
    void addNotification();
    void removeNotification();

    // ---- The account panel, the update notice and the update dialog
    void logoff() override;
    void showAlert(const std::string& message, int tag);
    void clickAlert(MyAlertView& alertView, int type) override;

    // ---- Outlets and panels
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& accountBtn() const { return accountBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& sleepBtn() const { return sleepBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& suggestBtn() const { return suggestBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& goodBtn() const { return goodBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& aboutBtn() const { return aboutBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& recommendBtn() const { return recommendBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& updateBtn() const { return updateBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& backBtn() const { return backBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& guideIV() const { return guideIV_; }
    [[nodiscard]] const std::shared_ptr<AccountManager>& accountManager() const { return accountManager_; }
    [[nodiscard]] const std::shared_ptr<SleepView>& sleepView() const { return sleepView_; }
    [[nodiscard]] const std::shared_ptr<SuggestView>& suggestView() const { return suggestView_; }
    [[nodiscard]] const std::shared_ptr<About>& aboutV() const { return aboutV_; }
    [[nodiscard]] const std::shared_ptr<EvaluateView>& evaluateView() const { return evaluateView_; }
    [[nodiscard]] const std::shared_ptr<UMGridView>& wallView() const { return UMGridView_; }
    [[nodiscard]] const std::shared_ptr<AppUpdateTools>& appUpdateTools() const { return appUpdateTools_; }
    [[nodiscard]] const std::shared_ptr<MyAlertView>& alertT() const { return alertT_; }
    [[nodiscard]] bool isShowAlert() const { return isShowAlert_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& agrementView() const { return agrementView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::WebView>& webV() const { return webV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& cancelBtn() const { return cancelBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& mzsmBackdrop() const { return backdrop_; }
    // The disclaimer page's address: the content host's page with the client information.
    [[nodiscard]] static std::string disclaimerURL();

private:
    friend struct SettingViewControllerOutlets;
    friend struct ExplainViewOutlets;
    [[nodiscard]] std::shared_ptr<SettingViewController> self();
    // What every button but the update button does before its panel is built.
    void choose(kit::ui::Button& button, const char* event);
    // The panel's previous instance goes; the new one fades in at the panel origin.
    void present(const std::shared_ptr<kit::ui::View>& previous, const std::shared_ptr<kit::ui::View>& panel);
    void fadeIn();

    std::shared_ptr<kit::ui::Button> accountBtn_, sleepBtn_, suggestBtn_, goodBtn_, aboutBtn_, recommendBtn_,
        updateBtn_, backBtn_;
    std::shared_ptr<kit::ui::ImageView> guideIV_;
    std::shared_ptr<AccountManager> accountManager_;
    std::shared_ptr<SleepView> sleepView_;
    std::shared_ptr<SuggestView> suggestView_;
    std::shared_ptr<About> aboutV_;
    std::shared_ptr<EvaluateView> evaluateView_;
    std::shared_ptr<UMGridView> UMGridView_;
    std::shared_ptr<SwitchManager> switchManager_;
    std::shared_ptr<AppUpdateTools> appUpdateTools_;
    std::shared_ptr<kit::ui::View> agrementView_;
    std::shared_ptr<kit::ui::WebView> webV_;
    std::shared_ptr<kit::ui::Button> cancelBtn_, backdrop_;
    std::shared_ptr<MyAlertView> alertT_;
    bool isShowAlert_ = false;
    bool wired_ = false;
};

} // namespace qelu
