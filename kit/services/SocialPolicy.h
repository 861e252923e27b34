#pragma once
// How the social stand-ins answer: approve, cancel or fail after a short delay on the kit
// clock, or wait for the person ("ask": the desktop host shows an authorization sheet; tests
// and the script answer the waiting request). The settings' "social" object ("qq", "wechat",
// "sina", "renren": "approve" | "cancel" | "fail" | "ask") picks the start; tests and the
// automation script (`social KIT approve|cancel|fail`) change it.

#include "kit/base/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

enum class SocialKit { QQ, WeChat, Sina, Renren };
enum class SocialAnswer { Approve, Cancel, Fail, Ask };

[[nodiscard]] std::optional<SocialKit> socialKitNamed(std::string_view name); // "qq", "wechat"/"weixin", "sina"/"weibo", "renren"
[[nodiscard]] const char* socialKitName(SocialKit kit);
[[nodiscard]] std::optional<SocialAnswer> socialAnswerNamed(std::string_view name);

class SocialPolicy {
public:
    // Kit-clock seconds between a request and its scripted answer.
    static constexpr double kDefaultDelay = 0.5;

    SocialPolicy();
    // The process-wide policy (a kit::shared instance).
    static SocialPolicy& shared();

    [[nodiscard]] SocialAnswer answer(SocialKit kit) const;
    void setAnswer(SocialKit kit, SocialAnswer answer);
    [[nodiscard]] double delay(SocialKit kit) const;
    void setDelay(SocialKit kit, double seconds);

    // The script's `social KIT VERB`: sets the kit's answer and answers its oldest waiting
    // request. False for an unknown kit or verb.
    bool applyScriptCommand(std::string_view kit, std::string_view verb);

    // Runs `then` with the kit's answer: after the delay, or when the person (sheet, test,
    // script) answers. Nothing runs once `owner` is gone.
    void decide(SocialKit kit, std::string title, std::weak_ptr<const void> owner,
                std::function<void(SocialAnswer)> then);

    // Requests waiting for the person, oldest first.
    struct Pending {
        std::uint64_t id;
        SocialKit kit;
        std::string title;
    };
    [[nodiscard]] std::vector<Pending> pending() const;
    bool answerPending(std::uint64_t id, SocialAnswer answer);
    bool answerOldest(SocialKit kit, SocialAnswer answer);
    // Shows a waiting request to the person (the desktop host installs the sheet).
    void setPresenter(std::function<void(const Pending&)> presenter) { presenter_ = std::move(presenter); }

    // What the services answer with, for tests and demos.
    bool weChatInstalled = true;
    int qqUserInfoCode = 0;
    Dictionary qqUserInfo;    // "nickname", "figureurl_1"
    std::optional<std::string> qqOpenId; // a QQ login's open id; a fresh random one when unset
    std::string renrenUserName = "人人用户";

private:
    struct Waiting {
        Pending info;
        std::weak_ptr<const void> owner;
        std::function<void(SocialAnswer)> then;
    };
    std::map<SocialKit, SocialAnswer> answers_;
    std::map<SocialKit, double> delays_;
    std::vector<Waiting> waiting_;
    std::uint64_t nextId_ = 1;
    std::function<void(const Pending&)> presenter_;
};

} // namespace kit
