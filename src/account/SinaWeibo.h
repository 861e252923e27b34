#pragma once
// The app's one session with the Sina Weibo open platform: log-in (single sign-on through an
// installed Weibo app, else the client's web authorization page, then the token request),
// the access token, user id and expiry date (restored from the settings store when the
// session holds none), log-out, and API requests that carry the token.
//
// The application delegate owns the session; the account tools, the share panel and the
// about panel each make themselves its delegate right before they use it. The delegate and
// every request's delegate are held weakly, so a user that goes away is simply not told.
//
// The app secret and the token go only to https hosts, or to loopback for the devserver; a
// request to any other host is refused before anything leaves. Nothing here logs either.

#include "kit/base/Value.h"
#include "kit/services/ServiceError.h"
#include "kit/services/WeiboClient.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace qelu {

class SinaWeibo;

// Log-in events; each is optional.
class SinaWeiboDelegate {
public:
    virtual ~SinaWeiboDelegate() = default;
    virtual void sinaweiboDidLogIn(SinaWeibo& /*session*/) {}
    virtual void sinaweiboDidLogOut(SinaWeibo& /*session*/) {}
    virtual void sinaweiboLogInDidCancel(SinaWeibo& /*session*/) {}
    virtual void sinaweiboLogInDidFailWithError(SinaWeibo& /*session*/, const kit::ServiceError& /*error*/) {}
    virtual void sinaweiboAccessTokenInvalidOrExpired(SinaWeibo& /*session*/, const kit::ServiceError& /*error*/) {}
};

