/*
 * Keeps one installed cache object for the whole app, with its two capacities as plain numbers,
 * and creates and empties its disk folder.
 */
#include "kit/net/UrlCache.h"

#include "kit/base/Shared.h"

#include <filesystem>

namespace kit {

namespace {
// The registry makes instances with a default constructor; the slot holds the installed one.
struct InstalledUrlCache {
    // Null until setShared() fills it, which is what shared() then returns.
    std::shared_ptr<UrlCache> cache;
};
} // namespace

UrlCache::UrlCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath)
    : memoryCapacity_(memoryCapacity), diskCapacity_(diskCapacity), diskPath_(std::move(diskPath)) {
    std::error_code ec;
    // An empty path means no folder; a failure to create one is ignored.
    if (!diskPath_.empty()) std::filesystem::create_directories(diskPath_, ec);
}

std::shared_ptr<UrlCache> UrlCache::shared() {
    return kit::shared<InstalledUrlCache>()->cache;
}

void UrlCache::setShared(std::shared_ptr<UrlCache> cache) {
    kit::shared<InstalledUrlCache>()->cache = std::move(cache);
}

void UrlCache::removeAllCachedResponses() {
    if (diskPath_.empty()) return;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(diskPath_, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // A separate error code per entry, so one that cannot be deleted does not stop the loop.
        std::error_code rm;
        std::filesystem::remove_all(it->path(), rm);
    }
}

} // namespace kit
