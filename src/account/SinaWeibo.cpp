/*
 * Keeps one Weibo session: it obtains a token, restores and clears it, and sends API requests that
 * carry it. A log-in tries an installed Weibo app first and falls back to a web page; the app
 * answers through handleOpenURL with the token data itself, while the page yields a code that a
 * token request exchanges. Both ways end in logInDidFinishWithAuthInfo, which fills the members
 * and tells the delegate, or in a cancel or failure call. API requests meet in startRequest, which
 * tests the host, adds the token and holds the request until it finishes. Saving is a separate
 * step, storeAuthData, so a new token lives only in memory until that is called.
 */
#include "src/account/SinaWeibo.h"

#include "src/account/AccountTools.h"
#include "src/protocol/StorageTools.h"

#include "kit/base/Config.h"
#include "kit/base/Log.h"
#include "kit/base/Text.h"
#include "kit/device/Device.h"
#include "kit/net/CookieStore.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/SocialURL.h"

namespace qelu {

using kit::Value;

namespace {

// The platform's code for a connection refused because it is not secure.
constexpr int kInsecureConnectionCode = -1022;

// A text or a number of an answer, as text; anything else counts as missing.
std::optional<std::string> textOf(const Value* v) {
    // Numbers are accepted beside texts so that a uid or lifetime reads the same whether an answer
    // writes it as 123 or "123".
    if (!v || !(v->isString() || v->isNumber())) return std::nullopt;
    return v->stringWithObject();
}

// A saved text that is there and not the empty text an earlier log-out left.
std::optional<std::string> savedText(const char* key) {
    auto text = StorageTools::stringForKey(key);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// The expiry a lifetime in seconds gives: "0" means the token never expires.
kit::Date expiryAfter(const Value& seconds) {
    // The sum uses the run loop's clock because isAuthorizeExpired compares against that same
    // clock. A lifetime of 3600 taken at time 1000 expires at 4600.
    const std::int64_t s = seconds.integerValue();
    if (s == 0) return kit::Date{SinaWeibo::kDistantFuture};
    return kit::Date{kit::RunLoop::main().now() + double(s)};
}

kit::ServiceError sessionError(int code, std::string description, kit::Dictionary userInfo = {}) {
    return {SinaWeibo::kErrorDomain, code, std::move(description), std::move(userInfo)};
}

bool isPad() {
    return kit::text::hasPrefix(kit::Device::current().model(), "iPad");
}

} // namespace

std::shared_ptr<SinaWeibo> SinaWeibo::make(std::string appKey, std::string appSecret, std::string appRedirectURI,
                                           std::optional<std::string> ssoCallbackScheme,
                                           std::weak_ptr<SinaWeiboDelegate> delegate) {
    // The constructor is private, so make_shared cannot reach it. The session must be owned by a
    // shared_ptr, since its callbacks rely on weak_from_this.
    std::shared_ptr<SinaWeibo> session(new SinaWeibo());
    // This has to come before appKey is moved from, as the default scheme is built out of it.
    session->ssoCallbackScheme_ = ssoCallbackScheme ? *ssoCallbackScheme : "sinaweibosso." + appKey + "://";
    session->appKey_ = std::move(appKey);
    session->appSecret_ = std::move(appSecret);
    session->appRedirectURI_ = std::move(appRedirectURI);
    session->delegate_ = std::move(delegate);
    return session;
}

SinaWeibo::~SinaWeibo() {
    // Dropped first, so nothing below can report to the delegate from a session that is being
    // destroyed.
    delegate_.reset();
    // Requests still loading answer their own delegates, but no longer this session.
    for (const auto& request : requests_)
        request->setSession({});
    // The token request has this session as its delegate, so once the session goes nobody is left
    // to use its answer.
    if (request_) request_->disconnect();
}

std::string SinaWeibo::apiBase() {
    return kit::Config::current().host("weibo") + "/2/";
}

void SinaWeibo::clearDelegate(const SinaWeiboDelegate* who) {
    if (delegate_.lock().get() == who) delegate_.reset();
}

// ---- Validity

bool SinaWeibo::isAuthValid() {
    // Only members that are missing are read from the store, so a token just received is not
    // replaced by an older saved one.
    if (accessToken_.empty())
        if (auto token = savedText(kAccessTokenKey)) accessToken_ = *token;
    if (userID_.empty())
        if (auto uid = savedText(kUserIDKey)) userID_ = *uid;
    // The date test passes over a stored value that is no date, such as the empty text
    // removeAuthData writes under this key.
    if (!expirationDate_)
        if (auto saved = StorageTools::valueForKey(kExpirationDateKey); saved && saved->date())
            expirationDate_ = *saved->date();
    return isLoggedIn() && !isAuthorizeExpired();
}

bool SinaWeibo::isLoggedIn() const {
    return !accessToken_.empty() && !userID_.empty() && expirationDate_.has_value();
}

bool SinaWeibo::isAuthorizeExpired() const {
    // Without a date this is false; isLoggedIn is what rejects a session that lacks an expiry. The
    // moment of expiry itself still counts as valid.
    return expirationDate_ && kit::RunLoop::main().now() > expirationDate_->seconds;
}

void SinaWeibo::removeAuthData() {
    // The saved values must go along with the members: if only the members were cleared, the next
    // isAuthValid would restore the old log-in from the store.
    for (const char* key : {kAccessTokenKey, kUserIDKey, kExpirationDateKey})
        StorageTools::saveValueWithKey(key, Value(""));
    accessToken_.clear();
    userID_.clear();
    expirationDate_.reset();
    kit::CookieStore::shared()->deleteCookiesForHost(AccountTools::hostOf(apiBase()));
}

void SinaWeibo::storeAuthData() const {
    // Until this has run after a log-in, requestWithURLForTamso does not see the new token,
    // because it reads the store and not the member.
    StorageTools::saveValueWithKey(kAccessTokenKey, Value(accessToken_));
    StorageTools::saveValueWithKey(kUserIDKey, Value(userID_));
    StorageTools::saveValueWithKey(kExpirationDateKey,
                                   expirationDate_ ? std::optional<Value>(Value(*expirationDate_)) : std::nullopt);
}

// ---- Log-in and log-out

void SinaWeibo::logIn() {
    // This also restores a saved log-in, in which case the delegate is told at once, before logIn
    // returns, and no app or page opens.
    if (isAuthValid()) {
        if (auto delegate = delegate_.lock()) delegate->sinaweiboDidLogIn(*this);
        return;
    }
    // What is left here is incomplete or expired, so it is dropped before new data arrives.
    removeAuthData();
    ssoLoggingIn_ = false;
    if (kit::Application::shared().isMultitaskingSupported()) {
        const kit::Dictionary sso{{"client_id", Value(appKey_)},
                                  {"redirect_uri", Value(appRedirectURI_)},
                                  {"callback_uri", Value(ssoCallbackScheme_)}};
        // On an iPad the pad address is tried first; if it cannot be opened, the general one gets
        // its turn. Other devices go straight to the general one.
        if (isPad()) ssoLoggingIn_ = openSSO(kSSOPadURL, sso);
        if (!ssoLoggingIn_) ssoLoggingIn_ = openSSO(kSSOURL, sso);
    }
    // From here the outcome arrives through handleOpenURL, or through applicationDidBecomeActive
    // when the user comes back without an answer.
    if (ssoLoggingIn_) return;
    // The page asks for a code and not a token, so a successful answer continues in
    // authorizeDidReceiveCode.
    auto page = kit::WeiboAuthorizePage::make(kit::Dictionary{{"client_id", Value(appKey_)},
                                                              {"response_type", Value("code")},
                                                              {"redirect_uri", Value(appRedirectURI_)},
                                                              {"display", Value("mobile")}},
                                              weak_from_this());
    page->show();
}

bool SinaWeibo::openSSO(const std::string& base, const kit::Dictionary& params) {
    return kit::Application::shared().openURL(kit::WeiboRequest::serializeURL(base, params));
}

void SinaWeibo::logOut() {
    removeAuthData();
    if (auto delegate = delegate_.lock()) delegate->sinaweiboDidLogOut(*this);
}

void SinaWeibo::applicationDidBecomeActive() {
    // handleOpenURL has to run before this when the Weibo app answers, as it clears the flag. In
    // the other order the log-in would be reported as cancelled and the answer then ignored.
    if (!ssoLoggingIn_) return;
    ssoLoggingIn_ = false;
    if (auto delegate = delegate_.lock()) delegate->sinaweiboLogInDidCancel(*this);
}

// ---- The web authorization page and the token request

void SinaWeibo::authorizeDidReceiveCode(kit::WeiboAuthorizePage&, const std::string& code) {
    // A newer code replaces an exchange still under way, so at most one token request is held.
    if (request_) {
        request_->disconnect();
        request_.reset();
    }
    const std::string url = apiBase() + kAccessTokenPath;
    if (!AccountTools::isCredentialSafeURL(url)) {
        // The app secret never goes over plain http to a host off this machine.
        kit::logError("weibo", "refused to send the token request to a host that is not https: " +
                                   AccountTools::hostOf(url));
        std::weak_ptr<SinaWeibo> weak = weak_from_this();
        // The failure is posted so that it reaches the delegate after this call has returned. The
        // session is held weakly, and the delegate is looked up when the block runs, so one set in
        // between is the one told.
        kit::RunLoop::main().post([weak] {
            auto self = weak.lock();
            if (!self) return;
            if (auto delegate = self->delegate_.lock())
                delegate->sinaweiboLogInDidFailWithError(*self, sessionError(kInsecureConnectionCode, "insecure host"));
        });
        return;
    }
    request_ = kit::WeiboRequest::make(url, "POST",
                                       kit::Dictionary{{"client_id", Value(appKey_)},
                                                       {"client_secret", Value(appSecret_)},
                                                       {"grant_type", Value("authorization_code")},
                                                       {"redirect_uri", Value(appRedirectURI_)},
                                                       {"code", Value(code)}},
                                       weak_from_this());
    // Set before the start, so a redirect has to pass the same host test as the first address; the
    // body holds the app secret.
    request_->setRedirectRule(&AccountTools::isCredentialSafeURL);
    request_->start();
}

void SinaWeibo::authorizeDidFail(kit::WeiboAuthorizePage&, const kit::Dictionary& errorInfo) {
    logInDidFailWithErrorInfo(errorInfo);
}

void SinaWeibo::authorizeDidCancel(kit::WeiboAuthorizePage&) {
    if (auto delegate = delegate_.lock()) delegate->sinaweiboLogInDidCancel(*this);
}

void SinaWeibo::requestDidFinishLoading(kit::WeiboRequest& request, const Value& result) {
    // Answers from a request that is no longer the current one are ignored.
    if (&request != request_.get()) return;
    // Moving the pointer out empties request_ before the delegate is told, while keep holds the
    // request alive until this method returns. A delegate may thus start another log-in from its
    // callback without destroying the request that is calling.
    auto keep = std::move(request_);
    if (const kit::Dictionary* info = result.dictionary()) logInDidFinishWithAuthInfo(*info);
}

void SinaWeibo::requestDidFail(kit::WeiboRequest& request, const kit::ServiceError& error) {
    if (&request != request_.get()) return;
    // As in requestDidFinishLoading, the slot is freed first and the request outlives the
    // callback.
    auto keep = std::move(request_);
    if (auto delegate = delegate_.lock()) delegate->sinaweiboLogInDidFailWithError(*this, error);
}

void SinaWeibo::logInDidFinishWithAuthInfo(const kit::Dictionary& authInfo) {
    const auto token = textOf(kit::find(authInfo, "access_token"));
    const auto uid = textOf(kit::find(authInfo, "uid"));
    // The test comes before the members are written, so an answer without a usable token and uid
    // leaves the session as it was.
    if (!token || !uid || token->empty() || uid->empty()) return;
    // Without "remind_in" the lifetime in "expires_in" (the same seconds) is taken, so a
    // session whose old expiry was just cleared still gets one and can be valid.
    const Value* lifetime = kit::find(authInfo, "remind_in");
    // A "remind_in" that is neither text nor number is treated like a missing one. With
    // "remind_in" of "0" the expiry becomes the distant future, whatever "expires_in" says.
    if (!lifetime || !textOf(lifetime)) lifetime = kit::find(authInfo, "expires_in");
    if (lifetime && textOf(lifetime)) expirationDate_ = expiryAfter(*lifetime);
    accessToken_ = *token;
    userID_ = *uid;
    // An answer without a refresh token keeps the one already held.
    if (auto refresh = textOf(kit::find(authInfo, "refresh_token"))) refreshToken_ = *refresh;
    if (auto delegate = delegate_.lock()) delegate->sinaweiboDidLogIn(*this);
}

void SinaWeibo::logInDidFailWithErrorInfo(const kit::Dictionary& errorInfo) {
    // The code is compared as text, so 21330 counts as the user declining whether it came as a
    // number from the page or as text from a callback URL.
    const std::string code = textOf(kit::find(errorInfo, "error_code")).value_or("");
    auto delegate = delegate_.lock();
    if (!delegate) return;
    if (code == kUserDeclinedCode) {
        delegate->sinaweiboLogInDidCancel(*this);
        return;
    }
    delegate->sinaweiboLogInDidFailWithError(
        *this, sessionError(kit::text::intValue(code), textOf(kit::find(errorInfo, "error_description")).value_or(""),
                            kit::Dictionary{{"error", Value(errorInfo)}}));
}

// ---- Single sign-on

bool SinaWeibo::handleOpenURL(const std::string& url) {
    const std::string scheme = ssoCallbackScheme_.substr(0, ssoCallbackScheme_.find(':'));
    if (!ssoLoggingIn_ || !kit::social_url::hasScheme(url, scheme)) return true;
    // Cleared before the answer is handled, so that applicationDidBecomeActive does not report a
    // cancel for the same log-in.
    ssoLoggingIn_ = false;
    auto param = [&](const char* name) { return kit::WeiboRequest::paramValueFromURL(url, name); };
    // The order decides when several parameters are present: a cancel wins over invalid
    // parameters, those win over an error code, and only a URL with none of the three is read as a
    // success.
    if (param("sso_error_user_cancelled")) {
        if (auto delegate = delegate_.lock()) delegate->sinaweiboLogInDidCancel(*this);
    } else if (param("sso_error_invalid_params")) {
        if (auto delegate = delegate_.lock())
            delegate->sinaweiboLogInDidFailWithError(*this,
                                                     sessionError(kErrorCodeInvalidSSOParams, "Invalid sso params"));
    } else if (param("error_code")) {
        kit::Dictionary info;
        // Absent parameters are left out of the dictionary, so the method reading it sees them as
        // missing and not as empty texts.
        for (const char* key : {"error", "error_uri", "error_code", "error_description"})
            if (auto v = param(key)) info[key] = *v;
        logInDidFailWithErrorInfo(info);
    } else {
        kit::Dictionary info;
        for (const char* key : {"access_token", "expires_in", "remind_in", "refresh_token", "uid"})
            if (auto v = param(key)) info[key] = *v;
        logInDidFinishWithAuthInfo(info);
    }
    return true;
}

// ---- API requests

std::shared_ptr<kit::WeiboRequest> SinaWeibo::requestWithURL(const std::string& path,
                                                             std::optional<kit::Dictionary> params,
                                                             const std::string& httpMethod,
                                                             std::weak_ptr<kit::WeiboRequestDelegate> delegate) {
    // The caller gets nullptr first and the failure on a later turn of the run loop. Two parties
    // hear it: the session's delegate, if session and delegate still exist, and the request's own
    // delegate even when the session has gone.
    if (!isAuthValid()) {
        std::weak_ptr<SinaWeibo> weak = weak_from_this();
        kit::RunLoop::main().post([weak, delegate] {
            const kit::ServiceError error = sessionError(kErrorCodeTokenExpired, "Token expired");
            if (auto self = weak.lock())
                if (auto sessionDelegate = self->delegate_.lock())
                    sessionDelegate->sinaweiboAccessTokenInvalidOrExpired(*self, error);
            // No request was made: an unsent one without a URL stands for it.
            if (auto requestDelegate = delegate.lock()) {
                // This object lives only for the call, so the receiver must not keep a reference
                // to it.
                auto none = kit::WeiboRequest::make("", "GET", {}, {});
                requestDelegate->requestDidFail(*none, error);
            }
        });
        return nullptr;
    }
    return startRequest(path, params.value_or(kit::Dictionary{}), accessToken_, httpMethod, std::move(delegate));
}

std::shared_ptr<kit::WeiboRequest> SinaWeibo::requestWithURLForTamsoShare(
    const std::string& path, std::optional<kit::Dictionary> params, const std::string& httpMethod,
    std::weak_ptr<kit::WeiboRequestDelegate> delegate) {
    // Looks only at the member and does not restore from the store, so a saved token counts here
    // only after isAuthValid has loaded it.
    if (accessToken_.empty()) return nullptr;
    return startRequest(path, params.value_or(kit::Dictionary{}), accessToken_, httpMethod, std::move(delegate));
}

std::shared_ptr<kit::WeiboRequest> SinaWeibo::requestWithURLForTamso(const std::string& path,
                                                                     std::optional<kit::Dictionary> params,
                                                                     const std::string& httpMethod,
                                                                     std::weak_ptr<kit::WeiboRequestDelegate> delegate) {
    // Reads the store even when the session holds a token, and tests no expiry.
    auto token = savedText(kAccessTokenKey);
    if (!token) return nullptr;
    return startRequest(path, params.value_or(kit::Dictionary{}), *token, httpMethod, std::move(delegate));
}

std::shared_ptr<kit::WeiboRequest> SinaWeibo::startRequest(const std::string& path, kit::Dictionary params,
                                                           const std::string& token, const std::string& httpMethod,
                                                           std::weak_ptr<kit::WeiboRequestDelegate> delegate) {
    const std::string url = apiBase() + path;
    if (!AccountTools::isCredentialSafeURL(url)) {
        refuse(url, std::move(delegate));
        return nullptr;
    }
    // Replaces an "access_token" the caller may have put into the parameters.
    params["access_token"] = token;
    auto request = kit::WeiboRequest::make(url, httpMethod, std::move(params), std::move(delegate));
    // The link through which requestDidFinish drops the request and an invalid token is reported.
    request->setSession(weak_from_this());
    request->setRedirectRule(&AccountTools::isCredentialSafeURL);
    // Inserted before the start, so that the entry is there to be removed however soon the request
    // finishes. Until then the set keeps the request alive, even if the caller ignores the
    // returned pointer.
    requests_.insert(request);
    request->start();
    return request;
}

void SinaWeibo::refuse(const std::string& url, std::weak_ptr<kit::WeiboRequestDelegate> delegate) {
    kit::logError("weibo", "refused to send the access token to a host that is not https: " +
                               AccountTools::hostOf(url));
    auto unsent = kit::WeiboRequest::make(url, "GET", {}, {});
    // The block owns the unsent request, which keeps the reference given to the delegate valid,
    // but holds the delegate weakly.
    kit::RunLoop::main().post([unsent, delegate] {
        if (auto d = delegate.lock()) d->requestDidFail(*unsent, sessionError(kInsecureConnectionCode, "insecure host"));
    });
}

void SinaWeibo::requestDidFinish(kit::WeiboRequest& request) {
    // The session is unlinked first because the erase may release the last pointer and destroy the
    // request; it must not be touched after that.
    request.setSession({});
    std::erase_if(requests_, [&](const auto& r) { return r.get() == &request; });
}

void SinaWeibo::requestDidFailWithInvalidToken(kit::WeiboRequest&, const kit::ServiceError& error) {
    // Only reports: the token stays in the members and the store until someone calls logOut or
    // removeAuthData, or logIn finds the session invalid.
    if (auto delegate = delegate_.lock()) delegate->sinaweiboAccessTokenInvalidOrExpired(*this, error);
}

} // namespace qelu
