#pragma once
// The settings store: property-list values by key in Library/Preferences/qelulyrio.plist,
// written atomically on every change. A property list holds no null marker, so saving a
// missing value or a null marker removes the key and nested null markers are dropped:
// readers compare against what was stored. A file that can't be read is reported and
// set aside, never overwritten; a value that would take the file past a store's bound is
// not kept.

#include "kit/base/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

class UserDefaults {
public:
    // The standard store under the current home.
    UserDefaults();
    explicit UserDefaults(std::string path);
    // The process-wide store (a kit::shared instance).
    static UserDefaults& standard();
    [[nodiscard]] static std::string standardPath();

    [[nodiscard]] std::optional<Value> object(std::string_view key) const;
    // Text, or a number's text form.
    [[nodiscard]] std::optional<std::string> string(std::string_view key) const;
    // Numbers, or the leading number of a text.
    [[nodiscard]] std::optional<std::int64_t> integer(std::string_view key) const;
    [[nodiscard]] std::optional<double> doubleValue(std::string_view key) const;
    [[nodiscard]] std::optional<bool> boolean(std::string_view key) const;
    [[nodiscard]] std::optional<Dictionary> dictionary(std::string_view key) const;
    [[nodiscard]] std::optional<Array> array(std::string_view key) const;
    [[nodiscard]] std::optional<Data> data(std::string_view key) const;
    [[nodiscard]] std::optional<Date> date(std::string_view key) const;
    [[nodiscard]] Dictionary dictionaryRepresentation() const;

    // Stores the value's stored form and saves. std::nullopt or a null marker removes the
    // key. Returns whether the file now holds the change; an object reference is refused.
    // A value the key already holds, once saved, is not written again.
    bool set(std::string_view key, std::optional<Value> value);
    bool remove(std::string_view key);
    // Saves again (every change is already saved; kept for the app's "synchronize").
    bool synchronize();
    // Reads the file again, dropping what's in memory.
    void reload();

    [[nodiscard]] const std::string& path() const { return path_; }
    // Why the last load found the file unusable ("" when it was fine or missing), and where
    // the bad file was moved ("" when it couldn't be).
    [[nodiscard]] std::string loadProblem() const;
    [[nodiscard]] std::string setAsidePath() const;

private:
    enum class Saved { Yes, Failed, PastBound };
    void load();
    Saved save();

    std::string path_;
    mutable std::mutex mutex_;
    Dictionary values_;
    std::string loadProblem_;
    std::string setAside_;
    bool writable_ = true;
    bool saved_ = true; // the file holds what's in memory
};

} // namespace kit
