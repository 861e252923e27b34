/*
 * Looks texts up in a JSON table that is loaded on the first lookup and kept in a shared
 * StringTable. Each lookup first works out the folder, then reloads the table if it came from a
 * different one, so a changed override or environment variable takes effect on the next call. The
 * override has its own mutex, apart from the table's.
 */
#include "kit/base/Strings.h"

#include "kit/base/Config.h"
#include "kit/base/FileIO.h"
#include "kit/base/Json.h"
#include "kit/base/Log.h"
#include "kit/base/Shared.h"

#include <cstdlib>
#include <mutex>
#include <optional>


namespace kit {
namespace {

constexpr const char* kTableFile = "zh-Hans.json";

// Where the tables are is a fact of the installation, not of a test's instances: it
// outlives resets of the shared instances.
std::mutex& directoryMutex() {
    static std::mutex m;
    return m;
}
std::string& directoryOverride() {
    static std::string dir;
    return dir;
}

struct StringTable {
    std::mutex mutex;
    std::optional<Dictionary> table;
    std::string loadedFrom;
};

// A missing or unreadable table comes back empty; the caller stores it like any other, so the file
// isn't tried again until the folder changes or the shared instances are reset.
Dictionary load(const std::string& directory) {
    std::string path = directory + "/" + kTableFile;
    auto text = readTextFile(path);
    if (!text) {
        logWarning("strings", "no string table at " + path);
        return {};
    }
    std::string error;
    auto v = json::parse(*text, &error);
    if (!v || !v->isDictionary()) {
        logError("strings", "unreadable string table " + path + (error.empty() ? "" : ": " + error));
        return {};
    }
    Dictionary table;
    // Values that aren't strings are skipped, which lets localizedString() dereference string()
    // without a check.
    for (auto& [k, item] : *v->dictionary())
        if (item.isString()) table.emplace(k, item);
    return table;
}

} // namespace

std::string stringsDirectory() {
    {
        std::lock_guard lock(directoryMutex());
        if (!directoryOverride().empty()) return directoryOverride();
    }
    if (const char* env = std::getenv("QELULYRIO_RESOURCES"); env && *env)
        return std::string(env) + "/strings";
    return kit::sourceDirectory() + "/resources/strings";
}

void setStringsDirectory(std::string directory) {
    std::lock_guard lock(directoryMutex());
    directoryOverride() = std::move(directory);
}

std::string localizedString(std::string_view key) {
    auto strings = shared<StringTable>();
    std::string directory = stringsDirectory();
    std::lock_guard lock(strings->mutex);
    if (!strings->table || strings->loadedFrom != directory) {
        strings->table = load(directory);
        strings->loadedFrom = directory;
    }
    auto it = strings->table->find(key);
    if (it == strings->table->end()) return std::string(key);
    return *it->second.string();
}

} // namespace kit
