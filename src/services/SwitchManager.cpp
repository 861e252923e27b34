/*
 * Fetches the remote switches and keeps them in StorageTools, from which the getters read, so they
 * hold no copy of their own. make ties the manager to its client as delegate, checkSwitch sends
 * the request, and protocolFinish stores each usable value by itself. Flags are stored as "YES" or
 * "NO", the duration as text.
 */
#include "src/services/SwitchManager.h"

#include "src/protocol/StorageTools.h"

namespace qelu {

namespace {

// A text or a number, as "YES" when its integer value is not 0, else "NO".
bool saveFlag(const kit::Value& data, const char* key) {
    const kit::Value* v = data.find(key);
    if (!v || !(v->isString() || v->isNumber())) return false;
    StorageTools::saveValueWithKey(key, kit::Value(v->integerValue() != 0 ? "YES" : "NO"));
    return true;
}

} // namespace

std::shared_ptr<SwitchManager> SwitchManager::make() {
    std::shared_ptr<SwitchManager> manager(new SwitchManager());
    manager->protocolTools_ = ProtocolTools::sharedProtocolTools();
    manager->protocolTools_->setDelegate(manager);
    return manager;
}

SwitchManager::~SwitchManager() {
    if (protocolTools_) protocolTools_->cancelAllProtocolRequest();
}

void SwitchManager::checkSwitch() {
    protocolTools_->getSwitchs();
}

void SwitchManager::protocolFinish(const kit::Dictionary& result) {
    const kit::Value* reply = kit::find(result, "result");
    const kit::Value* data = reply ? reply->find("data") : nullptr;
    if (!data || !data->isDictionary()) return;
    // The delegate is told before the two stream switches below are stored, so it can count only
    // on the recommend switch being new.
    if (saveFlag(*data, kRecommendKey))
        if (auto d = delegate_.lock()) d->switchProtocolFinish();
    saveFlag(*data, kM3u8Key);
    const kit::Value* duration = data->find(kM3u8DurationKey);
    if (duration && (duration->isString() || duration->isNumber()))
        StorageTools::saveValueWithKey(kM3u8DurationKey,
                                       kit::Value(duration->stringWithObject().value_or("")));
}

bool SwitchManager::isRecommendAppShow() const {
    auto stored = StorageTools::stringForKey(kRecommendKey);
    return stored && *stored != "NO";
}

bool SwitchManager::checkSwitchM3u8() {
    // An empty optional differs from any text, so an unset switch is on here, while
    // isRecommendAppShow takes unset as off.
    return StorageTools::stringForKey(kM3u8Key) != "NO";
}

std::string SwitchManager::getSwitchDuration() {
    return StorageTools::stringForKey(kM3u8DurationKey).value_or(kDefaultDuration);
}

} // namespace qelu
