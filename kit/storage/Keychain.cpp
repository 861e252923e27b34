#include "kit/storage/Keychain.h"

#include "kit/base/FileIO.h"
#include "kit/base/Log.h"
#include "kit/base/PropertyList.h"
#include "kit/base/Shared.h"
#include "kit/storage/Home.h"
#include "kit/storage/UserDefaults.h"

#include <filesystem>
#include <sys/stat.h>
#include <utility>

namespace kit {

namespace fs = std::filesystem;

Keychain::Keychain() : Keychain(Home::keychain()) {}

Keychain::Keychain(std::string folder) : folder_(std::move(folder)), file_(folder_ + "/items.plist") {
    load();
}

Keychain& Keychain::shared() {
    return *kit::shared<Keychain>();
}

void Keychain::load() {
    items_.clear();
    writable_ = true;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file_, ec))) return;
    auto bytes = readFile(file_);
    std::optional<Value> parsed;
    if (bytes) parsed = plist::parse(*bytes);
    if (!parsed || !parsed->isDictionary()) {
        auto aside = setAsideUnreadableFile(file_);
        if (aside.empty()) {
            writable_ = false;
            logError("keychain",
                     "credential file is unreadable and can't be moved aside; changes stay in memory");
        } else {
            logError("keychain", "credential file is unreadable; set aside as " + aside);
        }
        return;
    }
    for (auto& [key, value] : *parsed->dictionary())
        if (value.isString()) items_.emplace(key, *value.string());
    // Tighten a file someone loosened: the store is for the user only.
    ::chmod(folder_.c_str(), 0700);
    ::chmod(file_.c_str(), 0600);
}

bool Keychain::save() {
    if (!writable_) return false;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (::chmod(folder_.c_str(), 0700) != 0) {
        logError("keychain", "can't make the credential folder private");
        return false;
    }
    Dictionary dict;
    for (auto& [key, value] : items_)
        dict.emplace(key, Value(value));
    std::string error;
    if (!writeFileAtomically(file_, plist::writeXml(Value(std::move(dict))), &error, 0600)) {
        logError("keychain", "could not save credentials: " + error);
        return false;
    }
    return true;
}

std::optional<std::string> Keychain::get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

bool Keychain::set(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    auto it = items_.find(key);
    if (it != items_.end())
        it->second = std::string(value);
    else
        items_.emplace(std::string(key), std::string(value));
    return save();
}

bool Keychain::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = items_.find(key);
    if (it == items_.end()) return writable_;
    items_.erase(it);
    return save();
}

bool Keychain::removeAll() {
    std::lock_guard lock(mutex_);
    items_.clear();
    return save();
}

} // namespace kit
