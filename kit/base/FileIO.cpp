/*
 * Reads whole files, replaces files in one step, and guards the files that stores keep. Store
 * reads and checks share one routine that opens the path, judges the opened descriptor and either
 * accepts the file or moves it aside under a free name. Writes go to a temporary file that is
 * flushed and then renamed over the target, after a size check for stores. Files written in place,
 * for appending or from the start, take a separate open that refuses what is not a regular file of
 * the user's.
 */
#include "kit/base/FileIO.h"

#include "kit/base/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {
namespace {

// Takes the error number as an argument because cleanup calls made before the message is built may
// change errno.
std::string describe(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// write may take only part of the bytes or be interrupted by a signal, so it is repeated from
// where it stopped. On failure a part may already be written.
bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

// Gives "." for a bare name and "/" for a file in the root, so the result can always be opened as
// a folder.
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    // A copy would close the same descriptor twice, and by then the number may belong to another
    // file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

enum class ReadOutcome { Whole, PastBound, Failed };

// Reads the rest of `fd`, never holding more than `bound` bytes.
template <class Bytes>
ReadOutcome readBounded(int fd, std::uint64_t bound, std::uint64_t expected, Bytes& out) {
    // The expected size only saves reallocations; the file may grow or shrink before it is read,
    // so the loop goes on to the real end.
    out.reserve(std::size_t(std::min(expected, bound)));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadOutcome::Failed;
        }
        if (n == 0) return ReadOutcome::Whole;
        // Checked before the bytes are added, so `out` never passes the bound. A file of exactly
        // `bound` bytes is still whole, as the next read returns 0.
        if (out.size() + std::uint64_t(n) > bound) return ReadOutcome::PastBound;
        out.insert(out.end(), buf, buf + n);
    }
}

template <class Bytes> std::optional<Bytes> readWhole(const std::string& path) {
    // Non-blocking: a pipe in the file's place is refused below, not waited on.
    Descriptor f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    // The opened descriptor is examined, not the path, so the file judged is the file read.
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    Bytes out;
    if (readBounded(f.fd, std::numeric_limits<std::uint64_t>::max(), std::uint64_t(st.st_size), out) !=
        ReadOutcome::Whole)
        return std::nullopt;
    return out;
}

std::string sizeText(std::uint64_t bytes) {
    // Whole mebibytes are shortened: 8388608 gives "8 MiB", while 1000 stays "1000 bytes".
    if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// What a non-regular file is, for the log.
std::string kindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a link";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a special file";
}

constexpr const char* kNotOurs = ", not a regular file of this user's";

// Opens the store file without following a link or blocking and judges it; `read`: reads it
// too. Anything but a usable file is set aside.
StoreFile openStoreFile(const std::string& path, std::uint64_t bound, bool read, bool makePrivate) {
    StoreFile out;
    // Moves whatever lies at the path aside and drops bytes already read, so a caller gets no part
    // of a refused file.
    auto refuse = [&](std::string problem) {
        out.state = StoreFile::State::SetAside;
        out.problem = std::move(problem);
        out.bytes.clear();
        out.setAsidePath = setAsideUnreadableFile(path);
        const std::string what = "store file " + path + " is " + out.problem;
        if (out.setAsidePath.empty())
            logError("store", what + " and can't be moved aside; the store starts empty");
        else
            logError("store", what + "; set aside as " + out.setAsidePath + ", the store starts empty");
        return out;
    };
    // The file stays where it is: a read error says nothing against its content, and a later try
    // may succeed.
    auto unreadable = [&](int err) {
        out.state = StoreFile::State::Unreadable;
        out.problem = std::strerror(err);
        out.bytes.clear();
        return out;
    };
    struct stat st {};
    int opened = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) {
        const int err = errno;
        // Nothing at the path, or a parent that is no folder: `out` still says Missing, and
        // nothing is logged or moved.
        if (err == ENOENT || err == ENOTDIR) return out;
        // A link fails O_NOFOLLOW (ELOOP); a socket can't be opened at all.
        if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return refuse(kindOf(st.st_mode) + kNotOurs);
        return unreadable(err);
    }
    {
        Descriptor f(opened);
        if (::fstat(f.fd, &st) != 0) return unreadable(errno);
        if (!S_ISREG(st.st_mode)) return refuse(kindOf(st.st_mode) + kNotOurs);
        if (st.st_uid != ::geteuid()) return refuse(std::string("another user's file") + kNotOurs);
        // Refuses by size before reading; readBounded enforces the bound again, because the file
        // can grow after this check.
        if (std::uint64_t(st.st_size) > bound)
            return refuse("larger than a store's bound of " + sizeText(bound));
        // Tighten a file someone loosened: such a store is for the user only.
        if (makePrivate) ::fchmod(f.fd, 0600);
        // Set before reading; a failed or overlong read below replaces it with Unreadable or
        // SetAside.
        out.state = StoreFile::State::Usable;
        if (!read) return out;
        switch (readBounded(f.fd, bound, std::uint64_t(st.st_size), out.bytes)) {
        case ReadOutcome::Whole:
            return out;
        case ReadOutcome::Failed:
            return unreadable(errno);
        case ReadOutcome::PastBound:
            break; // it grew while being read
        }
    }
    return refuse("larger than a store's bound of " + sizeText(bound));
}

} // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error, unsigned mode) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (path.empty() || path.back() == '/') return fail("no file name in \"" + path + "\"");

    // The temporary file lies beside the target because rename can't cross file systems. mkstemp
    // replaces the X's in place, so `tmpl` afterwards holds the real name.
    std::string tmpl = path + ".tmpXXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return fail(describe("can't create a temporary file for", path, errno));
    auto abandon = [&](const char* what) {
        // Saved first, since close and unlink may overwrite errno and the message would then name
        // the wrong error.
        int err = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        return fail(describe(what, path, err));
    };
    // mkstemp creates the file with mode 0600; fchmod sets the wanted bits exactly, unaffected by
    // the umask.
    if (::fchmod(fd, mode_t(mode)) != 0) return abandon("can't set the mode of");
    if (!writeAll(fd, bytes)) return abandon("can't write");
    // The content must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (::fsync(fd) != 0) return abandon("can't flush");
    // A late write error can show up here. abandon is not used, because it would close the
    // descriptor a second time.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        return fail(describe("can't close", path, err));
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        return fail(describe("can't rename into", path, err));
    }
    // The rename itself lives in the folder: flush it too, so the new name survives a crash.
    int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that can't be opened or flushed is no failure: the new file is already in place.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool writeFileAtomically(const std::string& path, const Data& bytes, std::string* error, unsigned mode) {
    return writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error, mode);
}

