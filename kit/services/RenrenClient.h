#pragma once
// The Renren stand-in: one shared session configured with the app id and API key; authorize
// (with permissions or none), log out, the logged-in user's info and a link feed entry. Every
// answer reaches the delegate given to the call, on a later turn of the main loop, as the
// social policy or the person decides. The session token is kept in the keychain.

#include "kit/base/Value.h"
#include "kit/services/ServiceError.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class RenrenClient;

enum class RenrenRequestKind { UserInfo, PublishFeed };

struct RenrenResponse {
    Value rootObject;        // user info: a list of users ({"uid", "name", "headurl"}); feed: {"post_id"}
    RenrenRequestKind kind;  // which request this answers
    Dictionary params;       // the parameters that were sent
};

class RenrenDelegate {
public:
    virtual ~RenrenDelegate() = default;
    virtual void renrenDidLogin(RenrenClient&) {}
    virtual void renrenDidLogout(RenrenClient&) {}
    virtual void renrenLoginFailed(RenrenClient&, const ServiceError&) {}
    virtual void renrenDialogDidCancel(RenrenClient&) {}
    virtual void renrenRequestDidReturn(RenrenClient&, const RenrenResponse&) {}
    virtual void renrenRequestFailed(RenrenClient&, const ServiceError&) {}
};

class RenrenClient {
public:
    static constexpr const char* kTokenKey = "renren_access_token";
    static constexpr const char* kExpiryKey = "renren_expiration_date";
    static constexpr double kTokenLifetime = 30 * 24 * 3600.0;

    // The shared session (a kit::shared instance).
    static RenrenClient& shared();

    void configure(std::string appId, std::string apiKey);
    [[nodiscard]] const std::string& appId() const { return appId_; }
    [[nodiscard]] const std::string& apiKey() const { return apiKey_; }

    // A token is kept and not expired.
    [[nodiscard]] bool isSessionValid() const;
    [[nodiscard]] std::optional<std::string> accessToken() const;

    void authorize(std::optional<std::vector<std::string>> permissions, std::weak_ptr<RenrenDelegate> delegate);
    void logout(std::weak_ptr<RenrenDelegate> delegate = {});
    void requestUserInfo(std::weak_ptr<RenrenDelegate> delegate);
    // "url", "name", "action_name", "action_link", "description", "caption", "image", "message".
    void publishFeed(Dictionary params, std::weak_ptr<RenrenDelegate> delegate);

    [[nodiscard]] const std::vector<std::string>& lastPermissions() const { return permissions_; }
    [[nodiscard]] const std::vector<Dictionary>& publishedFeeds() const { return feeds_; }

private:
    void request(RenrenRequestKind kind, Dictionary params, std::weak_ptr<RenrenDelegate> delegate);

    std::string appId_, apiKey_;
    std::vector<std::string> permissions_;
    std::vector<Dictionary> feeds_;
    int nextPost_ = 1;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace kit
