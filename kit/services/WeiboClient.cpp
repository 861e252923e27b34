/*
 * Covers an authorization page whose verdict comes from SocialPolicy, and API requests sent over
 * HttpRequest. A page or request holds itself through self_ while busy, so the caller may drop it,
 * and gives up that hold as it delivers the answer. start() leads to answered() or failed(), and
 * answered() itself turns unreadable bodies, service errors and HTTP errors into failures. The
 * delegate hears the outcome first, then the session gets requestDidFinish(); an invalid token is
 * told to the session before either.
 */
#include "kit/services/WeiboClient.h"

#include "kit/base/Json.h"
#include "kit/base/Log.h"
#include "kit/base/Random.h"
#include "kit/base/Text.h"
#include "kit/base/Url.h"
#include "kit/net/HttpRequest.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/SocialPolicy.h"
#include "kit/services/SocialURL.h"

namespace kit {

// --- the authorization page

std::shared_ptr<WeiboAuthorizePage> WeiboAuthorizePage::make(Dictionary params,
                                                            std::weak_ptr<WeiboAuthorizeDelegate> delegate) {
    std::shared_ptr<WeiboAuthorizePage> page(new WeiboAuthorizePage());
    page->params_ = std::move(params);
    page->delegate_ = std::move(delegate);
    return page;
}

void WeiboAuthorizePage::show() {
    if (showing_) return;
    showing_ = true;
    self_ = shared_from_this();
    // Checked now but reported only with the policy's answer: a malformed request turns an
    // approval into error 21323, while Cancel still reads as a cancel.
    const bool wellFormed = stringAt(params_, "client_id").value_or("") != "" &&
                            stringAt(params_, "redirect_uri").value_or("") != "" &&
                            stringAt(params_, "response_type") == std::optional<std::string>("code");
    std::weak_ptr<WeiboAuthorizePage> weak = self_;
    SocialPolicy::shared().decide(SocialKit::Sina, "新浪微博授权", self_, [weak, wellFormed](SocialAnswer answer) {
        auto page = weak.lock();
        if (!page) return;
        page->showing_ = false;
        // Moving self_ into a local ends the self-hold yet keeps the page alive until the delegate
        // call returns. showing_ is already false, so the delegate may show the page again.
        auto keep = std::move(page->self_);
        auto delegate = page->delegate_.lock();
        if (!delegate) return;
        if (answer == SocialAnswer::Cancel) return delegate->authorizeDidCancel(*page);
        if (answer == SocialAnswer::Approve && wellFormed) {
            std::string code;
            for (int i = 0; i < 16; ++i) code += text::format("%02x", unsigned(randomUniform(256)));
            return delegate->authorizeDidReceiveCode(*page, code);
        }
        Dictionary error;
        error["error"] = "invalid_request";
        error["error_code"] = wellFormed ? "21324" : "21323";
        error["error_description"] = wellFormed ? "authorization failed" : "invalid request";
        delegate->authorizeDidFail(*page, error);
    });
}

// --- API requests

std::shared_ptr<WeiboRequest> WeiboRequest::make(std::string url, std::string httpMethod, Dictionary params,
                                                 std::weak_ptr<WeiboRequestDelegate> delegate) {
    std::shared_ptr<WeiboRequest> r(new WeiboRequest());
    // A query in the given URL is dropped; parameters travel only in params.
    if (auto q = url.find('?'); q != std::string::npos) url.resize(q);
    r->url_ = std::move(url);
    // Just these two spellings give POST; "Post" or "DELETE" becomes GET.
    r->method_ = httpMethod == "POST" || httpMethod == "post" ? "POST" : "GET";
    r->params_ = std::move(params);
    r->delegate_ = std::move(delegate);
    return r;
}

WeiboRequest::~WeiboRequest() {
    if (http_) http_->clearHandlersAndCancel();
}

// answered() warns the session for these codes: 21317 counts, 21318 does not.
bool WeiboRequest::isInvalidTokenCode(int code) {
    return (code >= 21314 && code <= 21317) || code == 21327 || code == 21332;
}

// Values without a text form are left out. A base that already holds a question mark is continued
// with an ampersand, and with nothing to add it comes back unchanged.
std::string WeiboRequest::serializeURL(std::string_view base, const Dictionary& params, std::string_view) {
    std::string query;
    for (const auto& [key, value] : params) {
        auto textValue = value.stringWithObject();
        if (!textValue) continue;
        if (!query.empty()) query += '&';
        query += url::encodeComponent(key) + "=" + url::encodeComponent(*textValue);
    }
    if (query.empty()) return std::string(base);
    return std::string(base) + (base.find('?') == std::string_view::npos ? "?" : "&") + query;
}

std::optional<std::string> WeiboRequest::paramValueFromURL(std::string_view url, std::string_view name) {
    return social_url::queryValue(url, name);
}

void WeiboRequest::start() {
    if (loading_) return;
    if (!url::isHttp(url_)) {
        // Reported on a later turn, like every answer, never from inside start().
        loading_ = true;
        self_ = shared_from_this();
        std::weak_ptr<WeiboRequest> weak = self_;
        RunLoop::main().post([weak] {
            // disconnect() clears loading_, so a request dropped before this turn reports nothing.
            if (auto self = weak.lock(); self && self->loading_) self->failed({WeiboErrorDomain, 0, "unsupported URL", {}});
        });
        return;
    }
    bool multipart = false;
    for (const auto& [key, value] : params_) multipart = multipart || value.isData();
    auto http = HttpRequest::make(method_ == "GET" ? serializeURL(url_, params_) : url_);
    if (method_ == "POST") {
        http->setFormPost();
        for (const auto& [key, value] : params_) {
            if (const Data* bytes = value.data()) {
                // Data longer than four bytes that starts with 0x89 'P', as PNG files do, is
                // labelled PNG; other data is labelled JPEG without a check.
                const bool png = bytes->size() > 4 && (*bytes)[0] == 0x89 && (*bytes)[1] == 'P';
                http->addFileData(key, *bytes, png ? "file.png" : "file.jpg", png ? "image/png" : "image/jpeg");
            } else if (auto textValue = value.stringWithObject()) {
                http->addPostValue(key, *textValue);
            }
        }
    }
    (void)multipart; // a bytes value makes the form multipart by itself
    http->setTimeout(kTimeout);
    http->setRedirectRule(redirectRule_);
    // Weak, because this request owns http_ and a strong capture in its handlers would form a
    // cycle.
    std::weak_ptr<WeiboRequest> weak = weak_from_this();
    http->setFinishedHandler([weak](HttpRequest& r) {
        if (auto self = weak.lock()) self->answered(r);
    });
    http->setFailedHandler([weak](HttpRequest& r) {
        auto self = weak.lock();
        if (!self || r.isCancelled()) return;
        // A timeout is reported as -1001, other transport failures as -1004.
        self->failed({WeiboErrorDomain, r.error().kind == HttpFailure::TimedOut ? -1001 : -1004, r.error().description, {}});
    });
    http_ = http;
    loading_ = true;
    // Taken before the transfer starts, so the request outlives the caller's own reference.
    self_ = shared_from_this();
    http->start();
}

void WeiboRequest::disconnect() {
    delegate_.reset();
    session_.reset();
    if (http_) http_->clearHandlersAndCancel();
    loading_ = false;
    // Must stay last: self_ may be the only owner, and then this line destroys the request.
    self_.reset();
}

void WeiboRequest::answered(HttpRequest& http) {
    auto parsed = json::parse(http.responseData());
    if (!parsed) {
        return failed({WeiboErrorDomain, 200, "the answer is not JSON (HTTP " + std::to_string(http.responseStatusCode()) + ")", {}});
    }
    // Looked for before the HTTP status, so a 400 answer with an error_code keeps the service's
    // own code and dictionary.
    if (const Dictionary* dict = parsed->dictionary(); dict && find(*dict, "error_code")) {
        ServiceError error{WeiboErrorDomain, find(*dict, "error_code")->intValue(),
                           stringAt(*dict, "error").value_or("service error"), {}};
        error.userInfo["error"] = *dict;
        if (isInvalidTokenCode(error.code))
            if (auto session = session_.lock()) session->requestDidFailWithInvalidToken(*this, error);
        return failed(std::move(error));
    }
    if (http.responseStatusCode() >= 400)
        return failed({WeiboErrorDomain, http.responseStatusCode(), "HTTP " + std::to_string(http.responseStatusCode()), {}});
    auto keep = std::move(self_);
    loading_ = false;
    if (auto delegate = delegate_.lock()) delegate->requestDidFinishLoading(*this, *parsed);
    if (auto session = session_.lock()) session->requestDidFinish(*this);
}

void WeiboRequest::failed(ServiceError error) {
    // The local keeps the request alive through both callbacks. loading_ is cleared before them,
    // so a delegate may call start() again.
    auto keep = std::move(self_);
    loading_ = false;
    if (auto delegate = delegate_.lock()) delegate->requestDidFail(*this, error);
    if (auto session = session_.lock()) session->requestDidFinish(*this);
}

} // namespace kit
