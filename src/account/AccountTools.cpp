/*
 * Talks to the account service: site login, registration, name and captcha checks, and the binding
 * of QQ and Sina Weibo accounts. Requests to it go through send(), which tags them and refuses
 * hosts that fail the credential test; the queue's handlers turn the tag back into a call on the
 * weakly held delegate. A social login first fetches and stores the profile, then calls
 * protocol_outerLogin(), whose answer is reported as a login. socialLoginShown_ marks the time
 * between raising the waiting overlay and sending that binding. initThridSDK() has to run before
 * the first request, since it installs the queue handlers.
 */
#include "src/account/AccountTools.h"

#include "src/app/AppDelegate.h"
#include "src/model/Video.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"

#include "kit/base/Config.h"
#include "kit/base/Json.h"
#include "kit/base/Log.h"
#include "kit/base/Random.h"
#include "kit/base/Shared.h"
#include "kit/base/Strings.h"
#include "kit/base/Text.h"
#include "kit/base/Url.h"
#include "kit/net/HttpRequest.h"
#include "kit/net/RequestQueue.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/Analytics.h"

#include <algorithm>
#include <cctype>

namespace qelu {

using kit::Value;

namespace {

// The QQ permissions the log-in asks for, in the order the QQ client expects them.
const std::vector<std::string> kQQPermissions = {
    "get_user_info",   "get_simple_userinfo", "add_album",       "add_idol",       "add_one_blog",
    "add_pic_t",       "add_share",           "add_topic",       "check_page_fans", "get_info",
    "get_other_info",  "get_repost_list",     "upload_pic",      "get_vip_info",    "get_vip_rich_info",
    "match_nick_tips_weibo"};

// Posted when the QQ log-in did not happen; nothing listens today.
constexpr const char* kCloseTencent = "close_tencent";

const kit::Config& config() {
    return kit::Config::current();
}

// The unsigned char parameter is needed: std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

} // namespace

// Cuts the host out in steps: after "://", up to the first "/", "?" or "#", after the last "@",
// before the port. "a@Host:81/x" behind the scheme gives "host". The path goes first, so an "@" in
// a path or query is not taken for the end of the user part. Without "://" the result is empty.
std::string AccountTools::hostOf(std::string_view url) {
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    auto rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    // A bracketed IPv6 host has colons of its own, which the port cut below would ruin: "[::1]:81"
    // gives "::1" here. Without a closing bracket the result is empty, and isCredentialSafeURL()
    // refuses that.
    if (!rest.empty() && rest.front() == '[') {
        auto close = rest.find(']');
        return close == std::string_view::npos ? std::string{} : lower(rest.substr(1, close - 1));
    }
    return lower(rest.substr(0, rest.find(':')));
}

namespace {

// The prefix alone would let a name such as "127.abc" through; asking for digits and dots in the
// whole text shuts such names out.
bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    if (!kit::text::hasPrefix(host, "127.")) return false;
    return std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// A text or a number of a reply, as text; anything else counts as missing.
std::optional<std::string> textOf(const Value* v) {
    if (!v || !(v->isString() || v->isNumber())) return std::nullopt;
    return v->stringWithObject();
}

// Keeps a missing text missing instead of turning it into an empty value.
std::optional<Value> textValue(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return Value(*text);
}

void event(const char* id, const char* label) {
    kit::Analytics::shared().event(id, label);
}

} // namespace

AccountTools::AccountTools() : queue_(std::make_unique<kit::RequestQueue>()) {}

AccountTools::~AccountTools() = default;

// qqLogin_ doubles as the mark for finished set-up. The set-up cannot sit in the constructor,
// where weak_from_this() would still be empty.
std::shared_ptr<AccountTools> AccountTools::sharedInstance() {
    auto instance = kit::shared<AccountTools>();
    if (!instance->qqLogin_) instance->initThridSDK();
    return instance;
}

void AccountTools::initThridSDK() {
    qqLogin_ = std::make_unique<kit::QQLoginClient>(config().text("qq_app_id"), weak_from_this());
    std::weak_ptr<AccountTools> weak = weak_from_this();
    // The queue belongs to this object, so its handlers hold the object weakly; a strong pointer
    // would be a cycle.
    queue_->setFinishHandler([weak](kit::HttpRequest& request) {
        if (auto self = weak.lock()) self->requestFinished(request);
    });
    queue_->setFailHandler([weak](kit::HttpRequest& request) {
        // A cancelled request is not reported, so the delegate does not show an error for it.
        if (request.isCancelled()) return;
        if (auto self = weak.lock()) self->requestFailed(request.tag());
    });
    // Say so once, loudly, when a build points the credential pages at a plain-http host.
    for (const char* name : {"partner", "app"}) {
        // This just logs; the refusal itself happens in send(), request by request.
        if (!isCredentialSafeURL(config().host(name) + "/"))
            kit::logError("account", std::string("hosts.") + name +
                                         " is not https: logins and bindings to it will be refused");
    }
}

// Logged in means that a non-empty user_hex is stored, as saveAccountRecord() does after an
// accepted login or registration. The service is not asked.
bool AccountTools::isLogin() {
    auto hex = StorageTools::stringForKey("user_hex");
    return hex && !hex->empty();
}

// A QQ or Sina login does not write this key, so it can still hold the name of an earlier site
// login.
std::optional<std::string> AccountTools::currentUserName() {
    return StorageTools::stringForKey("username");
}

// Https passes for any host that can be read, plain http for the local machine alone. The scheme
// is compared in lower case, so "HTTPS" counts too. A text without a readable host fails before
// the scheme matters.
bool AccountTools::isCredentialSafeURL(std::string_view url) {
    const std::string scheme = lower(url.substr(0, url.find(':')));
    const std::string host = hostOf(url);
    if (host.empty()) return false;
    if (scheme == "https") return true;
    return scheme == "http" && isLoopbackHost(host);
}

std::string AccountTools::lenientEscape(std::string_view text) {
    return kit::url::escapeWhole(text);
}

// ---- Requests

void AccountTools::send(const std::shared_ptr<kit::HttpRequest>& request, int tag) {
    // The tag comes back in requestFinished() and in the fail handler, where it picks the delegate
    // method.
    request->setTag(tag);
    request->setTimeout(kTimeout);
    if (!isCredentialSafeURL(request->url())) {
        // Only the host is named: the URL itself may carry the account or a token.
        kit::logError("account", "refused to send account data to a host that is not https: " +
                                     hostOf(request->url()));
        std::weak_ptr<AccountTools> weak = weak_from_this();
        // Posted instead of called directly, so the caller returns first, as with a real network
        // failure. Otherwise registerAccount() would run registerResult() on the sheet before it
        // had returned.
        kit::RunLoop::main().post([weak, tag] {
            if (auto self = weak.lock()) self->requestFailed(tag);
        });
        return;
    }
    queue_->add(request);
}

// Login and registration answers go out as a dictionary, or as nullopt when the body is not a JSON
// object. The name and captcha checks pass on the raw text, because the sheet compares it as text.
void AccountTools::requestFinished(kit::HttpRequest& request) {
    const std::string text = request.responseString();
    // Locked once, so the delegate stays alive through its callback; if it was cleared in the
    // meantime, nobody is called.
    auto delegate = delegate_.lock();
    const auto parsed = kit::json::parse(text);
    std::optional<kit::Dictionary> reply;
    if (parsed && parsed->isDictionary()) reply = *parsed->dictionary();
    switch (request.tag()) {
    case kTagLogin:
        if (delegate) delegate->loginSuccess(reply);
        break;
    case kTagRegister:
        if (delegate) delegate->registerResult(reply);
        break;
    case kTagNameCheck:
        if (delegate) delegate->registerNameAvailable(text);
        break;
    case kTagCaptchaCheck:
        if (delegate) delegate->isShowAuthCode(text);
        break;
    default:
        break;
    }
}

// Turns a failed request into a reply with an error code, so the sheet removes its overlay through
// the same methods as for a refusal. Failed name and captcha checks are dropped: the sheet asks
// them after a failed login or registration, and reporting them as such failures would go round in
// circles.
void AccountTools::requestFailed(int tag) {
    auto delegate = delegate_.lock();
    if (!delegate) return;
    if (tag == kTagLogin) {
        // The code is a text, which the sheet's codeOf() reads as -1 and answers with the general
        // login error.
        delegate->loginSuccess(kit::Dictionary{{"code", Value("-1")}});
    } else if (tag == kTagRegister) {
        delegate->registerResult(
            kit::Dictionary{{"code", Value(kRegisterFailedCode)}, {"message", Value(kRegisterFailedMessage)}});
    }
}

// The account is encoded as one query component, so "&" or "=" in it stays part of the value.
void AccountTools::checkAuthCodeWith(const std::string& account) {
    const std::string url = config().host("partner") + kCaptchaCheckPath + "?callback=" + kCaptchaCallback +
                            "&email=" + kit::url::encodeComponent(account) + "&rand=" + config().text("captcha_rand");
    auto request = kit::HttpRequest::make(url);
    request->addHeader("referer", config().text("site_home_url"));
    send(request, kTagCaptchaCheck);
}

// A missing authCode gives a missing icode, while an empty text stays an empty value; the login
// form passes the latter when nothing was typed.
kit::Params AccountTools::getParams(const std::string& account, const std::string& password,
                                    const std::optional<std::string>& authCode) {
    return kit::Params{{"e", Value(account)},
                       {"p", Value(password)},
                       {"d", Value(config().text("site_domain"))},
                       {"u", Value("json|" + Tools::getClientInfo())},
                       {"icode", textValue(authCode)},
                       {"captcha_type", Value(kLoginCaptchaType)}};
}

namespace {
// Walks keys() rather than the dictionary, so the fields are posted in the order keys() gives. A
// value without a text form is posted as an empty text, not left out.
std::shared_ptr<kit::HttpRequest> formRequest(const std::string& url, const kit::Params& params) {
    auto request = kit::HttpRequest::make(url);
    request->setFormPost();
    for (const auto& key : params.keys())
        request->addPostValue(key, params.dictionary().at(key).stringWithObject().value_or(""));
    return request;
}
} // namespace

// The sheet's loginSuccess() compares logintype with the same "Qelurenren" to decide whether the
// typed account may be saved as the user name, so both places must keep the same text.
void AccountTools::protocolForLogin(const std::string& account, const std::string& password,
                                    const std::optional<std::string>& authCode) {
    // Saved before the login leaves: even a failed login changes it.
    StorageTools::saveValueWithKey("logintype", Value("Qelurenren"));
    const kit::Params params = getParams(account, password, authCode);
    auto request = formRequest(config().host("partner") + kLoginPath, params);
    request->setUserInfo(params.dictionary());
    send(request, kTagLogin);
}

void AccountTools::registerAccount(const std::string& account, const std::string& nick, const std::string& password,
                                   const std::string& icode) {
    // The nickname is escaped on its own and then encoded again with the whole attach text below.
    // Decoding once gives back this line with the nickname still escaped.
    const std::string attach = "page=appReg&nickname=" + lenientEscape(nick) + "&client_info=" + Tools::getClientInfo();
    // keyid is a random 32-bit number written as signed: values from 2147483648 up come out
    // negative, so 4294967295 is sent as "-1".
    const kit::Params params{
        {"account", Value(lenientEscape(account))},
        {"pwd", Value(lenientEscape(password))},
        {"icode", Value(lenientEscape(icode))},
        {"accType", Value("2")},
        {"keyid", Value(std::to_string(static_cast<std::int32_t>(kit::random32())))},
        {"callback", Value(config().host("user") + kRegisterCallbackPath)},
        {"icodetype", Value("tamso")},
        {"attach", Value(Tools::urlEncode(attach))},
    };
    send(formRequest(config().host("partner") + kRegisterPath, params), kTagRegister);
}

// The sheet calls this when the account field is left and again after a registration answer. The
// reply is plain text, not JSON.
void AccountTools::checkRegisterNameAvailable(const std::string& account) {
    const kit::Params params{{"authType", Value("xidQelucom")}, {"value", Value(lenientEscape(account))}};
    send(formRequest(config().host("partner") + kNameCheckPath, params), kTagNameCheck);
}

// ---- The binding

std::string AccountTools::getToken(const std::string& tag, const std::string& uid, const std::string& name) {
    // For tag "qzone", uid "7" and name "Li" the inner hash covers "nameLitagqzoneuid7"; that
    // hash, a dot and the configured text are then hashed again. Changing the order of the parts
    // changes the token.
    const std::string inner = Tools::md5("name" + name + "tag" + tag + "uid" + uid);
    return Tools::md5(inner + "." + config().text("bind_token_text"));
}

void AccountTools::protocol_outerLogin(const std::string& tag, const std::string& uid, const std::string& name) {
    // The uid is the social service's: encoded, so no "&" or "#" of it can reshape the query
    // (numeric and hex ids read the same); the token hashes it as it is.
    const std::string url = config().host("app") + kBindPath + "?tag=" + tag + "&uid=" + Tools::urlEncode(uid) +
                            "&name=" + Tools::urlEncode(name) + "&token=" + getToken(tag, uid, name) +
                            "&client_info=" + Tools::urlEncode(Tools::getClientInfo());
    auto request = kit::HttpRequest::make(url);
    // Sent as a POST, though the values travel in the query and no form field is added.
    request->setFormPost();
    socialLoginShown_ = false; // the binding's own answer reaches the delegate
    // With the login tag the binding ends in loginSuccess(), or in requestFailed() with code -1,
    // like a site login.
    send(request, kTagLogin);
}

// Ends a social login that broke off before its binding was sent. The flag lets it report once,
// and not at all when no overlay was raised, so cancelling on the Weibo log-in page brings up no
// error.
void AccountTools::endSocialLogin() {
    if (!socialLoginShown_) return;
    // Cleared before the call, so a new attempt started from the callback does not have its flag
    // wiped afterwards.
    socialLoginShown_ = false;
    if (auto delegate = delegate_.lock()) delegate->loginSuccess(kit::Dictionary{{"code", Value("-1")}});
}

// ---- QQ

kit::QQLoginClient& AccountTools::qqLoginClient() {
    // Runs the set-up on first use for an instance that did not come through sharedInstance().
    if (!qqLogin_) initThridSDK();
    return *qqLogin_;
}

void AccountTools::loginWithQQZone() {
    qqLoginClient().authorize(kQQPermissions, false);
}

// The log-in is just the start: the overlay goes up, the profile is requested, and
// getUserInfoResponse() carries on. If the request cannot even be started no response will follow,
// so the overlay is ended here.
void AccountTools::tencentDidLogin() {
    event("thirdAccountBind", "qq");
    socialLoginShown_ = true;
    if (auto delegate = delegate_.lock()) delegate->showLoginning();
    if (!qqLoginClient().getUserInfo()) endSocialLogin();
}

// The delegate is not told, since showLoginning() has not been called for this attempt.
void AccountTools::tencentDidNotLogin(bool) {
    kit::NotificationCenter::defaultCenter().post("isCanEdit", kCloseTencent);
}

void AccountTools::tencentDidLogout() {
    event("thirdAccountUnbind", "qq");
}

void AccountTools::getUserInfoResponse(const kit::QQUserInfoResponse& response) {
    // Tested before the first write, so a failed profile request leaves the stored values alone.
    if (response.retCode != 0) {
        endSocialLogin();
        return;
    }
    auto& client = qqLoginClient();
    loginType_ = "qzone";
    // An empty token is not written, so one stored earlier stays.
    if (!client.accessToken().empty())
        StorageTools::saveValueWithKey("qzone_access_token", Value(client.accessToken()));
    const std::string openId = client.openId();
    // "(null)" is the text Cocoa prints for a missing object, so it counts as no id.
    if (!openId.empty() && openId != "(null)") StorageTools::saveValueWithKey("qzone_openid", Value(openId));
    // The expiry is a date, never an empty or "(null)" text: it is kept whenever the client has one.
    if (auto expiry = client.expirationDate())
        StorageTools::saveValueWithKey("qzone_expirationDate", Value(*expiry));
    const auto nickname = textOf(kit::find(response.jsonResponse, "nickname"));
    const auto face = textOf(kit::find(response.jsonResponse, "figureurl_1"));
    // These two are handed to storage even when the profile lacks them, as nullopt; the share name
    // below is written when there is one.
    StorageTools::saveValueWithKey("ufaceurl", textValue(face));
    StorageTools::saveValueWithKey("nickname", textValue(nickname));
    if (nickname) StorageTools::saveValueWithKey("ThirdLibShare_QQZone_UserName", Value(*nickname));
    StorageTools::saveValueWithKey("logintype", Value("qq"));
    // A profile without a nickname binds with an empty name, used alike in the URL and in the
    // token.
    protocol_outerLogin("qzone", openId, nickname.value_or(""));
}

void AccountTools::qqShareVideo(const Video& video, std::weak_ptr<QQShareDelegate> delegate) {
    // There is one receiver at a time: a second share before the first answer replaces it.
    qqShareDelegate_ = std::move(delegate);
    // Lengths count in UTF-16 units. A text of exactly kQQDescriptionWhole units goes out whole;
    // with one unit more it is cut to kQQDescriptionCut.
    std::string description = video.introduce.value_or("");
    // Never a cut inside a character: a lone half of a surrogate pair is dropped.
    if (kit::text::utf16Length(description) > kQQDescriptionWhole)
        description = std::string(kit::text::prefixUtf16(description, kQQDescriptionCut));
    kit::QQSendMessageRequest request;
    request.message.kind = kit::QQApiObject::Kind::Video;
    request.message.url = video.Web_url.value_or("");
    request.message.title = video.title.value_or("");
    request.message.description = std::move(description);
    request.message.previewImageURL = video.mpic.value_or("");
    (void)kit::QQMessagingClient::sendReq(request);
}

void AccountTools::qqShareApp() {
    kit::QQSendMessageRequest request;
    request.message.kind = kit::QQApiObject::Kind::News;
    request.message.url = kit::localizedString("share_appurl");
    request.message.title = kQQAppShareTitle;
    request.message.description = kQQAppShareDescription;
    request.message.previewImageURL = kit::localizedString("share_iconurl");
    (void)kit::QQMessagingClient::sendReq(request);
}

void AccountTools::onResp(const kit::QQApiResponse& response) {
    if (response.type == kit::QQApiResponse::Type::QQSendMessage) qqShareResponse(response);
}

void AccountTools::qqShareResponse(const kit::QQApiResponse& response) {
    auto receiver = qqShareDelegate_.lock();
    // Cleared before the callback, so a receiver that starts a new share from it keeps its new
    // registration.
    qqShareDelegate_.reset();
    if (!receiver) return;
    if (response.result == "0")
        receiver->qqShareSuccess();
    else
        receiver->qqShareFailed(kQQShareFailedCode);
}

// ---- Sina Weibo

std::shared_ptr<SinaWeibo> AccountTools::sinaWeiBo() {
    // The session comes from the app delegate and may be missing, so callers test the pointer.
    // Each call makes this object the session's delegate again, which undoes an earlier
    // removeSinaWeiBo().
    auto app = AppDelegate::shared();
    auto session = app ? app->sinaWeibo() : nullptr;
    if (session) session->setDelegate(weak_from_this());
    return session;
}

void AccountTools::loginWithSinaWeiBo() {
    auto session = sinaWeiBo();
    if (!session) return;
    // Logs out first, so logIn() does not build on the account used before.
    session->logOut();
    session->logIn();
}

void AccountTools::sinaweiboDidLogOut(SinaWeibo&) {
    event("thirdAccountUnbind", "sina");
}

void AccountTools::sinaweiboDidLogIn(SinaWeibo& session) {
    event("thirdAccountBind", "sina");
    session.storeAuthData();
    // Kept because the profile answer arrives without the id as a separate value, and the binding
    // needs it.
    sinaUserID_ = session.userID();
    // From here on a failure has to close the overlay; the flag is what lets endSocialLogin() do
    // it.
    socialLoginShown_ = true;
    if (auto delegate = delegate_.lock()) delegate->showLoginning();
    session.requestWithURL(kUsersShowPath, kit::Dictionary{{"uid", Value(session.userID())}}, "GET",
                           weak_from_this());
}

void AccountTools::sinaweiboLogInDidCancel(SinaWeibo&) {
    endSocialLogin();
}

void AccountTools::sinaweiboLogInDidFailWithError(SinaWeibo&, const kit::ServiceError&) {
    endSocialLogin();
}

void AccountTools::requestDidFinishLoading(kit::WeiboRequest& request, const Value& result) {
    // The end of the URL picks out the profile request, so answers to other Weibo requests pass
    // by; requestDidFail() uses the same test.
    if (!kit::text::hasSuffix(request.url(), kUsersShowPath)) return;
    loginType_ = "sina";
    const auto name = textOf(result.find("name"));
    const auto avatar = textOf(result.find("avatar_large"));
    StorageTools::saveValueWithKey("nickname", textValue(name));
    StorageTools::saveValueWithKey("ThirdLibShare_Sina_UserName", textValue(name));
    StorageTools::saveValueWithKey("ufaceurl", textValue(avatar));
    // Must be stored before the binding is sent: loginSuccess() reads it, and a leftover
    // "Qelurenren" would save the text of the account field as the user name.
    StorageTools::saveValueWithKey("logintype", Value("sina"));
    protocol_outerLogin("sina", sinaUserID_, name.value_or(""));
}

void AccountTools::requestDidFail(kit::WeiboRequest& request, const kit::ServiceError&) {
    if (kit::text::hasSuffix(request.url(), kUsersShowPath)) endSocialLogin();
}

// Goes to the app's session directly, since sinaWeiBo() would first make this object the delegate
// it is about to remove.
void AccountTools::removeSinaWeiBo() {
    auto app = AppDelegate::shared();
    if (auto session = app ? app->sinaWeibo() : nullptr) session->clearDelegate(this);
}

// ---- Renren and the rest

kit::RenrenClient& AccountTools::renren() {
    return kit::RenrenClient::shared();
}

// A session that is still valid is kept, so the user is not asked to log in again.
void AccountTools::loginWithRenRen() {
    if (!renren().isSessionValid()) renren().authorize(std::nullopt, weak_from_this());
}

// Ends the three social sessions but removes no stored key itself; isLogin() still goes by the
// stored user_hex afterwards.
void AccountTools::logoutWithAllThirdLibrary() {
    qqLoginClient().logout();
    if (auto session = sinaWeiBo()) session->logOut();
    renren().logout(weak_from_this());
}

// Filled by requestDidFinishLoading() from the Weibo profile.
std::optional<std::string> AccountTools::usernameWithSinaWeiBo() {
    return StorageTools::stringForKey("ThirdLibShare_Sina_UserName");
}

// Filled by getUserInfoResponse(), which keeps the old name when a later profile has no nickname.
std::optional<std::string> AccountTools::usernameWithQQZone() {
    return StorageTools::stringForKey("ThirdLibShare_QQZone_UserName");
}

std::optional<std::string> AccountTools::usernameWithRenRen() {
    return StorageTools::stringForKey("ThirdLibShare_RenRen_UserName");
}

} // namespace qelu
