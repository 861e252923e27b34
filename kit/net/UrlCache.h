#pragma once
// The shared URL cache, as far as the app uses it: installed with its sizes at launch
// and emptied on request. The app's own requests are never answered from it.

#include <cstddef>
#include <memory>
#include <string>

namespace kit {

class UrlCache {
public:
    static constexpr std::size_t kAppMemoryCapacity = 4 * 1024 * 1024;
    static constexpr std::size_t kAppDiskCapacity = 32 * 1024 * 1024;
    static constexpr const char* kAppFolderName = "nsurlcache";

    UrlCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath);

    // The installed cache, or nullptr before one is installed.
    static std::shared_ptr<UrlCache> shared();
    static void setShared(std::shared_ptr<UrlCache> cache);

    [[nodiscard]] std::size_t memoryCapacity() const { return memoryCapacity_; }
    [[nodiscard]] std::size_t diskCapacity() const { return diskCapacity_; }
    [[nodiscard]] const std::string& diskPath() const { return diskPath_; }

    // Empties the cache folder (the folder itself stays).
    void removeAllCachedResponses();

private:
    std::size_t memoryCapacity_;
    std::size_t diskCapacity_;
    std::string diskPath_;
};

} // namespace kit
