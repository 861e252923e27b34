/*
 * Wraps file system calls so that failures come back as false or std::nullopt through error codes.
 * The path operations keep no state of their own. The space queries all go through space(), which
 * measures the volume and then lets a shared, mutex-guarded override replace the result. The
 * backup marker is an extended attribute, and a file system that can't store it counts as success
 * when setting or clearing.
 */
#include "kit/storage/Files.h"

#include "kit/base/FileIO.h"
#include "kit/base/Shared.h"
#include "kit/storage/Home.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kit {

namespace fs = std::filesystem;

namespace {
constexpr const char* kExcludeAttribute = "user.qelu.exclude-from-backup";

// A kit::shared instance, so a test environment's reset clears the override.
struct SpaceOverride {
    std::mutex mutex;
    bool active = false;
    // Has a meaning while `active` is true: std::nullopt then stands for an unreadable volume, not
    // for a missing override.
    std::optional<std::uint64_t> free;
};

// EPERM counts as well, since Linux gives it for user attributes on kinds of file that can't carry
// them.
bool unsupported(int err) {
    return err == ENOTSUP || err == EOPNOTSUPP || err == EPERM;
}
} // namespace

bool Files::exists(const std::string& path) {
    std::error_code ec;
    // Follows links, so a link whose target is gone reports false.
    return !path.empty() && fs::exists(path, ec);
}

bool Files::isDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool Files::createDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    // Asks the disk instead of `ec`: a folder that was there before, or that another process made
    // meanwhile, is a success too.
    return fs::is_directory(path, ec);
}

bool Files::createEmptyFile(const std::string& path) {
    if (path.empty()) return false;
    // Never through a link, never waiting on a pipe, never emptying anything but a file of ours.
    int fd = openOwnFileForWriting(path, false);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool Files::move(const std::string& from, const std::string& to) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link can be moved, and one at `to`
    // counts as taken.
    if (from.empty() || to.empty() || !fs::exists(fs::symlink_status(from, ec))) return false;
    // Needed because a POSIX rename silently replaces an existing file.
    if (fs::exists(fs::symlink_status(to, ec))) return false;
    fs::rename(from, to, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) return false;
    // Another volume: copy, then drop the original only once the copy is whole.
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (ec) {
        // `to` was found absent above, so what is removed here is the partial copy.
        fs::remove_all(to, ec);
        return false;
    }
    fs::remove_all(from, ec);
    return true;
}

void Files::remove(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
}

std::optional<std::uint64_t> Files::size(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) return std::nullopt;
    auto n = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return n;
}

std::optional<Files::Space> Files::space(const std::string& path) {
    const std::string where = path.empty() ? Home::root() : path;
    std::optional<Space> result;
    struct statfs st {};
    if (::statfs(where.c_str(), &st) == 0) {
        // f_bavail leaves out blocks reserved for the superuser. Both factors are widened before
        // multiplying: 2,000,000 blocks of 4096 bytes make 8,192,000,000, which 32 bits can't
        // hold.
        result = Space{std::uint64_t(st.f_bavail) * std::uint64_t(st.f_bsize),
                       std::uint64_t(st.f_blocks) * std::uint64_t(st.f_bsize)};
    }
    auto o = kit::shared<SpaceOverride>();
    std::lock_guard lock(o->mutex);
    if (!o->active) return result;
    if (!o->free) return std::nullopt;
    // Keeps the measured total where there is one, then raises it so free never exceeds total. An
    // override of 500 on a volume that can't be read gives free 500 and total 500.
    Space s = result.value_or(Space{});
    s.free = *o->free;
    if (s.total < s.free) s.total = s.free;
    return s;
}

std::optional<std::uint64_t> Files::freeSpace(const std::string& path) {
    auto s = space(path);
    if (!s) return std::nullopt;
    return s->free;
}

std::optional<std::uint64_t> Files::totalSpace(const std::string& path) {
    auto s = space(path);
    if (!s) return std::nullopt;
    return s->total;
}

void Files::overrideFreeSpace(std::optional<std::uint64_t> bytes) {
    auto o = kit::shared<SpaceOverride>();
    std::lock_guard lock(o->mutex);
    o->active = true;
    o->free = bytes;
}

void Files::clearFreeSpaceOverride() {
    auto o = kit::shared<SpaceOverride>();
    std::lock_guard lock(o->mutex);
    o->active = false;
    o->free.reset();
}

bool Files::setExcludedFromBackup(const std::string& path, bool excluded) {
    if (!exists(path)) return false;
    if (excluded) {
        static constexpr char one = '1';
        if (::setxattr(path.c_str(), kExcludeAttribute, &one, 1, 0) == 0) return true;
        return unsupported(errno);
    }
    if (::removexattr(path.c_str(), kExcludeAttribute) == 0) return true;
    // ENODATA means the marker wasn't there, which is the state asked for.
    return errno == ENODATA || unsupported(errno);
}

bool Files::isExcludedFromBackup(const std::string& path) {
    char c = 0;
    // The marker's presence is judged by its length of one byte, not by its content; a longer
    // value doesn't fit the buffer, fails and reads as not excluded.
    return ::getxattr(path.c_str(), kExcludeAttribute, &c, 1) == 1;
}

} // namespace kit
