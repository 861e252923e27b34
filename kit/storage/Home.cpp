/*
 * Keeps one process-wide root path behind a mutex and derives the standard folders from it. The
 * root is settled on first use from the environment, or set explicitly by setRoot, which also
 * creates the folders. Paths are built anew from the current root at each call, so strings
 * obtained before a setRoot still point into the old home.
 */
#include "kit/storage/Home.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace kit {

namespace {
// Function-local statics are built on first use, so the root can be asked for while other globals
// are still being initialized.
std::mutex& rootMutex() {
    static std::mutex m;
    return m;
}
std::string& rootSlot() {
    static std::string root;
    return root;
}
} // namespace

std::string Home::defaultRoot() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, since it would make the home depend on the working
    // directory.
    if (xdg && *xdg == '/') return std::string(xdg) + "/qelulyrio";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/qelulyrio";
    return (std::filesystem::temp_directory_path() / "qelulyrio").string();
}

std::string Home::root() {
    std::lock_guard lock(rootMutex());
    // The default is stored here, so later changes to the environment don't move the home.
    if (rootSlot().empty()) rootSlot() = defaultRoot();
    return rootSlot();
}

bool Home::setRoot(const std::string& dir) {
    {
        // The lock must end with this block: ensureFolders reaches root(), which takes the same
        // non-recursive mutex.
        std::lock_guard lock(rootMutex());
        std::error_code ec;
        auto absolute = std::filesystem::absolute(dir, ec);
        rootSlot() = ec ? dir : absolute.lexically_normal().string();
        // path() adds its own "/", so "/data/home/" is cut to "/data/home"; the size check keeps a
        // bare "/" whole.
        while (rootSlot().size() > 1 && rootSlot().back() == '/')
            rootSlot().pop_back();
    }
    return ensureFolders();
}

bool Home::setRootFromArguments(int argc, const char* const* argv) {
    // The bound leaves room for a value, so a "--home" in last place is not applied. The first
    // match wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--home") {
            setRoot(argv[i + 1]);
            return true;
        }
    }
    return false;
}

bool Home::ensureFolders() {
    bool ok = true;
    // Library comes into being as the parent of its two subfolders. The keychain folder is left to
    // the credential store, which gives it private permissions.
    for (const auto& dir : {documents(), preferences(), caches(), tmp()}) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        ok = ok && std::filesystem::is_directory(dir, ec);
    }
    return ok;
}

std::string Home::documents() {
    return path("Documents");
}
std::string Home::library() {
    return path("Library");
}
std::string Home::preferences() {
    return path("Library/Preferences");
}
std::string Home::caches() {
    return path("Library/Caches");
}
std::string Home::keychain() {
    return path("Library/Keychain");
}
std::string Home::tmp() {
    return path("tmp");
}

std::string Home::path(std::string_view relative) {
    std::string r = root();
    if (relative.empty()) return r;
    r.push_back('/');
    r.append(relative);
    return r;
}

} // namespace kit
