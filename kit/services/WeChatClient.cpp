/*
 * Plays a share to WeChat as a round trip through the application. sendReq() records the request
 * under a sequence number, and once the policy decides, a URL with that number and an error code
 * is handed to Application; handleOpenURL() matches it against the open numbers and tells the
 * receiver. The calls share one WeChatState, and registerApp() must come first, since without an
 * app id both ends refuse.
 */
#include "kit/services/WeChatClient.h"

#include "kit/base/Shared.h"
#include "kit/base/Text.h"
#include "kit/runtime/Application.h"
#include "kit/services/SocialPolicy.h"
#include "kit/services/SocialURL.h"

#include <set>

namespace kit {

namespace {

struct WeChatState {
    std::string appId;
    std::vector<WXSendMessageRequest> sent;
    // Sequence numbers sent but not yet answered.
    std::set<std::uint64_t> open;
    std::uint64_t nextSeq = 1;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

WeChatState& state() { return *kit::shared<WeChatState>(); }

} // namespace

bool WeChatClient::registerApp(const std::string& appId) {
    if (appId.empty()) return false;
    state().appId = appId;
    return true;
}

std::string WeChatClient::registeredAppId() { return state().appId; }

bool WeChatClient::isWXAppInstalled() { return SocialPolicy::shared().weChatInstalled; }

std::string WeChatClient::getWXAppInstallUrl() { return "https://itunes.apple.com/cn/app/id414478124"; }

bool WeChatClient::sendReq(const WXSendMessageRequest& request) {
    auto& s = state();
    // Refusals come before anything is recorded, so a false return leaves no open number behind.
    if (s.appId.empty() || !isWXAppInstalled() || request.bText || request.message.url.empty()) return false;
    s.sent.push_back(request);
    const std::uint64_t seq = s.nextSeq++;
    s.open.insert(seq);
    const std::string title = request.scene == 1 ? "分享到朋友圈" : "发送给朋友";
    SocialPolicy::shared().decide(SocialKit::WeChat, title, s.alive, [seq](SocialAnswer answer) {
        const int code = answer == SocialAnswer::Approve ? kErrCodeSuccess
                         : answer == SocialAnswer::Cancel ? kErrCodeUserCancel
                                                          : kErrCodeSentFail;
        // The app id is read at answer time. For an approved first share the query is
        // seq=1&errCode=0.
        Application::shared().handOffURL(state().appId + "://platformId=wechat?seq=" + std::to_string(seq) +
                                             "&errCode=" + std::to_string(code),
                                         "com.tencent.xin");
    });
    return true;
}

bool WeChatClient::handleOpenURL(const std::string& url, const std::shared_ptr<WeChatDelegate>& receiver) {
    auto& s = state();
    if (s.appId.empty() || !social_url::hasScheme(url, s.appId)) return false;
    auto seqText = social_url::queryValue(url, "seq");
    auto code = social_url::queryValue(url, "errCode");
    if (!seqText || !code) return false;
    // erase() returns how many entries it removed, so a repeated or unknown number gives 0 and the
    // URL is refused.
    if (!s.open.erase(std::uint64_t(text::integerValue(*seqText)))) return false;
    WXResponse response;
    response.errCode = text::intValue(*code);
    if (response.errCode == kErrCodeUserCancel) response.errStr = "用户点击取消并返回";
    else if (response.errCode != kErrCodeSuccess) response.errStr = "发送失败";
    // The number is already spent, so the URL counts as handled even without a receiver.
    if (receiver) receiver->onResp(response);
    return true;
}

std::vector<WXSendMessageRequest> WeChatClient::sentRequests() { return state().sent; }

} // namespace kit
