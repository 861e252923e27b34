#include "kit/storage/UserDefaults.h"

#include "kit/base/FileIO.h"
#include "kit/base/Log.h"
#include "kit/base/PropertyList.h"
#include "kit/base/Shared.h"
#include "kit/storage/Home.h"

#include <filesystem>
#include <utility>

namespace kit {

namespace fs = std::filesystem;

std::string setAsideUnreadableFile(const std::string& path) {
    for (int n = 1; n < 1000; ++n) {
        std::string target = path + ".corrupt-" + std::to_string(n);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        fs::rename(path, target, ec);
        return ec ? std::string() : target;
    }
    return {};
}

UserDefaults::UserDefaults() : UserDefaults(standardPath()) {}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
    load();
}

UserDefaults& UserDefaults::standard() {
    return *shared<UserDefaults>();
}

std::string UserDefaults::standardPath() {
    return Home::preferences() + "/qelulyrio.plist";
}

void UserDefaults::load() {
    values_.clear();
    loadProblem_.clear();
    setAside_.clear();
    writable_ = true;
    saved_ = true;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path_, ec))) return;

    auto bytes = readFile(path_);
    std::optional<Value> parsed;
    if (!bytes)
        loadProblem_ = "unreadable";
    else if (!(parsed = plist::parse(*bytes)))
        loadProblem_ = "not a property list";
    else if (!parsed->isDictionary())
        loadProblem_ = "not a dictionary";
    if (loadProblem_.empty()) {
        values_ = std::move(*parsed->dictionary());
        return;
    }
    setAside_ = setAsideUnreadableFile(path_);
    if (setAside_.empty()) {
        // Can't move it: stay in memory only rather than write over what may be recoverable.
        writable_ = false;
        logError("defaults", "settings file " + path_ + " is " + loadProblem_ +
                                 " and can't be moved aside; changes stay in memory");
    } else {
        logError("defaults",
                 "settings file " + path_ + " is " + loadProblem_ + "; set aside as " + setAside_);
    }
}

void UserDefaults::reload() {
    std::lock_guard lock(mutex_);
    load();
}

bool UserDefaults::save() {
    if (!writable_) return false;
    std::error_code ec;
    fs::create_directories(fs::path(path_).parent_path(), ec);
    Data bytes = plist::writeXml(Value(values_));
    std::string error;
    saved_ = !bytes.empty() && writeFileAtomically(path_, bytes, &error);
    if (!saved_) logError("defaults", "could not save " + path_ + (error.empty() ? "" : ": " + error));
    return saved_;
}

std::optional<Value> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    if (v->isString()) return *v->string();
    if (v->isNumber()) return v->stringWithObject();
    return std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
    auto v = object(key);
    if (!v || !(v->isNumber() || v->isString())) return std::nullopt;
    return v->integerValue();
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
    auto v = object(key);
    if (!v || !(v->isNumber() || v->isString())) return std::nullopt;
    return v->doubleValue();
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
    auto v = object(key);
    if (!v || !(v->isNumber() || v->isString())) return std::nullopt;
    return v->boolValue();
}

std::optional<Dictionary> UserDefaults::dictionary(std::string_view key) const {
    auto v = object(key);
    if (!v || !v->isDictionary()) return std::nullopt;
    return *v->dictionary();
}

std::optional<Array> UserDefaults::array(std::string_view key) const {
    auto v = object(key);
    if (!v || !v->isArray()) return std::nullopt;
    return *v->array();
}

std::optional<Data> UserDefaults::data(std::string_view key) const {
    auto v = object(key);
    if (!v || !v->isData()) return std::nullopt;
    return *v->data();
}

std::optional<Date> UserDefaults::date(std::string_view key) const {
    auto v = object(key);
    if (!v || !v->isDate()) return std::nullopt;
    return *v->date();
}

Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_;
}

bool UserDefaults::set(std::string_view key, std::optional<Value> value) {
    if (!value || value->isNull()) return remove(key);
    auto stored = plist::storedForm(*value);
    if (!stored) {
        logError("defaults", "refused to store an object reference under " + std::string(key));
        return false;
    }
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // The app sets the same flags on every launch: two flushes to disk each for nothing.
    if (it != values_.end() && it->second == *stored && saved_) return writable_;
    if (it != values_.end())
        it->second = std::move(*stored);
    else
        values_.emplace(std::string(key), std::move(*stored));
    return save();
}

bool UserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return writable_;
    values_.erase(it);
    return save();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    return save();
}

std::string UserDefaults::loadProblem() const {
    std::lock_guard lock(mutex_);
    return loadProblem_;
}

std::string UserDefaults::setAsidePath() const {
    std::lock_guard lock(mutex_);
    return setAside_;
}

} // namespace kit
