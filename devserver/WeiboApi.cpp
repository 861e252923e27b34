/*
 * Imitates Weibo's login, profile, posting and following calls in memory. One WeiboApi object
 * stands behind all four routes, so a token handed out by accessToken is what the other three look
 * up through checkToken before they read their own arguments. A login also records the account's
 * name, which usersShow and upload need later. Posts and follows are kept as sets of pairs, so a
 * repeat shows up as a failed insert.
 */
#include "devserver/WeiboApi.h"

#include "devserver/Catalogue.h"
#include "devserver/Seeded.h"
#include "devserver/Server.h"

#include "kit/base/Config.h"
#include "kit/base/Text.h"

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace devserver {

namespace {

// XORed into the catalogue's seed, so the token generator does not start from the plain seed
// itself.
constexpr std::uint64_t kTokenTag = 0x5745494230544f4bull;
constexpr int kInvalidToken = 21332;
constexpr int kExpiredToken = 21327;
constexpr int kMissingParameter = 10016;
constexpr int kNoSuchUser = 20003;
constexpr int kRepeatedContent = 20019;
constexpr int kInvalidClient = 21324;
constexpr int kInvalidRequest = 21323;
constexpr int kAlreadyFollowed = 20506;

struct Token {
    std::string uid;
    double expires = 0; // seconds since 1970 (real time); 0 never
};

struct WeiboUser {
    std::string uid;
    std::string name;
};

double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Reply refusal(const Request& r, int code, const std::string& error, const std::string& description,
              int status = 400) {
    kit::Value v = kit::Dictionary{};
    v["error"] = error;
    v["error_code"] = code;
    v["request"] = r.path;
    v["error_description"] = description;
    return Reply::json(v, status);
}

// A value of the form (POST) or of the query (GET).
std::optional<std::string> argument(const Request& r, std::string_view key) {
    // The form wins when a key is in both places.
    if (auto v = r.formValue(key)) return v;
    return r.queryValue(key);
}

class WeiboApi {
public:
    explicit WeiboApi(Server& server) : server_(server), random_(server.catalogue().seed ^ kTokenTag) {}

    Reply accessToken(const Request& r) {
        const auto& config = server_.settings();
        // An empty value counts as missing, and the first gap in this order is the one named: a
        // request lacking both "client_secret" and "code" gets "miss client_secret".
        for (const char* key : {"client_id", "client_secret", "grant_type", "redirect_uri", "code"})
            if (argument(r, key).value_or("").empty())
                return refusal(r, kInvalidRequest, "invalid_request", std::string("miss ") + key);
        if (argument(r, "client_id") != config.text("sina_app_key") ||
            argument(r, "client_secret") != config.text("sina_app_secret"))
            return refusal(r, kInvalidClient, "invalid_client", "invalid client");
        if (argument(r, "grant_type") != "authorization_code" ||
            argument(r, "redirect_uri") != config.text("sina_redirect_uri"))
            return refusal(r, kInvalidRequest, "redirect_uri_mismatch", "invalid request");

        const WeiboUser user = currentUser();
        names_[user.uid] = user.name;
        std::string token = "2.00";
        // The mask keeps 32 bits of each draw, so the format gives exactly eight hex digits. Four
        // draws after "2.00" make a token of 36 characters. Nothing else draws from random_, so
        // the same seed yields the same tokens in login order.
        for (int i = 0; i < 4; ++i) token += kit::text::format("%08llx", (unsigned long long)(random_.next() & 0xffffffffu));
        const kit::Value* shape = server_.catalogue().extras.count("weibo_token")
                                      ? &server_.catalogue().extras.at("weibo_token")
                                      : nullptr;
        // Three cases per key: absent from the sample data gives the default lifetime, null gives
        // nothing and leaves the field out of the reply, and a number is used as it stands.
        auto lifetime = [&](const char* key) -> std::optional<std::int64_t> {
            const kit::Value* v = shape ? shape->find(key) : nullptr;
            if (!v) return kWeiboTokenLifetime;
            if (v->isNull()) return std::nullopt;
            return v->integerValue();
        };
        const auto remindIn = lifetime("remind_in");
        const auto expiresIn = lifetime("expires_in");
        // "remind_in" decides the real expiry and "expires_in" counts only when it is null. With
        // null and 60 the token ends 60 seconds from now; with both null, or a chosen value of
        // zero or less, it never ends.
        const auto seconds = remindIn ? remindIn : expiresIn;
        tokens_[token] = {user.uid, seconds && *seconds > 0 ? now() + double(*seconds) : 0};

        kit::Value v = kit::Dictionary{};
        v["access_token"] = token;
        if (remindIn) v["remind_in"] = std::to_string(*remindIn);
        if (expiresIn) v["expires_in"] = *expiresIn;
        v["uid"] = user.uid;
        return Reply::json(v);
    }

    Reply usersShow(const Request& r) {
        if (auto refused = checkToken(r)) return *refused;
        const std::string uid = argument(r, "uid").value_or("");
        if (uid.empty()) return refusal(r, kMissingParameter, "miss required parameter (uid)", "miss uid");
        // Only accounts that have logged in have a name here, so a user who was merely followed is
        // answered as unknown.
        auto name = names_.find(uid);
        if (name == names_.end()) return refusal(r, kNoSuchUser, "User does not exists!", "no such user");
        return Reply::json(userJson(uid, name->second));
    }

    Reply upload(const Request& r) {
        auto refused = checkToken(r);
        if (refused) return *refused;
        // checkToken has just found this token, so the lookup cannot create an empty entry.
        const std::string uid = tokens_[argument(r, "access_token").value_or("")].uid;
        const std::string text = argument(r, "status").value_or("");
        const std::string url = argument(r, "url").value_or("");
        if (text.empty()) return refusal(r, kMissingParameter, "miss required parameter (status)", "miss status");
        // The insert is both the test and the record. The URL is not part of the key, so the same
        // text with another picture is still a repeat, while another user may post it.
        if (!posted_.insert({uid, text}).second)
            return refusal(r, kRepeatedContent, "repeat content!", "the same status twice");
        kit::Value& statuses = server_.catalogue().extras["weibo_statuses"];
        // Sample data of another type is replaced by an empty list, so the array access below has
        // something to append to.
        if (!statuses.isArray()) statuses = kit::Array{};
        kit::Value record = kit::Dictionary{};
        record["uid"] = uid;
        record["text"] = text;
        record["url"] = url;
        statuses.array()->push_back(record);

        kit::Value v = kit::Dictionary{};
        // The id is a base plus the list's length after the append: the first status of an empty
        // list ends in 001, the next in 002. Statuses already in the sample data shift the
        // numbers.
        const std::int64_t id = 3600000000000000 + std::int64_t(statuses.array()->size());
        v["id"] = id;
        v["idstr"] = std::to_string(id);
        v["text"] = text;
        v["original_pic"] = url;
        v["created_at"] = "Thu Jan 01 08:00:00 +0800 2026";
        v["user"] = userJson(uid, names_[uid]);
        return Reply::json(v);
    }

    Reply follow(const Request& r) {
        if (auto refused = checkToken(r)) return *refused;
        // A uid takes precedence; the screen name then only supplies the name shown in the reply.
        std::string uid = argument(r, "uid").value_or("");
        const std::string screenName = argument(r, "screen_name").value_or("");
        if (uid.empty() && screenName.empty())
            return refusal(r, kMissingParameter, "miss required parameter (uid)", "miss uid or screen_name");
        // A name alone gets a made-up uid of "2" and up to nine digits. The hash is stable while
        // the process runs, so following the same name again meets the same pair and is refused.
        if (uid.empty()) uid = "2" + std::to_string(std::hash<std::string>{}(screenName) % 1000000000ull);
        const std::string follower = tokens_[argument(r, "access_token").value_or("")].uid;
        if (!follows_.insert({follower, uid}).second)
            return refusal(r, kAlreadyFollowed, "already followed", "already followed");
        return Reply::json(userJson(uid, screenName.empty() ? "用户" + uid : screenName));
    }

private:
    // Read afresh at each login, so a change to the sample account applies from the next one. A
    // field that is absent or not a string keeps its default.
    WeiboUser currentUser() const {
        WeiboUser user{kWeiboDefaultUid, kWeiboDefaultName};
        if (const kit::Value* v = server_.catalogue().extra("weibo_user", "uid"); v && v->isString())
            user.uid = *v->string();
        if (const kit::Value* v = server_.catalogue().extra("weibo_user", "name"); v && v->isString())
            user.name = *v->string();
        return user;
    }

    // Returns the refusal to send, or nothing when the token may be used.
    std::optional<Reply> checkToken(const Request& r) {
        const auto token = argument(r, "access_token");
        auto found = token ? tokens_.find(*token) : tokens_.end();
        if (found == tokens_.end())
            return refusal(r, kInvalidToken, "invalid_access_token", "invalid access token", 403);
        // An expired token stays in tokens_, so it keeps being told apart from an unknown one.
        if (found->second.expires > 0 && now() > found->second.expires)
            return refusal(r, kExpiredToken, "expired_token", "expired token", 403);
        return std::nullopt;
    }

    kit::Value userJson(const std::string& uid, const std::string& name) const {
        kit::Value v = kit::Dictionary{};
        v["id"] = kit::text::integerValue(uid);
        v["idstr"] = uid;
        v["screen_name"] = name;
        v["name"] = name;
        // The picture path depends on the uid alone, so a user has the same picture in every
        // reply.
        const std::string picture = server_.baseUrl() + Catalogue::picturePath("weibo" + uid);
        v["profile_image_url"] = picture;
        v["avatar_large"] = picture;
        return v;
    }

    Server& server_;
    Seeded random_;
    std::map<std::string, Token> tokens_;
    std::set<std::pair<std::string, std::string>> follows_; // (follower uid, followed uid)
    std::map<std::string, std::string> names_; // uid -> name, of every account that logged in
    std::set<std::pair<std::string, std::string>> posted_;
};

} // namespace

void installWeiboApi(Server& server) {
    // Each handler holds a share of the object, so it lives as long as any route does and all four
    // see the same tokens. It keeps a reference to the server, which must outlive it.
    auto api = std::make_shared<WeiboApi>(server);
    server.route("POST", "/2/oauth2/access_token", [api](const Request& r) { return api->accessToken(r); });
    server.route("GET", "/2/users/show.json", [api](const Request& r) { return api->usersShow(r); });
    server.route("POST", "/2/statuses/upload_url_text.json", [api](const Request& r) { return api->upload(r); });
    server.route("POST", "/2/friendships/create.json", [api](const Request& r) { return api->follow(r); });
}

} // namespace devserver
