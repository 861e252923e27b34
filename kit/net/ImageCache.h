#pragma once
// URL → image bytes (PNG or JPEG, as the server sent them), with a memory cache and a
// disk cache keyed by the MD5 of the URL's text. Loads finish on the main loop; kit/ui
// decodes the bytes. Only http and https URLs are fetched.
//
// Views take part through ImageLoadTarget: a new load on a target replaces its previous
// one, so a late answer never overwrites a newer picture, and a target that is gone hears
// nothing. The memory cache empties on a memory warning and when the app enters the
// background; expired disk entries go when it terminates.

#include "kit/base/Value.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kit {

class RequestQueue;

using ImageBytes = std::shared_ptr<const Data>;

// Implemented by image views and buttons (kit/ui). The target shows its placeholder
// itself when it asks for a load; a failed load leaves it.
class ImageLoadTarget {
public:
    virtual ~ImageLoadTarget() = default;
    virtual void imageLoaded(const std::string& url, const ImageBytes& bytes) = 0;
    virtual void imageLoadFailed(const std::string& /*url*/) {}
};

class ImageCache {
public:
    using Completion = std::function<void(const ImageBytes& bytes, const std::string& url)>;
    static constexpr double kMaxAge = 7 * 24 * 3600.0;
    static constexpr const char* kFolderName = "ImageCache"; // under Library/Caches

    ImageCache();
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The process-wide cache (a kit::shared instance).
    static std::shared_ptr<ImageCache> shared();

    // Where the disk cache lives (made on demand); no disk cache until set.
    void setDiskFolder(std::string folder);
    [[nodiscard]] const std::string& diskFolder() const { return diskFolder_; }
    // URLs for which this says false are kept in memory only (captcha pictures).
    void setDiskFilter(std::function<bool(const std::string& url)> filter) {
        diskFilter_ = std::move(filter);
    }
    void setMemoryLimit(std::size_t bytes) { memoryLimit_ = bytes; }

    // Synchronous look-ups: memory only; memory then disk (a disk hit is kept in memory).
    [[nodiscard]] ImageBytes imageFromMemory(const std::string& url) const;
    [[nodiscard]] ImageBytes imageFromCache(const std::string& url);
    // Stores bytes under a URL (memory and disk).
    void store(const std::string& url, Data bytes);

    // Fetches a URL into the cache; the completion runs on the main loop with the bytes,
    // or nullptr on failure, unless `owner` is gone. A cached URL completes at once.
    void download(const std::string& url, std::weak_ptr<const void> owner, Completion completion);

    // Loads a URL into a target, replacing the target's pending load.
    void load(const std::shared_ptr<ImageLoadTarget>& target, const std::string& url);
    void cancelLoad(const ImageLoadTarget* target);

    void clearMemory();
    void clearDisk();
    // Drops disk entries older than kMaxAge of kit clock time.
    void cleanExpired(double maxAge = kMaxAge);

    [[nodiscard]] std::string diskPath(const std::string& url) const;

private:
    struct Waiter {
        std::uint64_t id;
        std::weak_ptr<const void> owner;
        bool hasOwner;
        Completion completion;
    };
    std::uint64_t enqueue(const std::string& url, Waiter waiter);
    void fetched(const std::string& url, ImageBytes bytes);
    void remember(const std::string& url, ImageBytes bytes);

    std::string diskFolder_;
    std::function<bool(const std::string&)> diskFilter_;
    std::size_t memoryLimit_ = 32 * 1024 * 1024;
    std::size_t memoryBytes_ = 0;
    std::map<std::string, ImageBytes> memory_;
    std::vector<std::string> memoryOrder_; // oldest first, for eviction
    std::map<std::string, std::vector<Waiter>> waiting_;
    std::set<std::string> fetching_;
    std::map<const ImageLoadTarget*, std::pair<std::string, std::uint64_t>> targets_;
    std::uint64_t nextId_ = 1;
    std::unique_ptr<RequestQueue> queue_;
    std::shared_ptr<int> lifetime_; // owner of the notification observers
};

} // namespace kit
