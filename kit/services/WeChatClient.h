#pragma once
// The WeChat stand-in: register, installed?, the install page, and media-message shares to
// a chat (scene 0) or the moments (scene 1). The answer comes back as a URL opened into the
// application (scheme: the registered app id); the app offers it to handleOpenURL with its
// receiver, which hears a send-message response with error code 0 (sent), -2 (the person
// cancelled) or another code (failed).

#include "kit/base/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {

struct WXMediaMessage {
    enum class Kind { Video, WebPage };
    std::string title;
    std::string description;
    Data thumbData; // the thumbnail picture's bytes
    Kind kind = Kind::WebPage;
    std::string url; // the video page or the web page
};

struct WXSendMessageRequest {
    bool bText = false; // text-only messages are not used: a media message is sent
    std::string text;
    WXMediaMessage message;
    int scene = 0; // 0 chat, 1 moments
};

struct WXResponse {
    enum class Type { SendMessage, Other };
    Type type = Type::SendMessage;
    int errCode = 0; // 0 success, -2 cancelled by the person, other failure
    std::string errStr;
};

class WeChatDelegate {
public:
    virtual ~WeChatDelegate() = default;
    virtual void onReq(const Dictionary& /*request*/) {}
    virtual void onResp(const WXResponse& response) = 0;
};

class WeChatClient {
public:
    static constexpr int kErrCodeSuccess = 0;
    static constexpr int kErrCodeUserCancel = -2;
    static constexpr int kErrCodeSentFail = -3;

    static bool registerApp(const std::string& appId);
    [[nodiscard]] static std::string registeredAppId();
    // As the social policy says (installed unless a test or setting says otherwise).
    [[nodiscard]] static bool isWXAppInstalled();
    [[nodiscard]] static std::string getWXAppInstallUrl();
    // False when not registered, not installed, text-only, or without a URL to share.
    static bool sendReq(const WXSendMessageRequest& request);
    static bool handleOpenURL(const std::string& url, const std::shared_ptr<WeChatDelegate>& receiver);
    [[nodiscard]] static std::vector<WXSendMessageRequest> sentRequests();
};

} // namespace kit
