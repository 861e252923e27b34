#include "kit/media/MpvLibrary.h"

#include "kit/base/Log.h"

#include <dlfcn.h>
#include <malloc.h>

#include <string>

namespace kit {

const MpvLibrary* mpvLibrary() {
    static const MpvLibrary* const library = [] {
        // Every clip starts its own threads in mpv, and glibc gives threads arenas of their own
        // up to eight per core; each arena keeps megabytes of freed memory for good (its free
        // top is given back neither on free nor by malloc_trim), so a process that opened a
        // hundred clips held hundreds of megabytes it did not use. Two arenas serve the app's
        // threads and one player's without contention worth measuring. glibc heeds this only
        // while the process has few arenas yet: hence here, before the first player's threads.
        mallopt(M_ARENA_MAX, 2);
        // Never unloaded: mpv's threads and its libraries' own state outlive any one player.
        void* module = dlopen(QELU_MPV_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = dlerror();
            logError("media",
                     std::string("cannot load the playback module: ") + (why ? why : QELU_MPV_MODULE));
            return static_cast<const MpvLibrary*>(nullptr);
        }
        auto entry = reinterpret_cast<MpvLibraryEntry>(dlsym(module, kMpvLibraryEntry));
        const MpvLibrary* found = entry ? entry() : nullptr;
        if (!found) logError("media", std::string("the playback module has no ") + kMpvLibraryEntry);
        return found;
    }();
    return library;
}

} // namespace kit