std::optional<Data> readFile(const std::string& path) {
    return readWhole<Data>(path);
}
std::optional<std::string> readTextFile(const std::string& path) {
    return readWhole<std::string>(path);
}

StoreFile readStoreFile(const std::string& path, std::uint64_t bound, bool makePrivate) {
    return openStoreFile(path, bound, true, makePrivate);
}

// Reading has the same side effect as readStoreFile: an unfit file is moved aside and logged. The
// caller can't tell that from a missing one.
std::optional<std::string> readStoreText(const std::string& path, std::uint64_t bound) {
    auto file = readStoreFile(path, bound);
    if (file.state != StoreFile::State::Usable) return std::nullopt;
    return std::string(file.bytes.begin(), file.bytes.end());
}

// `bytes` stays empty even for a usable file, and its mode is left alone.
StoreFile checkStoreFile(const std::string& path, std::uint64_t bound) {
    return openStoreFile(path, bound, false, false);
}

bool writeStoreFile(const std::string& path, std::string_view bytes, std::string* error, unsigned mode,
                    std::uint64_t bound) {
    // Exactly `bound` bytes are accepted, the same limit the reader applies.
    if (bytes.size() > bound) {
        if (error)
            *error = std::to_string(bytes.size()) + " bytes pass a store's bound of " + sizeText(bound);
        return false;
    }
    return writeFileAtomically(path, bytes, error, mode);
}

bool writeStoreFile(const std::string& path, const Data& bytes, std::string* error, unsigned mode,
                    std::uint64_t bound) {
    return writeStoreFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                          error, mode, bound);
}

int openOwnFileForWriting(const std::string& path, bool append) {
    // O_TRUNC is left out on purpose of order: the bytes are cut only after the file is known to
    // be regular and the user's own.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0);
    int fd = ::open(path.c_str(), flags, 0644);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
        errno = EINVAL;
    }
    // A new file replaces a link or a special file, as a rename would; appending never does.
    if (fd < 0 && !append && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISDIR(st.st_mode)) {
        // unlink removes the link itself, not its target. O_EXCL then makes the open fail if
        // something else has appeared at the path meanwhile.
        if (::unlink(path.c_str()) != 0) return -1;
        fd = ::open(path.c_str(), flags | O_EXCL, 0644);
    }
    if (fd < 0) return -1;
    // The owner is checked here for old and new files alike; another user's file is closed with
    // its bytes untouched.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (!append && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool appendToOwnFile(const std::string& path, std::string_view bytes) {
    Descriptor f(openOwnFileForWriting(path, true));
    // False can also mean that part of the bytes was appended before the error.
    return f.fd >= 0 && writeAll(f.fd, bytes);
}

std::string setAsideUnreadableFile(const std::string& path) {
    namespace fs = std::filesystem;
    for (int n = 1; n < 1000; ++n) {
        std::string target = path + ".corrupt-" + std::to_string(n);
        std::error_code ec;
        // symlink_status doesn't follow links, so a dangling link counts as taken too; rename
        // would otherwise replace it.
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        fs::rename(path, target, ec);
        // Only the first free number is tried. If that rename fails, or all of 1 to 999 are taken,
        // the file stays and the result is empty.
        return ec ? std::string() : target;
    }
    return {};
}

} // namespace kit
