#include "src/protocol/StorageTools.h"

#include "kit/base/Log.h"
#include "kit/base/PropertyList.h"
#include "kit/base/Shared.h"
#include "kit/net/CookieStore.h"
#include "kit/net/ImageCache.h"
#include "kit/storage/Keychain.h"
#include "kit/storage/UserDefaults.h"

#include <array>
#include <string>

namespace qelu {

namespace {

constexpr std::array<std::string_view, 3> kCredentialKeys = {"user_hex", "sina_access_token",
                                                             "qzone_access_token"};

// Only keys and outcomes are logged here, never a value. Only what the keychain took leaves
// the defaults: anything else stays the only copy, where it was.
void moveOutOfDefaults(std::string_view key) {
    auto& defaults = kit::UserDefaults::standard();
    auto old = defaults.object(key);
    if (!old) return;
    auto text = old->stringWithObject();
    if (!text) {
        kit::logInfo("settings", "credential \"" + std::string(key) + "\" has no text form; left in the defaults");
        return;
    }
    if (!kit::Keychain::shared().set(key, *text)) {
        kit::logError("settings", "could not move credential \"" + std::string(key) + "\" to the keychain");
        return;
    }
    if (!defaults.remove(key))
        kit::logError("settings",
                      "could not remove credential \"" + std::string(key) + "\" from the defaults file");
}

// Answers too large to cache, kept for this run (a kit::shared instance: every test starts
// without any).
struct RunOnlyAnswers {
    kit::Dictionary values;
};

kit::Dictionary& runOnlyAnswers() {
    return kit::shared<RunOnlyAnswers>()->values;
}

void forgetRunOnlyAnswer(std::string_view key) {
    auto& answers = runOnlyAnswers();
    if (auto it = answers.find(key); it != answers.end()) answers.erase(it);
}

} // namespace

bool StorageTools::isCredentialKey(std::string_view key) {
    for (auto k : kCredentialKeys)
        if (k == key) return true;
    return false;
}

void StorageTools::migrateCredentials() {
    for (auto k : kCredentialKeys)
        moveOutOfDefaults(k);
}

void StorageTools::saveValueWithKey(std::string_view key, std::optional<kit::Value> value) {
    if (value && value->isNull()) value.reset();
    forgetRunOnlyAnswer(key);
    if (isCredentialKey(key)) {
        if (!value) return removeValueForKey(key);
        moveOutOfDefaults(key);
        auto& keychain = kit::Keychain::shared();
        auto text = value->stringWithObject();
        if (!text) {
            kit::logWarning("settings", "credential \"" + std::string(key) + "\" is not a text; not stored");
            keychain.remove(key);
            return;
        }
        if (!keychain.set(key, *text)) {
            kit::logError("settings", "could not store credential \"" + std::string(key) + "\"");
            return;
        }
        // The new value replaces an old one the keychain never took.
        if (kit::UserDefaults::standard().object(key)) kit::UserDefaults::standard().remove(key);
        return;
    }
    if (!kit::UserDefaults::standard().set(key, std::move(value)))
        kit::logError("settings", "could not save \"" + std::string(key) + "\"");
}

void StorageTools::cacheValueWithKey(std::string_view key, const kit::Value& value) {
    const std::size_t size = kit::plist::writeXml(value).size();
    if (size <= kCachedAnswerBound) return saveValueWithKey(key, value);
    kit::logWarning("settings", "an answer of " + std::to_string(size) + " bytes under \"" +
                                    std::string(key) + "\" is used for this run but not cached (bound " +
                                    std::to_string(kCachedAnswerBound) + " bytes)");
    runOnlyAnswers().insert_or_assign(std::string(key), value);
}

std::optional<kit::Value> StorageTools::valueForKey(std::string_view key) {
    if (auto it = runOnlyAnswers().find(key); it != runOnlyAnswers().end()) return it->second;
    if (isCredentialKey(key)) {
        moveOutOfDefaults(key);
        if (auto text = kit::Keychain::shared().get(key)) return kit::Value(*text);
        // A value the keychain refused stays readable where it was.
        return kit::UserDefaults::standard().object(key);
    }
    return kit::UserDefaults::standard().object(key);
}

std::optional<std::string> StorageTools::stringForKey(std::string_view key) {
    auto v = valueForKey(key);
    if (!v || !(v->isString() || v->isNumber())) return std::nullopt;
    return v->stringWithObject();
}

void StorageTools::removeValueForKey(std::string_view key) {
    forgetRunOnlyAnswer(key);
    if (isCredentialKey(key)) {
        kit::Keychain::shared().remove(key);
        // A copy the keychain never took goes too: a removed credential is gone everywhere.
        kit::UserDefaults::standard().remove(key);
        return;
    }
    kit::UserDefaults::standard().remove(key);
}

void StorageTools::cleanDBIDCache() {
    removeValueForKey("fav_like_video_dbid");
    removeValueForKey("delete_like_video_dbid");
    kit::UserDefaults::standard().synchronize();
}

void StorageTools::cleanCurrentUserInfo() {
    cleanDBIDCache();
    // "username", "logintype" and the social keys stay: the Sina Weibo and Renren
    // connections outlive a log-off.
    for (auto key : {"userid", "nickname", "ufaceurl", "user_hex"})
        removeValueForKey(key);
    auto images = kit::ImageCache::shared();
    images->clearDisk();
    images->cleanExpired();
    images->clearMemory();
    kit::CookieStore::shared()->clear();
    kit::UserDefaults::standard().synchronize();
}

} // namespace qelu
