#include "kit/storage/Keychain.h"

#include "kit/base/FileIO.h"
#include "kit/base/Log.h"
#include "kit/base/PropertyList.h"
#include "kit/base/Shared.h"
#include "kit/storage/Home.h"
#include "kit/storage/UserDefaults.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kit {

namespace fs = std::filesystem;

namespace {

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// What the credential file holds, read through a descriptor that never followed a link: a
// link, a device, a folder or another user's file in its place is never read, and a link's
// target elsewhere is never touched. nullopt with *refused set when the path holds
// something other than a regular file of this user's; nullopt alone when it can't be read.
std::optional<Data> readOwnRegularFile(const std::string& path, bool* refused) {
    *refused = false;
    // Non-blocking: a pipe put in its place must not hang the launch.
    Descriptor f(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0) {
        *refused = f.fd < 0 && errno == ELOOP;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        *refused = true;
        return std::nullopt;
    }
    // Tighten a file someone loosened: the store is for the user only.
    ::fchmod(f.fd, 0600);
    Data bytes;
    std::uint8_t chunk[16384];
    for (;;) {
        const ssize_t n = ::read(f.fd, chunk, sizeof chunk);
        if (n == 0) return bytes;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

// Makes the credential folder private without following a link put in its place.
bool makeFolderPrivate(const std::string& folder) {
    Descriptor d(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return d.fd >= 0 && ::fchmod(d.fd, 0700) == 0;
}

} // namespace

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
    bool refused = false;
    auto bytes = readOwnRegularFile(file_, &refused);
    std::optional<Value> parsed;
    if (bytes) parsed = plist::parse(*bytes);
    if (!parsed || !parsed->isDictionary()) {
        const char* problem = refused ? "not a regular file of this user's" : "unreadable";
        auto aside = setAsideUnreadableFile(file_);
        if (aside.empty()) {
            writable_ = false;
            logError("keychain", std::string("credential file is ") + problem +
                                     " and can't be moved aside; changes stay in memory");
        } else {
            logError("keychain", std::string("credential file is ") + problem + "; set aside as " + aside);
        }
        return;
    }
    for (auto& [key, value] : *parsed->dictionary())
        if (value.isString()) items_.emplace(key, *value.string());
    makeFolderPrivate(folder_);
}

bool Keychain::save() {
    if (!writable_) return false;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (!makeFolderPrivate(folder_)) {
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
