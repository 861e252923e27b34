#pragma once
// Whole-file reads and crash-safe writes, and the one way the stores of the app home read and
// write their files.

#include "kit/base/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Writes `bytes` to a temporary file in the same folder, flushes it to disk, then renames
// it over `path`: a reader sees the old file or the new one, never half of one. The rename
// replaces whatever lies at `path` (a link included) and never writes through it. The
// folder must exist. `mode` is the new file's permission bits (0600 for secrets). On
// failure nothing at `path` changes, false is returned and *error says why.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                         unsigned mode = 0644);
bool writeFileAtomically(const std::string& path, const Data& bytes, std::string* error = nullptr,
                         unsigned mode = 0644);

// The whole regular file (a link is followed: resources and settings of the build); std::nullopt
// when it is missing, unreadable or no regular file. A pipe in its place never blocks.
[[nodiscard]] std::optional<Data> readFile(const std::string& path);
[[nodiscard]] std::optional<std::string> readTextFile(const std::string& path);

// ---- Stores of the app home
//
// Every store file of the home (the settings, the keychain, the queues, the caches, the
// databases) is read through readStoreFile (or checked by checkStoreFile before SQLite opens
// it) and written through writeStoreFile. A store reads only a regular file of this user's
// within its bound, opened without following a link and without blocking. Whatever else lies at
// its path - a link (to a device, to a file outside the home), a pipe, a folder, another user's
// file, a file past the bound - is moved aside unread as "<path>.corrupt-N", with a log line,
// and the store starts empty: nothing outside the home is read, nothing hangs a launch.

// Property-list and text stores. The largest a store of ours grows to is the settings file
// with every answer cache at its own bound, under 4 MiB; the play queues hold one short entry
// per MV.
inline constexpr std::uint64_t kStoreSizeBound = 8ull << 20;
// SQLite stores grow by a row per use and never shrink by themselves: the view reports wait
// there for as long as the statistics server can't be reached (years of failures, at some
// 150 bytes a row, pass 8 MiB) and every download keeps a record. 64 MiB is some 400,000
// waiting reports or 60,000 download records.
inline constexpr std::uint64_t kDatabaseSizeBound = 64ull << 20;

struct StoreFile {
    enum class State {
        Missing,    // nothing at the path: the store starts empty
        Usable,     // a regular file of this user's within the bound (bytes: its content when read)
        SetAside,   // something else was there: moved aside (setAsidePath) or, failing that, left
        Unreadable, // a usable file whose bytes could not be read
    };
    State state = State::Missing;
    Data bytes;
    std::string problem;      // SetAside, Unreadable: what was found ("a link", ...)
    std::string setAsidePath; // SetAside: where it went; "" when it could not be moved
};

// The store file at `path`, read with `bound`. `makePrivate`: a usable file is given mode 0600.
[[nodiscard]] StoreFile readStoreFile(const std::string& path, std::uint64_t bound = kStoreSizeBound,
                                      bool makePrivate = false);
// The text of a usable store file; std::nullopt when there is none (missing, set aside,
// unreadable).
[[nodiscard]] std::optional<std::string> readStoreText(const std::string& path,
                                                       std::uint64_t bound = kStoreSizeBound);
// The same checks and setting aside, without reading (for a store SQLite reads itself).
[[nodiscard]] StoreFile checkStoreFile(const std::string& path, std::uint64_t bound);

// writeFileAtomically for a store: bytes past `bound` are refused (false, *error set, the old
// file stays), so a store never writes what it could not read back.
bool writeStoreFile(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                    unsigned mode = 0644, std::uint64_t bound = kStoreSizeBound);
bool writeStoreFile(const std::string& path, const Data& bytes, std::string* error = nullptr,
                    unsigned mode = 0644, std::uint64_t bound = kStoreSizeBound);

// Opens a regular file of this user's for writing without following a link and without
// blocking: created (0644) when missing; `append` keeps its bytes, otherwise they are cut and
// a link or special file in its place is replaced by a new file (as a rename would). -1 with
// errno set when it can't (a link or special file to append to, a folder, another user's file).
[[nodiscard]] int openOwnFileForWriting(const std::string& path, bool append);
// Appends `bytes` to the file at `path` (see openOwnFileForWriting). False when it can't.
bool appendToOwnFile(const std::string& path, std::string_view bytes);

// Moves an unusable file out of the way as "<path>.corrupt-N" (the link itself, never its
// target) and returns the new path ("" when it couldn't be moved). For the stores that must
// never overwrite one.
std::string setAsideUnreadableFile(const std::string& path);

} // namespace kit
