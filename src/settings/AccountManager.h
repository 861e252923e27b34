#pragma once
// The account panel of the settings page, the one it shows first. Logged out it offers the
// login sheet's two forms; logged in it shows the avatar, nickname and account id, logs off,
// and shares the app through the share panel's five services. A long press on a connected
// Renren or Sina Weibo button ends that connection after a question.
//
// The panel is made anew from the interface that matches the login state whenever the page
// needs it ("AccountManager" logged in, "AccountManagerLogin" logged out); it keeps no state
// beyond its outlets. Log-off leaves the Renren and Sina Weibo connections in place: their
// tokens stay in the protected credential store.

#include "src/widgets/MVAlertView.h"

#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
class GestureRecognizer;
class ImageView;
class Label;
class ViewController;
} // namespace kit::ui

namespace qelu {

class RemoteImage;

class AccountManagerDelegate {
public:
    virtual ~AccountManagerDelegate() = default;
    // A log-off has just cleared the account: the panel goes back to its logged-out form.
    virtual void logoff() {}
};

class AccountManager : public kit::ui::View, public MVAlertViewDelegate {
public:
    static constexpr const char* kLoggedInNib = "AccountManager";
    static constexpr const char* kLoggedOutNib = "AccountManagerLogin";
    static constexpr const char* kNickFormat = "昵称：%s";
    static constexpr const char* kAccountFormat = "帐号：%s";
    static constexpr const char* kLogoffToast = "帐号已退出";
    static constexpr const char* kUnbindQuestion = "确定解绑分享平台？";
    static constexpr const char* kAvatarPlaceholder = "avatar";
    static constexpr int kRenrenUnbindTag = 3;
    static constexpr int kSinaUnbindTag = 4;
    static constexpr double kUnbindPress = 1.0;
    static inline const kit::ui::Rect kFrame{0, 0, 912, 592};

    explicit AccountManager(const kit::ui::Rect& frame);
    ~AccountManager() override;
    [[nodiscard]] std::string className() const override { return "AccountManager"; }

    // The panel for the login state now, its buttons not wired yet (initUIWithVC does that).
    [[nodiscard]] static std::shared_ptr<AccountManager>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner = nullptr);

    // Keeps the page (weakly) as the controller the sheet and the share panel open over, and
    // builds the form for the login state.
    void initUIWithVC(const std::shared_ptr<kit::ui::ViewController>& vc);
    void initLoginUI();
    void initUnLoginUI();
    // The Renren and Sina Weibo pictures as their connections stand now.
    void freshShareUI();

    // ---- Buttons
    void clickLogoffBtn();
    void clickLoginBtn();
    void clickRegisterBtn();
    void clickWeixin();
    void clickQQ();
    void clickPengyou();
    void clickRenren();
    void clickSina();
    void addPressGesture(const std::shared_ptr<kit::ui::Button>& button);
    void longPressedOncell(kit::ui::GestureRecognizer& press);
    void showMVAlertView(int tag);
    void alertView(MVAlertView& alertView, int buttonIndex) override;

    void setAccountManagerDelegate(std::weak_ptr<AccountManagerDelegate> delegate) {
        accountManagerDelegate_ = std::move(delegate);
    }
    [[nodiscard]] std::shared_ptr<kit::ui::ViewController> vcM() const { return vcM_.lock(); }

    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& titleL() const { return titleL_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& iconIV() const { return iconIV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& nickL() const { return nickL_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& accountL() const { return accountL_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& loginBtn() const { return loginBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& registerBtn() const { return registerBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& qqBtn() const { return qqBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& renrenBtn() const { return renrenBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& weixinBtn() const { return weixinBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& pengyouBtn() const { return pengyouBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& sinaBtn() const { return sinaBtn_; }
    // Whether this is the logged-in form.
    [[nodiscard]] bool isLoginForm() const { return weixinBtn_ != nullptr; }

private:
    friend struct AccountManagerOutlets;
    void wire(const std::shared_ptr<kit::ui::Button>& button, const char* name,
              void (AccountManager::*action)());
    void share(int service);

    std::shared_ptr<kit::ui::Label> titleL_, nickL_, accountL_;
    std::shared_ptr<kit::ui::ImageView> iconIV_;
    std::shared_ptr<kit::ui::Button> loginBtn_, registerBtn_, qqBtn_, renrenBtn_, weixinBtn_, pengyouBtn_,
        sinaBtn_;
    std::shared_ptr<RemoteImage> avatarLoad_;
    std::weak_ptr<AccountManagerDelegate> accountManagerDelegate_;
    std::weak_ptr<kit::ui::ViewController> vcM_;
};

} // namespace qelu
