#pragma once
// File operations the app uses, with results instead of exceptions, and the disk space
// of the home volume (overridable, so tests can run out of space).

#include <cstdint>
#include <optional>
#include <string>

namespace kit {

class Files {
public:
    [[nodiscard]] static bool exists(const std::string& path);
    [[nodiscard]] static bool isDirectory(const std::string& path);
    // Creates the folder with its missing parents; true when it exists afterwards.
    static bool createDirectories(const std::string& path);
    // Creates an empty file, emptying one that is there (as the platform does).
    static bool createEmptyFile(const std::string& path);
    // Moves a file or folder. Like the platform, fails when `to` already exists.
    static bool move(const std::string& from, const std::string& to);
    // Removes a file or a folder with its contents; errors are ignored.
    static void remove(const std::string& path);
    // Size of a regular file; std::nullopt when missing or not a file.
    [[nodiscard]] static std::optional<std::uint64_t> size(const std::string& path);

    struct Space {
        std::uint64_t free = 0; // available to the user
        std::uint64_t total = 0;
    };
    // Space on the volume holding `path` (the home by default); std::nullopt when unreadable.
    [[nodiscard]] static std::optional<Space> space(const std::string& path = {});
    [[nodiscard]] static std::optional<std::uint64_t> freeSpace(const std::string& path = {});
    [[nodiscard]] static std::optional<std::uint64_t> totalSpace(const std::string& path = {});
    // Tests: the free space every query reports (std::nullopt: "unreadable"), until cleared.
    static void overrideFreeSpace(std::optional<std::uint64_t> bytes);
    static void clearFreeSpaceOverride();

    // The "excluded from backup" marker: an extended attribute where the file system has
    // them; elsewhere setting it succeeds without effect.
    static bool setExcludedFromBackup(const std::string& path, bool excluded = true);
    [[nodiscard]] static bool isExcludedFromBackup(const std::string& path);
};

} // namespace kit
