#pragma once
// The site account service: the account partner's captcha check, login, registration and
// name check; QQ and Sina Weibo log-ins, each bound to a site account on the site; QQ shares
// and their results. It holds no screen: the login sheet and the share panel make themselves
// its delegate (one at a time) and turn its answers into UI.
//
// Credentials (passwords, the binding token, the account name in the captcha check) go only
// to https hosts, or to loopback for the devserver; a request to any other host is refused
// and ends like a transport failure. Nothing here logs a value that was sent.

#include "src/account/SinaWeibo.h"

#include "kit/base/Value.h"
#include "kit/services/QQClient.h"
#include "kit/services/RenrenClient.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit {
class HttpRequest;
class RequestQueue;
} // namespace kit

namespace qelu {

class Video;

// Answers of the site account. A reply that is no JSON object arrives as std::nullopt.
class AccountToolsDelegate {
public:
    virtual ~AccountToolsDelegate() = default;
    // A social log-in succeeded; the site binding is about to start.
    virtual void showLoginning() {}
    // The captcha check's answer as it came.
    virtual void isShowAuthCode(const std::string& /*answer*/) {}
    // The site login or binding reply, or {"code": "-1"} when it failed.
    virtual void loginSuccess(const std::optional<kit::Dictionary>& /*reply*/) {}
    // The registration reply, or {"code": -1140, "message": "网络异常"} when it failed.
    virtual void registerResult(const std::optional<kit::Dictionary>& /*reply*/) {}
    // The name check's answer as it came.
    virtual void registerNameAvailable(const std::string& /*answer*/) {}
};

// The receiver of one QQ share's result.
class QQShareDelegate {
public:
    virtual ~QQShareDelegate() = default;
    virtual void qqShareSuccess() {}
    virtual void qqShareFailed(int /*code*/) {}
};

class AccountTools : public kit::QQLoginDelegate,
                     public kit::QQApiDelegate,
                     public kit::RenrenDelegate,
                     public SinaWeiboDelegate,
                     public kit::WeiboRequestDelegate,
                     public std::enable_shared_from_this<AccountTools> {
public:
    // Request tags.
    static constexpr int kTagLogin = 0; // the site login and the binding
    static constexpr int kTagRegister = 1123;
    static constexpr int kTagNameCheck = 1125;
    static constexpr int kTagCaptchaCheck = 1126;
    static constexpr double kTimeout = 20.0;

    static constexpr const char* kNeedsCaptchaAnswer = "loginForm.checkUserSafeStatusResult(false)";
    static constexpr const char* kCaptchaCallback = "loginForm.checkUserSafeStatusResult";
    static constexpr const char* kLoginPath = "/t-signin2";
    static constexpr const char* kCaptchaCheckPath = "/ajax/showQeluCaptcha";
    static constexpr const char* kRegisterPath = "/sb/comQelu-reg";
    static constexpr const char* kNameCheckPath = "/AjaxRegisterAuth.do";
    static constexpr const char* kBindPath = "/cooperate/api/outerLoginBind.php";
    static constexpr const char* kRegisterCallbackPath = "/reg/callback_json";
    static constexpr const char* kUsersShowPath = "users/show.json";
    static constexpr const char* kLoginCaptchaType = "Qelu_login";
    static constexpr int kRegisterFailedCode = -1140;
    static constexpr const char* kRegisterFailedMessage = "网络异常";
    static constexpr int kQQShareFailedCode = -4;
    // A QQ share's description: whole up to 80 characters, else its first 79.
    static constexpr std::size_t kQQDescriptionWhole = 80;
    static constexpr std::size_t kQQDescriptionCut = 79;
    static constexpr const char* kQQAppShareTitle = "QeluLyrio";
    static constexpr const char* kQQAppShareDescription =
        "我正在用QeluLyrioiPad版看最新最全最清晰的MV，还能和朋友分享自己的歌单，智能记录喜爱的风格，你也快来一起看吧！";

    AccountTools();
    ~AccountTools() override;
    AccountTools(const AccountTools&) = delete;
    AccountTools& operator=(const AccountTools&) = delete;

    [[nodiscard]] static std::shared_ptr<AccountTools> sharedInstance();
    // "user_hex" is present and not empty.
    [[nodiscard]] static bool isLogin();
    [[nodiscard]] static std::optional<std::string> currentUserName();

    void setDelegate(std::weak_ptr<AccountToolsDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] std::shared_ptr<AccountToolsDelegate> delegate() const { return delegate_.lock(); }
    // "renren", "sina" or "qzone": the kind of the last social log-in.
    [[nodiscard]] const std::string& getCurrentLoginType() const { return loginType_; }

    // ---- The account partner
    void checkAuthCodeWith(const std::string& account);
    // Saves "logintype" "Qelurenren" first, then sends the login.
    void protocolForLogin(const std::string& account, const std::string& password,
                          const std::optional<std::string>& authCode);
    // The login's form values, in order ("icode" and what follows only with a captcha text).
    [[nodiscard]] static kit::Params getParams(const std::string& account, const std::string& password,
                                               const std::optional<std::string>& authCode);
    void registerAccount(const std::string& account, const std::string& nick, const std::string& password,
                         const std::string& icode);
    void checkRegisterNameAvailable(const std::string& account);
    // The platform's lenient escaping the partner's registration pages expect: spaces,
    // non-ASCII and what is never legal in a URL are escaped; "&", "=", "+", "@" stay.
    [[nodiscard]] static std::string lenientEscape(std::string_view text);

    // ---- Social log-ins and the binding on the site
    void loginWithQQZone();
    void loginWithSinaWeiBo();
    void loginWithRenRen();
    void logoutWithAllThirdLibrary();
    void protocol_outerLogin(const std::string& tag, const std::string& uid, const std::string& name);
    [[nodiscard]] static std::string getToken(const std::string& tag, const std::string& uid, const std::string& name);
    [[nodiscard]] static std::optional<std::string> usernameWithSinaWeiBo();
    [[nodiscard]] static std::optional<std::string> usernameWithQQZone();
    [[nodiscard]] static std::optional<std::string> usernameWithRenRen();
    [[nodiscard]] kit::QQLoginClient& qqLoginClient();
    [[nodiscard]] static kit::RenrenClient& renren();
    // The application delegate's Sina Weibo session with the account tools as its delegate;
    // nothing before the application delegate exists.
    [[nodiscard]] std::shared_ptr<SinaWeibo> sinaWeiBo();
    // Lets go of the session (when the account tools are still its delegate).
    void removeSinaWeiBo();

    // ---- QQ shares
    void qqShareVideo(const Video& video, std::weak_ptr<QQShareDelegate> delegate);
    void qqShareApp();
    void qqShareResponse(const kit::QQApiResponse& response);

    // ---- The QQ clients' answers
    void tencentDidLogin() override;
    void tencentDidNotLogin(bool cancelled) override;
    void tencentDidLogout() override;
    void getUserInfoResponse(const kit::QQUserInfoResponse& response) override;
    void onReq(const kit::Dictionary&) override {}
    void onResp(const kit::QQApiResponse& response) override;

    // ---- The Sina Weibo session's answers
    void sinaweiboDidLogIn(SinaWeibo& session) override;
    void sinaweiboDidLogOut(SinaWeibo& session) override;
    void sinaweiboLogInDidCancel(SinaWeibo& session) override;
    void sinaweiboLogInDidFailWithError(SinaWeibo& session, const kit::ServiceError& error) override;
    void requestDidFinishLoading(kit::WeiboRequest& request, const kit::Value& result) override;
    void requestDidFail(kit::WeiboRequest& request, const kit::ServiceError& error) override;

    // ---- Renren
    void renrenDidLogin(kit::RenrenClient&) override { loginType_ = "renren"; }

    // Whether a URL may carry credentials: https, or http to a loopback host.
    [[nodiscard]] static bool isCredentialSafeURL(std::string_view url);
    // The host of an absolute URL, lower-case, without user, port or brackets ("" when none).
    [[nodiscard]] static std::string hostOf(std::string_view url);

private:
    void initThridSDK();
    void send(const std::shared_ptr<kit::HttpRequest>& request, int tag);
    void requestFinished(kit::HttpRequest& request);
    void requestFailed(int tag);
    // After showLoginning, a social log-in that ends without a binding still ends the
    // sheet's wait: the delegate hears a failed login.
    void endSocialLogin();

    std::weak_ptr<AccountToolsDelegate> delegate_;
    std::weak_ptr<QQShareDelegate> qqShareDelegate_;
    std::string loginType_;
    std::unique_ptr<kit::QQLoginClient> qqLogin_;
    std::unique_ptr<kit::RequestQueue> queue_;
    std::string sinaUserID_;
    bool socialLoginShown_ = false;
};

} // namespace qelu
