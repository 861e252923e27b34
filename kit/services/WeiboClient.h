#pragma once
// The Sina Weibo client under the app's session: the web authorization page (it reports an
// authorization code, the service's error dictionary or a cancel, as the social policy or
// the person decides) and API requests over HTTP (GET with a query, POST as a form, multipart
// when a value is bytes; 180 s time-out). A request answers its delegate with the parsed JSON
// or an error whose userInfo "error" holds the service's error dictionary, and tells its
// session when it finished and when the service said the token is invalid.

#include "kit/base/Value.h"
#include "kit/services/ServiceError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

class HttpRequest;
class WeiboAuthorizePage;
class WeiboRequest;

inline constexpr const char* WeiboErrorDomain = "WeiboSDKErrorDomain";

class WeiboAuthorizeDelegate {
public:
    virtual ~WeiboAuthorizeDelegate() = default;
    virtual void authorizeDidReceiveCode(WeiboAuthorizePage& page, const std::string& code) = 0;
    virtual void authorizeDidFail(WeiboAuthorizePage& page, const Dictionary& errorInfo) = 0;
    virtual void authorizeDidCancel(WeiboAuthorizePage& page) = 0;
};

class WeiboAuthorizePage : public std::enable_shared_from_this<WeiboAuthorizePage> {
public:
    // params: "client_id", "response_type" ("code"), "redirect_uri", "display".
    [[nodiscard]] static std::shared_ptr<WeiboAuthorizePage> make(Dictionary params,
                                                                  std::weak_ptr<WeiboAuthorizeDelegate> delegate);
    // The page keeps itself alive until it has answered.
    void show();
    [[nodiscard]] const Dictionary& params() const { return params_; }
    [[nodiscard]] bool isShowing() const { return showing_; }

private:
    WeiboAuthorizePage() = default;
    Dictionary params_;
    std::weak_ptr<WeiboAuthorizeDelegate> delegate_;
    bool showing_ = false;
    std::shared_ptr<WeiboAuthorizePage> self_;
};

class WeiboRequestDelegate {
public:
    virtual ~WeiboRequestDelegate() = default;
    virtual void requestDidFinishLoading(WeiboRequest& /*request*/, const Value& /*result*/) {}
    virtual void requestDidFail(WeiboRequest& /*request*/, const ServiceError& /*error*/) {}
};

// The session side of a request.
class WeiboRequestSession {
public:
    virtual ~WeiboRequestSession() = default;
    virtual void requestDidFinish(WeiboRequest& request) = 0;
    virtual void requestDidFailWithInvalidToken(WeiboRequest& request, const ServiceError& error) = 0;
};

class WeiboRequest : public std::enable_shared_from_this<WeiboRequest> {
public:
    static constexpr double kTimeout = 180;

    // `url` without a query; `httpMethod` "GET" or "POST".
    [[nodiscard]] static std::shared_ptr<WeiboRequest> make(std::string url, std::string httpMethod, Dictionary params,
                                                            std::weak_ptr<WeiboRequestDelegate> delegate);
    ~WeiboRequest();

    void setSession(std::weak_ptr<WeiboRequestSession> session) { session_ = std::move(session); }
    // The rule every redirect hop must pass (HttpRequest::setRedirectRule); set before start.
    void setRedirectRule(std::function<bool(std::string_view url)> rule) { redirectRule_ = std::move(rule); }
    void start();
    // Detaches delegate and session and cancels: nothing is heard any more.
    void disconnect();

    [[nodiscard]] const std::string& url() const { return url_; }
    [[nodiscard]] const std::string& httpMethod() const { return method_; }
    [[nodiscard]] const Dictionary& params() const { return params_; }
    [[nodiscard]] bool isLoading() const { return loading_; }

    // Error codes the service uses for a token that is invalid or expired.
    [[nodiscard]] static bool isInvalidTokenCode(int code);
    // base + "?" + the parameters as a query (UTF-8, escaped); bytes values are left out.
    [[nodiscard]] static std::string serializeURL(std::string_view base, const Dictionary& params,
                                                  std::string_view httpMethod = "GET");
    [[nodiscard]] static std::optional<std::string> paramValueFromURL(std::string_view url, std::string_view name);

private:
    WeiboRequest() = default;
    void answered(HttpRequest& http);
    void failed(ServiceError error);

    std::string url_, method_;
    Dictionary params_;
    std::weak_ptr<WeiboRequestDelegate> delegate_;
    std::weak_ptr<WeiboRequestSession> session_;
    std::function<bool(std::string_view url)> redirectRule_;
    std::shared_ptr<HttpRequest> http_;
    std::shared_ptr<WeiboRequest> self_; // alive while loading
    bool loading_ = false;
};

} // namespace kit
