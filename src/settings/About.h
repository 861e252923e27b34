#pragma once
// The about panel of the settings page: the app's version, following the maker's music
// channel on Sina Weibo (logging in to Weibo first when needed), and the disclaimer, which
// the page shows when asked ("showMZSM").
//
// The panel makes itself the Weibo session's delegate when it is set up and lets go when it
// goes (only when it still is the delegate). A follow that fails because the user already
// follows the channel shows the channel as followed; one refused for a token gone bad is left
// to the session's log-in again; any other failure says so and leaves the button as it was.

#include "src/account/SinaWeibo.h"

#include "kit/services/WeiboClient.h"
#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

namespace qelu {

class About : public kit::ui::View, public SinaWeiboDelegate, public kit::WeiboRequestDelegate {
public:
    static constexpr const char* kNibName = "About";
    static constexpr const char* kVersionFormat = "LyrioV%s";
    static constexpr const char* kNoNetworkToast = "没有检测到您的网络，请联网后重试";
    static constexpr const char* kFollowedToast = "已成功关注了Qelu网音乐频道的新浪微博";
    static constexpr const char* kFollowFailedToast = "您已关注了Qelu网音乐频道的新浪微博";
    static constexpr const char* kFollowPath = "friendships/create.json";
    static constexpr const char* kShowDisclaimerNotification = "showMZSM";
    // The build's settings: the channel's screen name and the service's "already following"
    // error code.
    static constexpr const char* kScreenNameSetting = "sina_follow.screen_name";
    static constexpr const char* kAlreadyFollowingSetting = "sina_follow.already_following_code";
    static constexpr int kDefaultAlreadyFollowingCode = 20506;
    static inline const kit::ui::Rect kFrame{0, 0, 912, 592};

    explicit About(const kit::ui::Rect& frame);
    ~About() override;
    [[nodiscard]] std::string className() const override { return "About"; }

    [[nodiscard]] static std::shared_ptr<About>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner = nullptr);

    void initUI();
    void clickFocusBtn();
    void clickExplainBtn();

    // ---- The Weibo session and the follow request
    void sinaweiboDidLogIn(SinaWeibo& session) override;
    void sinaweiboAccessTokenInvalidOrExpired(SinaWeibo& session, const kit::ServiceError& error) override;
    void sinaweiboLogInDidCancel(SinaWeibo&) override {}
    void requestDidFinishLoading(kit::WeiboRequest& request, const kit::Value& result) override;
    void requestDidFail(kit::WeiboRequest& request, const kit::ServiceError& error) override;

    [[nodiscard]] static std::string followedScreenName();
    [[nodiscard]] static int alreadyFollowingCode();

    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& titleL() const { return titleL_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& versionL() const { return versionL_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& focusBtn() const { return focusBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& explainBtn() const { return explainBtn_; }
    [[nodiscard]] const std::shared_ptr<SinaWeibo>& sinaWeibo() const { return sinaWeibo_; }

private:
    friend struct AboutOutlets;
    void sendFollow();
    void showFollowed();
    void toast(const std::string& text);

    std::shared_ptr<kit::ui::Label> titleL_, versionL_;
    std::shared_ptr<kit::ui::Button> focusBtn_, explainBtn_;
    std::shared_ptr<SinaWeibo> sinaWeibo_;
};

} // namespace qelu
