/*
 * Plays the service's side of QQ login and sharing inside the process, with SocialPolicy deciding
 * each request. The login client keeps the token, open id and expiry of one login and reports
 * through its weakly held delegate. Sharing goes round by URL: sendReq numbers a request and marks
 * it open, the decision is handed off as a URL with that number, and handleOpenURL matches it,
 * closes the request and tells the receiver.
 */
#include "kit/services/QQClient.h"

#include "kit/base/Config.h"
#include "kit/base/Random.h"
#include "kit/base/Shared.h"
#include "kit/base/Text.h"
#include "kit/base/Url.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/SocialPolicy.h"
#include "kit/services/SocialURL.h"

#include <set>

namespace kit {

namespace {

// Two digits per byte, zero-padded, so 16 bytes give 32 characters.
std::string randomHex(int bytes, bool upper) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += text::format(upper ? "%02X" : "%02x", unsigned(randomUniform(256)));
    return out;
}

// 90 days, which is 7,776,000 seconds.
constexpr double kTokenLifetime = 90 * 24 * 3600.0;

// What the messaging side remembers between a send and the answer URL.
struct QQMessagingState {
    // Keeps every accepted request, answered or not, for sentRequests(); the open set below tracks
    // which still wait.
    std::vector<QQSendMessageRequest> sent;
    std::set<std::uint64_t> open;
    std::uint64_t nextSeq = 1;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

} // namespace

QQLoginClient::QQLoginClient(std::string appId, std::weak_ptr<QQLoginDelegate> delegate)
    : appId_(std::move(appId)), delegate_(std::move(delegate)) {}

QQLoginClient::~QQLoginClient() = default;

std::string QQLoginClient::loginScheme(std::string_view appId) { return "tencent" + std::string(appId); }

// True means that the question was put to the policy, not that login succeeded; the outcome
// reaches the delegate.
bool QQLoginClient::authorize(std::vector<std::string> permissions, bool /*inSafari*/) {
    permissions_ = std::move(permissions);
    SocialPolicy::shared().decide(SocialKit::QQ, "QQ登录", alive_, [this](SocialAnswer answer) {
        auto delegate = delegate_.lock();
        if (answer == SocialAnswer::Approve) {
            accessToken_ = randomHex(16, true);
            // A policy with a set open id gives the same one at each login; without it, each
            // approval makes a new random id.
            openId_ = SocialPolicy::shared().qqOpenId.value_or(randomHex(16, true));
            expiration_ = Date{RunLoop::main().now() + kTokenLifetime};
            if (delegate) delegate->tencentDidLogin();
        } else if (delegate) {
            // The argument is true for a cancel and false for other refusals.
            delegate->tencentDidNotLogin(answer == SocialAnswer::Cancel);
        }
    });
    return true;
}

bool QQLoginClient::getUserInfo() {
    // The access token marks a login, so this refuses before the first approval and after logout.
    if (accessToken_.empty()) return false;
    std::weak_ptr<int> alive = alive_;
    RunLoop::main().schedule(SocialPolicy::shared().delay(SocialKit::QQ), false, alive, [this] {
        // Read when the delay has passed, so a policy changed in the meantime decides the answer.
        const auto& policy = SocialPolicy::shared();
        QQUserInfoResponse response;
        response.retCode = policy.qqUserInfoCode;
        if (response.retCode == 0)
            response.jsonResponse = policy.qqUserInfo;
        else
            response.errorMessage = "user info unavailable";
        if (auto delegate = delegate_.lock()) delegate->getUserInfoResponse(response);
    });
    return true;
}

// The login data is gone on return, while the delegate hears of it on a later turn.
void QQLoginClient::logout() {
    accessToken_.clear();
    openId_.clear();
    expiration_.reset();
    std::weak_ptr<int> alive = alive_;
    RunLoop::main().post([this, alive] {
        // The client may be destroyed before the posted call runs, so the token is tested before
        // this is used.
        if (alive.expired()) return;
        if (auto delegate = delegate_.lock()) delegate->tencentDidLogout();
    });
}

bool QQLoginClient::handleOpenURL(const std::string& url) const {
    return social_url::hasScheme(url, loginScheme(appId_));
}

// --- messaging

static QQMessagingState& messaging() { return *kit::shared<QQMessagingState>(); }

std::string QQMessagingClient::shareScheme() {
    const auto id = text::integerValue(Config::current().text("qq_app_id"));
    // Hex padded to at least 8 digits: an app id of 100 becomes QQ00000064. Larger ids aren't cut.
    return text::format("QQ%08llX", static_cast<unsigned long long>(id));
}

int QQMessagingClient::sendReq(const QQSendMessageRequest& request) {
    if (!url::isHttp(request.message.url)) return kSendFailed;
    auto& state = messaging();
    state.sent.push_back(request);
    const std::uint64_t seq = state.nextSeq++;
    // Marked open before the policy is asked, so that even an immediate answer would find its
    // request.
    state.open.insert(seq);
    SocialPolicy::shared().decide(SocialKit::QQ, "分享到QQ", state.alive, [seq](SocialAnswer answer) {
        // Approve gives 0, cancel -4 and anything else -1; handleOpenURL picks the error
        // description from these codes.
        const char* result = answer == SocialAnswer::Approve ? "0" : answer == SocialAnswer::Cancel ? "-4" : "-1";
        Application::shared().handOffURL(shareScheme() + "://response_from_qq?source=qq&seq=" + std::to_string(seq) +
                                             "&error=" + result,
                                         "com.tencent.mqq");
    });
    return kSendSuccess;
}

bool QQMessagingClient::handleOpenURL(const std::string& url, const std::shared_ptr<QQApiDelegate>& receiver) {
    if (!social_url::hasScheme(url, shareScheme())) return false;
    auto seqText = social_url::queryValue(url, "seq");
    auto result = social_url::queryValue(url, "error");
    if (!seqText || !result) return false;
    auto& state = messaging();
    const auto seq = std::uint64_t(text::integerValue(*seqText));
    // Erasing is both the test and the closing: the first answer with seq=3 removes 3, and a
    // repeat of the same URL returns false without a second callback. The scheme and both query
    // values are checked earlier, so a malformed URL leaves the request open.
    if (!state.open.erase(seq)) return false; // not a request of ours, or answered already
    QQApiResponse response;
    response.type = QQApiResponse::Type::QQSendMessage;
    response.result = *result;
    if (*result != "0") response.errorDescription = *result == "-4" ? "the user cancelled" : "the share failed";
    // Without a receiver the answer is still used up and the URL counts as handled.
    if (receiver) receiver->onResp(response);
    return true;
}

std::vector<QQSendMessageRequest> QQMessagingClient::sentRequests() { return messaging().sent; }

} // namespace kit
