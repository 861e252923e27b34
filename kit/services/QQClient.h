#pragma once
// The QQ stand-ins: the login client (authorize with permissions, user info, log-out) and the
// messaging client (news and video shares). Login answers go to the delegate given when the
// client was made; share results come back the way QQ delivered them, as a URL opened into
// the application ("QQ" + the app id as 8 upper-case hex digits), which the app hands to
// QQMessagingClient::handleOpenURL with its receiver.

#include "kit/base/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct QQUserInfoResponse {
    int retCode = 0; // 0 success
    Dictionary jsonResponse; // "nickname", "figureurl_1", ...
    std::string errorMessage;
};

class QQLoginDelegate {
public:
    virtual ~QQLoginDelegate() = default;
    virtual void tencentDidLogin() = 0;
    virtual void tencentDidNotLogin(bool cancelled) = 0;
    virtual void tencentDidLogout() {}
    virtual void getUserInfoResponse(const QQUserInfoResponse& /*response*/) {}
};

class QQLoginClient {
public:
    QQLoginClient(std::string appId, std::weak_ptr<QQLoginDelegate> delegate);
    ~QQLoginClient();
    QQLoginClient(const QQLoginClient&) = delete;
    QQLoginClient& operator=(const QQLoginClient&) = delete;

    // Asks the person (by the social policy); did-login or did-not-login follows.
    bool authorize(std::vector<std::string> permissions, bool inSafari = false);
    // The user-info answer follows; false without a login.
    bool getUserInfo();
    void logout();

    [[nodiscard]] const std::string& appId() const { return appId_; }
    [[nodiscard]] const std::string& accessToken() const { return accessToken_; }
    [[nodiscard]] const std::string& openId() const { return openId_; }
    [[nodiscard]] std::optional<Date> expirationDate() const { return expiration_; }
    [[nodiscard]] const std::vector<std::string>& permissions() const { return permissions_; }

    // Login answers come to the delegate directly; a URL of the login scheme is taken (true)
    // and nothing more happens. Other schemes are not this client's.
    bool handleOpenURL(const std::string& url) const;
    // "tencent" + app id.
    [[nodiscard]] static std::string loginScheme(std::string_view appId);

private:
    std::string appId_;
    std::weak_ptr<QQLoginDelegate> delegate_;
    std::string accessToken_, openId_;
    std::optional<Date> expiration_;
    std::vector<std::string> permissions_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// --- messaging ---

struct QQApiObject {
    enum class Kind { News, Video };
    Kind kind = Kind::News;
    std::string url; // the page
    std::string title;
    std::string description;
    std::string previewImageURL;
};

struct QQSendMessageRequest {
    QQApiObject message;
};

struct QQApiResponse {
    enum class Type { QQSendMessage, WeChatSendMessage, Other };
    Type type = Type::QQSendMessage;
    std::string result; // "0" success
    std::string errorDescription;
};

class QQApiDelegate {
public:
    virtual ~QQApiDelegate() = default;
    virtual void onReq(const Dictionary& /*request*/) {}
    virtual void onResp(const QQApiResponse& response) = 0;
};

class QQMessagingClient {
public:
    static constexpr int kSendSuccess = 0;
    static constexpr int kSendFailed = -1;

    // Sends a share; its answer arrives later as an opened URL. The return value is the
    // send's own result (the app ignores it).
    static int sendReq(const QQSendMessageRequest& request);
    // True when the URL is a QQ share answer to a request sent here; the receiver hears it.
    static bool handleOpenURL(const std::string& url, const std::shared_ptr<QQApiDelegate>& receiver);
    // "QQ" + the app id (the settings' "qq_app_id") as 8 upper-case hex digits.
    [[nodiscard]] static std::string shareScheme();
    // Tests: what was sent.
    [[nodiscard]] static std::vector<QQSendMessageRequest> sentRequests();
};

} // namespace kit
