/*
 * Keeps a login as a token and an expiry in the keychain and plays the service's answers without
 * contacting it. Logins and feed posts get their verdict from SocialPolicy; both request kinds
 * share one private path that checks the stored session, then builds a made-up response. Callbacks
 * that capture this are tied to alive_, so they stop with the client, and delegates are held
 * weakly, so an answer may find nobody to tell.
 */
#include "kit/services/RenrenClient.h"

#include "kit/base/Config.h"
#include "kit/base/Random.h"
#include "kit/base/Shared.h"
#include "kit/base/Text.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/SocialPolicy.h"
#include "kit/storage/Keychain.h"

namespace kit {

namespace {
constexpr const char* kDomain = "RenrenSDKErrorDomain";
}

RenrenClient& RenrenClient::shared() { return *kit::shared<RenrenClient>(); }

void RenrenClient::configure(std::string appId, std::string apiKey) {
    appId_ = std::move(appId);
    apiKey_ = std::move(apiKey);
}

std::optional<std::string> RenrenClient::accessToken() const {
    auto token = Keychain::shared().get(kTokenKey);
    if (!token || token->empty()) return std::nullopt;
    return token;
}

bool RenrenClient::isSessionValid() const {
    if (!accessToken()) return false;
    auto expiry = Keychain::shared().get(kExpiryKey);
    // Uses the same main-loop clock as authorize(): a login at 100 stores 2592100, and the session
    // ends once now() reaches that value. A missing expiry also means no session.
    return expiry && text::doubleValue(*expiry) > RunLoop::main().now();
}

void RenrenClient::authorize(std::optional<std::vector<std::string>> permissions,
                             std::weak_ptr<RenrenDelegate> delegate) {
    // Recorded when the request is made, whatever the answer turns out to be; no list becomes an
    // empty one.
    permissions_ = permissions.value_or(std::vector<std::string>{});
    SocialPolicy::shared().decide(SocialKit::Renren, "人人网授权", alive_, [this, delegate](SocialAnswer answer) {
        auto d = delegate.lock();
        if (answer == SocialAnswer::Approve) {
            std::string token = appId_ + "|";
            // Each draw adds two hex digits, the zero padding turning 10 into 0a.
            for (int i = 0; i < 16; ++i) token += text::format("%02x", unsigned(randomUniform(256)));
            // Both keys are written before the delegate hears, so it can already use the session
            // inside renrenDidLogin().
            Keychain::shared().set(kTokenKey, token);
            Keychain::shared().set(kExpiryKey, text::shortestDouble(RunLoop::main().now() + kTokenLifetime));
            if (d) d->renrenDidLogin(*this);
        } else if (answer == SocialAnswer::Cancel) {
            if (d) d->renrenDialogDidCancel(*this);
        } else if (d) {
            d->renrenLoginFailed(*this, {kDomain, 1, "authorization failed", {}});
        }
    });
}

void RenrenClient::logout(std::weak_ptr<RenrenDelegate> delegate) {
    // The session ends here at once; only the news of it waits for a later turn.
    Keychain::shared().remove(kTokenKey);
    Keychain::shared().remove(kExpiryKey);
    std::weak_ptr<int> alive = alive_;
    RunLoop::main().post([this, alive, delegate] {
        if (alive.expired()) return;
        if (auto d = delegate.lock()) d->renrenDidLogout(*this);
    });
}

void RenrenClient::requestUserInfo(std::weak_ptr<RenrenDelegate> delegate) {
    request(RenrenRequestKind::UserInfo, {}, std::move(delegate));
}

void RenrenClient::publishFeed(Dictionary params, std::weak_ptr<RenrenDelegate> delegate) {
    request(RenrenRequestKind::PublishFeed, std::move(params), std::move(delegate));
}

void RenrenClient::request(RenrenRequestKind kind, Dictionary params, std::weak_ptr<RenrenDelegate> delegate) {
    std::weak_ptr<int> alive = alive_;
    if (!isSessionValid()) {
        RunLoop::main().post([this, alive, delegate] {
            if (alive.expired()) return;
            if (auto d = delegate.lock()) d->renrenRequestFailed(*this, {kDomain, 2000, "session invalid", {}});
        });
        return;
    }
    const char* title = kind == RenrenRequestKind::PublishFeed ? "分享到人人网" : "人人网";
    auto decide = [this, kind, params, delegate](SocialAnswer answer) {
        auto d = delegate.lock();
        // Cancel has its own callback only for a feed post; a cancelled user-info request falls
        // through to the failure below with code 1.
        if (answer == SocialAnswer::Cancel && kind == RenrenRequestKind::PublishFeed) {
            if (d) d->renrenDialogDidCancel(*this);
            return;
        }
        if (answer != SocialAnswer::Approve) {
            if (d) d->renrenRequestFailed(*this, {kDomain, 1, "request failed", {}});
            return;
        }
        RenrenResponse response{{}, kind, params};
        if (kind == RenrenRequestKind::UserInfo) {
            Dictionary user;
            user["uid"] = 200000000 + int(randomUniform(1000000));
            user["name"] = SocialPolicy::shared().renrenUserName;
            user["headurl"] = Config::current().host("site") + "/pic/renren_avatar.png";
            response.rootObject = Array{Value(std::move(user))};
        } else {
            // The post is recorded even when the delegate is gone. The first one gets post_id 1,
            // the next 2.
            feeds_.push_back(params);
            Dictionary posted;
            posted["post_id"] = nextPost_++;
            response.rootObject = std::move(posted);
        }
        if (d) d->renrenRequestDidReturn(*this, response);
    };
    // Only a feed post asks the person; reading the user's info just happens.
    if (kind == RenrenRequestKind::UserInfo && SocialPolicy::shared().answer(SocialKit::Renren) == SocialAnswer::Ask) {
        // This path uses the fixed 0.5 seconds, not the kit's own delay. A preset Cancel or Fail
        // still reaches user info through the call below.
        RunLoop::main().schedule(SocialPolicy::kDefaultDelay, false, alive_, [decide] { decide(SocialAnswer::Approve); });
        return;
    }
    SocialPolicy::shared().decide(SocialKit::Renren, title, alive_, decide);
}

} // namespace kit