class SinaWeibo : public kit::WeiboAuthorizeDelegate,
                  public kit::WeiboRequestDelegate,
                  public kit::WeiboRequestSession,
                  public std::enable_shared_from_this<SinaWeibo> {
public:
    static constexpr const char* kErrorDomain = "SinaWeiboSDKErrorDomain";
    static constexpr int kErrorCodeTokenExpired = 21315;
    static constexpr int kErrorCodeInvalidSSOParams = 202;
    static constexpr const char* kUserDeclinedCode = "21330";
    static constexpr const char* kAccessTokenKey = "sina_access_token";
    static constexpr const char* kUserIDKey = "sina_userID";
    static constexpr const char* kExpirationDateKey = "sina_expirationDate";
    static constexpr const char* kAccessTokenPath = "oauth2/access_token";
    static constexpr const char* kAuthorizePath = "oauth2/authorize";
    static constexpr const char* kSSOPadURL = "sinaweibohdsso://login";
    static constexpr const char* kSSOURL = "sinaweibosso://login";
    // NSDate's distant future: what a "remind_in" of 0 means.
    static constexpr double kDistantFuture = 64092211200.0;

    // With no scheme given the single sign-on answers to "sinaweibosso.<app key>://".
    [[nodiscard]] static std::shared_ptr<SinaWeibo>
    make(std::string appKey, std::string appSecret, std::string appRedirectURI,
         std::optional<std::string> ssoCallbackScheme = std::nullopt, std::weak_ptr<SinaWeiboDelegate> delegate = {});
    ~SinaWeibo() override;
    SinaWeibo(const SinaWeibo&) = delete;
    SinaWeibo& operator=(const SinaWeibo&) = delete;

    // The Weibo open platform's API root, ending in "/2/" (the "weibo" host of the build).
    [[nodiscard]] static std::string apiBase();

    [[nodiscard]] const std::string& appKey() const { return appKey_; }
    [[nodiscard]] const std::string& appRedirectURI() const { return appRedirectURI_; }
    [[nodiscard]] const std::string& ssoCallbackScheme() const { return ssoCallbackScheme_; }
    [[nodiscard]] const std::string& userID() const { return userID_; }
    [[nodiscard]] const std::string& accessToken() const { return accessToken_; }
    [[nodiscard]] std::optional<kit::Date> expirationDate() const { return expirationDate_; }
    [[nodiscard]] const std::string& refreshToken() const { return refreshToken_; }
    [[nodiscard]] bool isSSOLoggingIn() const { return ssoLoggingIn_; }

    void setDelegate(std::weak_ptr<SinaWeiboDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] std::shared_ptr<SinaWeiboDelegate> delegate() const { return delegate_.lock(); }
    // Clears the delegate when it is `who` (a user letting go leaves a newer user alone).
    void clearDelegate(const SinaWeiboDelegate* who);

    void logIn();
    void logOut();
    // Restores what the session lacks from the settings store first.
    [[nodiscard]] bool isAuthValid();
    [[nodiscard]] bool isLoggedIn() const;
    [[nodiscard]] bool isAuthorizeExpired() const;
    // The three keys hold the empty text; token, user id and expiry go; the Weibo host's
    // cookies are deleted.
    void removeAuthData();
    // What the session's users do at did-log-in: token (keychain), user id and expiry saved.
    void storeAuthData() const;

    // Single sign-on answers; always YES.
    bool handleOpenURL(const std::string& url);
    // The Weibo app never answered: the sign-on counts as cancelled.
    void applicationDidBecomeActive();

    // API requests, `path` relative to the API base. Each answers the started request, or
    // nothing when none was sent.
    std::shared_ptr<kit::WeiboRequest> requestWithURL(const std::string& path, std::optional<kit::Dictionary> params,
                                                      const std::string& httpMethod,
                                                      std::weak_ptr<kit::WeiboRequestDelegate> delegate);
    // Only a held token is required (no expiry test, nothing reported without one).
    std::shared_ptr<kit::WeiboRequest> requestWithURLForTamsoShare(const std::string& path,
                                                                   std::optional<kit::Dictionary> params,
                                                                   const std::string& httpMethod,
                                                                   std::weak_ptr<kit::WeiboRequestDelegate> delegate);
    // The token is the one saved under "sina_access_token".
    std::shared_ptr<kit::WeiboRequest> requestWithURLForTamso(const std::string& path,
                                                              std::optional<kit::Dictionary> params,
                                                              const std::string& httpMethod,
                                                              std::weak_ptr<kit::WeiboRequestDelegate> delegate);
    [[nodiscard]] std::size_t requestsInFlight() const { return requests_.size(); }

    // ---- The Weibo client's answers
    void authorizeDidReceiveCode(kit::WeiboAuthorizePage& page, const std::string& code) override;
    void authorizeDidFail(kit::WeiboAuthorizePage& page, const kit::Dictionary& errorInfo) override;
    void authorizeDidCancel(kit::WeiboAuthorizePage& page) override;
    // The token request's answers.
    void requestDidFinishLoading(kit::WeiboRequest& request, const kit::Value& result) override;
    void requestDidFail(kit::WeiboRequest& request, const kit::ServiceError& error) override;
    void requestDidFinish(kit::WeiboRequest& request) override;
    void requestDidFailWithInvalidToken(kit::WeiboRequest& request, const kit::ServiceError& error) override;

private:
    SinaWeibo() = default;
    void logInDidFinishWithAuthInfo(const kit::Dictionary& authInfo);
    void logInDidFailWithErrorInfo(const kit::Dictionary& errorInfo);
    bool openSSO(const std::string& base, const kit::Dictionary& params);
    std::shared_ptr<kit::WeiboRequest> startRequest(const std::string& path, kit::Dictionary params,
                                                    const std::string& token, const std::string& httpMethod,
                                                    std::weak_ptr<kit::WeiboRequestDelegate> delegate);
    // An unsafe host: the delegate hears a failure on the next turn; nothing is sent.
    void refuse(const std::string& url, std::weak_ptr<kit::WeiboRequestDelegate> delegate);

    std::string appKey_, appSecret_, appRedirectURI_, ssoCallbackScheme_;
    std::string userID_, accessToken_, refreshToken_;
    std::optional<kit::Date> expirationDate_;
    std::weak_ptr<SinaWeiboDelegate> delegate_;
    std::shared_ptr<kit::WeiboRequest> request_; // the token request in flight
    std::set<std::shared_ptr<kit::WeiboRequest>> requests_;
    bool ssoLoggingIn_ = false;
};

} // namespace qelu
