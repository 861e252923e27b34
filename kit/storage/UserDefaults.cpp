/*
 * Keeps a dictionary of settings in memory and mirrors it to one property-list file. Loading fills
 * the dictionary from that file, or leaves it empty and records why; set() and remove() change the
 * dictionary and then have save() rewrite the whole file. The typed readers fetch through object()
 * and turn away values of an unsuitable type. One mutex guards the dictionary and the load and
 * save state. It isn't recursive, and load() and save() don't take it themselves: the public
 * methods lock before calling them.
 */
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

// Expects the mutex to be held, except in the constructor, where no other thread can see the
// object yet. State is reset first, so a missing file gives an empty, writable store with no
// problem recorded.
void UserDefaults::load() {
    values_.clear();
    loadProblem_.clear();
    setAside_.clear();
    writable_ = true;
    saved_ = true;

    auto file = readStoreFile(path_);
    std::optional<Value> parsed;
    switch (file.state) {
    case StoreFile::State::Missing:
        return;
    case StoreFile::State::SetAside:
        // Not a file of ours: moved aside unread (and logged); the store starts empty.
        loadProblem_ = file.problem;
        setAside_ = file.setAsidePath;
        // An empty path means the file is still in its old place, so saving is turned off to keep
        // from writing over it.
        writable_ = !setAside_.empty();
        return;
    case StoreFile::State::Unreadable:
        loadProblem_ = "unreadable";
        break;
    case StoreFile::State::Usable:
        if (!(parsed = plist::parse(file.bytes)))
            loadProblem_ = "not a property list";
        else if (!parsed->isDictionary())
            loadProblem_ = "not a dictionary";
        break;
    }
    // No problem recorded here means parsed holds a dictionary: the other outcomes of parsing set
    // a text, as does Unreadable, and the remaining states have returned. That is what makes the
    // dereference below valid.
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

// Call with the mutex held. PastBound returns before saved_ is touched, so the flag still
// describes the file as it was, provided the caller undoes its change as set() does.
UserDefaults::Saved UserDefaults::save() {
    if (!writable_) return Saved::Failed;
    std::error_code ec;
    // An error here is not checked on its own: if the folder can't be made, the write below fails
    // and reports it.
    fs::create_directories(fs::path(path_).parent_path(), ec);
    Data bytes = plist::writeXml(Value(values_));
    if (bytes.size() > kStoreSizeBound) return Saved::PastBound;
    std::string error;
    saved_ = !bytes.empty() && writeStoreFile(path_, bytes, &error);
    if (!saved_) logError("defaults", "could not save " + path_ + (error.empty() ? "" : ": " + error));
    return saved_ ? Saved::Yes : Saved::Failed;
}

// Returns by value, so no reference into the dictionary outlives the lock. The typed readers rely
// on this and take no lock of their own.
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

// Only numbers and text are converted; a date, data, array or dictionary reads as std::nullopt,
// the same as an absent key.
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
    // Must come before the lock below, since remove() takes the same mutex and would deadlock.
    if (!value || value->isNull()) return remove(key);
    // Converted before the comparison below, because the dictionary holds stored forms: a raw
    // value with nested null markers would never match what is already there.
    auto stored = plist::storedForm(*value);
    if (!stored) {
        logError("defaults", "refused to store an object reference under " + std::string(key));
        return false;
    }
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // The app sets the same flags on every launch: two flushes to disk each for nothing.
    if (it != values_.end() && it->second == *stored && saved_) return writable_;
    // Stays empty when the key is new, which tells the rollback below to erase the entry instead
    // of restoring an old value.
    std::optional<Value> previous;
    if (it != values_.end())
        previous = std::exchange(it->second, std::move(*stored));
    else
        it = values_.emplace(std::string(key), std::move(*stored)).first;
    const Saved outcome = save();
    // After Failed the new value stays in memory. If the write itself failed, saved_ is now false,
    // so setting the same value again gets past the shortcut above and retries the write.
    if (outcome != Saved::PastBound) return outcome == Saved::Yes;
    // A file past the bound would be set aside at the next launch with every setting in it:
    // the value that would take it there is not kept, and the file stays as it was.
    if (previous)
        it->second = std::move(*previous);
    else
        values_.erase(it);
    logError("defaults",
             "the value under " + std::string(key) + " is not kept: the settings file would pass its bound");
    return false;
}

bool UserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // An absent key needs no write; the result only tells whether this store can save at all.
    if (it == values_.end()) return writable_;
    values_.erase(it);
    return save() == Saved::Yes;
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    return save() == Saved::Yes;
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
