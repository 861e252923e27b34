/*
 * Holds credentials in a map in memory and rewrites the whole property list after a change. The
 * constructor loads the file once; from then on reads are answered from the map, and the public
 * operations take the mutex before touching it. If a bad file blocks the path and can't be moved
 * away, the store turns memory-only: changes still apply, but saving reports false. load and save
 * take no lock themselves, so a new caller of save must already hold the mutex.
 */
#include "kit/storage/Keychain.h"

#include "kit/base/FileIO.h"
#include "kit/base/Log.h"
#include "kit/base/PropertyList.h"
#include "kit/base/Shared.h"
#include "kit/storage/Home.h"

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kit {

namespace fs = std::filesystem;

namespace {

// Makes the credential folder private without following a link put in its place.
bool makeFolderPrivate(const std::string& folder) {
    // The mode is changed through the opened descriptor, so it applies to the very folder these
    // flags checked, even if the path is swapped in between.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool done = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return done;
}

} // namespace

Keychain::Keychain() : Keychain(Home::keychain()) {}

// file_ is built from folder_, which relies on folder_ being declared first in the class.
Keychain::Keychain(std::string folder) : folder_(std::move(folder)), file_(folder_ + "/items.plist") {
    load();
}

Keychain& Keychain::shared() {
    return *kit::shared<Keychain>();
}

void Keychain::load() {
    items_.clear();
    writable_ = true;
    // Read without following a link: anything but a regular file of this user's is set aside
    // unread (and logged) by the store read itself, and a link's target elsewhere is never touched.
    auto file = readStoreFile(file_, kStoreSizeBound, true);
    if (file.state == StoreFile::State::Missing) return;
    if (file.state == StoreFile::State::SetAside) {
        // An empty path means the obstacle is still in place, so saving is turned off to leave it
        // alone; otherwise the store starts empty and writable.
        writable_ = !file.setAsidePath.empty();
        return;
    }
    std::optional<Value> parsed;
    // A state other than Usable leaves `parsed` empty and so takes the same route as bytes that
    // don't parse.
    if (file.state == StoreFile::State::Usable) parsed = plist::parse(file.bytes);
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
    // Entries that aren't strings are skipped, so the next save writes the file without them.
    for (auto& [key, value] : *parsed->dictionary())
        if (value.isString()) items_.emplace(key, *value.string());
    makeFolderPrivate(folder_);
}

bool Keychain::save(bool* pastBound) {
    if (!writable_) return false;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    // Comes before the write, so no credentials are put into a folder whose permissions couldn't
    // be tightened.
    if (!makeFolderPrivate(folder_)) {
        logError("keychain", "can't make the credential folder private");
        return false;
    }
    Dictionary dict;
    for (auto& [key, value] : items_)
        dict.emplace(key, Value(value));
    const Data bytes = plist::writeXml(Value(std::move(dict)));
    // Set before writing, so that set() can tell a value that is too large from other failures. It
    // stays untouched on the early returns above.
    if (pastBound) *pastBound = bytes.size() > kStoreSizeBound;
    std::string error;
    if (!writeStoreFile(file_, bytes, &error, 0600)) {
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
    // The old value is kept aside because save() writes from the map, so the map has to change
    // before the outcome is known.
    auto it = items_.find(key);
    std::optional<std::string> previous;
    if (it != items_.end())
        previous = std::exchange(it->second, std::string(value));
    else
        it = items_.emplace(std::string(key), std::string(value)).first;
    bool pastBound = false;
    if (save(&pastBound)) return true;
    // A value the file can't hold within a store's bound is not kept: it would keep every later
    // change from being saved.
    if (pastBound) {
        // Undoes the change for an oversized store only: a replaced value returns, a new key
        // disappears. After another kind of failure the new value stays in memory, where get()
        // finds it and a later save can write it.
        if (previous)
            it->second = std::move(*previous);
        else
            items_.erase(it);
    }
    return false;
}

bool Keychain::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = items_.find(key);
    // A missing key needs no write, so the answer is just whether this store can save.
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
