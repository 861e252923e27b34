/*
 * Decides how each simulated social request ends. decide() either schedules the kit's preset
 * answer on the main loop or, under Ask, parks the request in waiting_ until answerPending() takes
 * it out, directly or through answerOldest(). Either way the continuation runs from the loop, and
 * only if its owner can still be locked.
 */
#include "kit/services/SocialPolicy.h"

#include "kit/base/Config.h"
#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/runtime/RunLoop.h"

#include <algorithm>

namespace kit {

namespace {
// A new kit must be added here: the constructor fills both maps from this list, and answer() and
// delay() use at(), which throws for a missing key.
constexpr SocialKit kAllKits[] = {SocialKit::QQ, SocialKit::WeChat, SocialKit::Sina, SocialKit::Renren};
}

std::optional<SocialKit> socialKitNamed(std::string_view name) {
    if (name == "qq" || name == "QQ") return SocialKit::QQ;
    if (name == "wechat" || name == "weixin") return SocialKit::WeChat;
    if (name == "sina" || name == "weibo") return SocialKit::Sina;
    if (name == "renren") return SocialKit::Renren;
    return std::nullopt;
}

const char* socialKitName(SocialKit kit) {
    switch (kit) {
    case SocialKit::QQ: return "qq";
    case SocialKit::WeChat: return "wechat";
    case SocialKit::Sina: return "sina";
    case SocialKit::Renren: return "renren";
    }
    return "";
}

std::optional<SocialAnswer> socialAnswerNamed(std::string_view name) {
    if (name == "approve") return SocialAnswer::Approve;
    if (name == "cancel") return SocialAnswer::Cancel;
    if (name == "fail") return SocialAnswer::Fail;
    if (name == "ask") return SocialAnswer::Ask;
    return std::nullopt;
}

SocialPolicy::SocialPolicy() {
    const Config& config = Config::current();
    for (SocialKit kit : kAllKits) {
        // The key is built from the kit's name, such as social.qq; a word that names no answer
        // means Approve.
        auto chosen = socialAnswerNamed(config.text(std::string("social.") + socialKitName(kit)));
        answers_[kit] = chosen.value_or(SocialAnswer::Approve);
        delays_[kit] = kDefaultDelay;
    }
    qqUserInfo["nickname"] = "QQ用户";
    qqUserInfo["figureurl_1"] = config.host("site") + "/pic/qq_avatar.png";
}

SocialPolicy& SocialPolicy::shared() { return *kit::shared<SocialPolicy>(); }

SocialAnswer SocialPolicy::answer(SocialKit kit) const { return answers_.at(kit); }
void SocialPolicy::setAnswer(SocialKit kit, SocialAnswer answer) { answers_[kit] = answer; }
double SocialPolicy::delay(SocialKit kit) const { return delays_.at(kit); }
void SocialPolicy::setDelay(SocialKit kit, double seconds) { delays_[kit] = std::max(0.0, seconds); }

bool SocialPolicy::applyScriptCommand(std::string_view kitName, std::string_view verb) {
    auto kit = socialKitNamed(kitName);
    auto answer = socialAnswerNamed(verb);
    if (!kit || !answer) return false;
    setAnswer(*kit, *answer);
    // Only one request is answered: with two waiting, approve settles the older and the other
    // stays until it is answered itself.
    if (*answer != SocialAnswer::Ask) answerOldest(*kit, *answer);
    return true;
}

void SocialPolicy::decide(SocialKit kit, std::string title, std::weak_ptr<const void> owner,
                          std::function<void(SocialAnswer)> then) {
    // Read now, so a later setAnswer() does not change a request already scheduled.
    const SocialAnswer chosen = answer(kit);
    if (chosen == SocialAnswer::Ask) {
        Waiting w{{nextId_++, kit, std::move(title)}, std::move(owner), std::move(then)};
        waiting_.push_back(w);
        // The request is stored before it is shown, so a presenter may answer it at once by its
        // id.
        if (presenter_) presenter_(w.info);
        return;
    }
    // owner is copied into the callback because the same call also passes it to schedule().
    // Locking it keeps the owner alive while the continuation runs.
    RunLoop::main().schedule(delay(kit), false, owner, [owner, chosen, then = std::move(then)] {
        if (auto keep = owner.lock()) then(chosen);
    });
}

std::vector<SocialPolicy::Pending> SocialPolicy::pending() const {
    std::vector<Pending> out;
    for (const auto& w : waiting_)
        if (!w.owner.expired()) out.push_back(w.info);
    return out;
}

bool SocialPolicy::answerPending(std::uint64_t id, SocialAnswer answer) {
    // Ask is no verdict, so the request stays in waiting_.
    if (answer == SocialAnswer::Ask) return false;
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.info.id == id; });
    if (it == waiting_.end()) return false;
    Waiting w = std::move(*it);
    waiting_.erase(it);
    auto keep = w.owner.lock();
    // The entry is already removed, so a request whose owner has gone is dropped here.
    if (!keep) return false;
    // The answer reaches the caller on a later turn, as a real kit's would.
    RunLoop::main().post([owner = w.owner, then = std::move(w.then), answer] {
        if (auto alive = owner.lock()) then(answer);
    });
    return true;
}

bool SocialPolicy::answerOldest(SocialKit kit, SocialAnswer answer) {
    std::erase_if(waiting_, [](const Waiting& w) { return w.owner.expired(); });
    for (const auto& w : waiting_)
        if (w.info.kit == kit) return answerPending(w.info.id, answer);
    return false;
}

} // namespace kit
