#pragma once
// The credential store: text values by key in a file only the user can read
// (Library/Keychain/items.plist, 0600, in a 0700 folder), written atomically.
// Values never reach the log; only keys and outcomes do. The file is opened without following
// links: a link, or anything but a regular file of this user's, in its place is set aside
// unread, as a broken file is.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

class Keychain {
public:
    // The store under the current home.
    Keychain();
    // A store kept in `folder` (created 0700 when missing).
    explicit Keychain(std::string folder);
    // The process-wide store (a kit::shared instance).
    static Keychain& shared();

    [[nodiscard]] std::optional<std::string> get(std::string_view key) const;
    // Saves at once; returns whether the file holds the change.
    bool set(std::string_view key, std::string_view value);
    bool remove(std::string_view key);
    bool removeAll();
    [[nodiscard]] bool contains(std::string_view key) const { return get(key).has_value(); }

    [[nodiscard]] const std::string& filePath() const { return file_; }
    [[nodiscard]] const std::string& folder() const { return folder_; }

private:
    void load();
    // *pastBound: whether the file would have passed a store's bound.
    bool save(bool* pastBound = nullptr);

    std::string folder_;
    std::string file_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> items_;
    bool writable_ = true;
};

} // namespace kit
