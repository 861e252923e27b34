/*
 * Looks a picture up in memory, then on disk, then fetches it, and what a slower step finds is
 * kept for the faster ones. A miss leaves a waiter under its URL; the fetch ends in fetched(),
 * which answers the whole list for that URL. Loads into targets use the same path, with targets_
 * recording each target's current waiter so that cancelLoad() can withdraw it. The maps and
 * counters have no lock, so calls belong on the main loop, where the request handlers run too.
 */
#include "kit/net/ImageCache.h"

#include "kit/base/Crypto.h"
#include "kit/base/FileIO.h"
#include "kit/base/Shared.h"
#include "kit/base/Url.h"
#include "kit/net/RequestQueue.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace kit {

namespace fs = std::filesystem;

namespace {

// Disk entries carry the kit clock's time as their modification time, so expiry follows
// the same clock as everything else (and a manual clock in tests).
void stamp(const std::string& path, double seconds) {
    // Whole seconds are enough, because cleanExpired() reads back only tv_sec.
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(std::floor(seconds));
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Catches an error or login page sent with a success status. Lower-casing first lets "Text/HTML;
// charset=utf-8" match as well.
bool looksLikeHtml(const HttpRequest& r) {
    auto ct = r.contentType();
    std::transform(ct.begin(), ct.end(), ct.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ct.find("text/html") != std::string::npos;
}

} // namespace

ImageCache::ImageCache()
    : queue_(std::make_unique<RequestQueue>(RequestQueue::kAppConcurrency)),
      lifetime_(std::make_shared<int>(0)) {
    // Pictures are cheap to fetch again; memory is not, once the app is warned or hidden.
    auto& center = NotificationCenter::defaultCenter();
    for (const char* name :
         {ApplicationDidReceiveMemoryWarningNotification, ApplicationDidEnterBackgroundNotification})
        center.addObserver(lifetime_, name, nullptr, [this](const Notification&) { clearMemory(); });
    center.addObserver(lifetime_, ApplicationWillTerminateNotification, nullptr,
                       [this](const Notification&) { cleanExpired(); });
}
// Defined here because the header only forward-declares RequestQueue, and unique_ptr needs the
// complete type to delete it.
ImageCache::~ImageCache() = default;

std::shared_ptr<ImageCache> ImageCache::shared() {
    return kit::shared<ImageCache>();
}

// Files under a previous folder are not moved; later look-ups simply miss them.
void ImageCache::setDiskFolder(std::string folder) {
    diskFolder_ = std::move(folder);
}

// The hash gives a name of fixed length without slashes, whatever the URL holds. An empty result
// tells callers that there is no disk cache.
std::string ImageCache::diskPath(const std::string& url) const {
    if (diskFolder_.empty()) return {};
    return diskFolder_ + "/" + md5Hex(url);
}

ImageBytes ImageCache::imageFromMemory(const std::string& url) const {
    auto it = memory_.find(url);
    return it == memory_.end() ? nullptr : it->second;
}

ImageBytes ImageCache::imageFromCache(const std::string& url) {
    if (auto hit = imageFromMemory(url)) return hit;
    auto path = diskPath(url);
    if (path.empty()) return nullptr;
    auto file = readStoreFile(path);
    // An empty file counts as a miss, so the picture is fetched again.
    if (file.state != StoreFile::State::Usable || file.bytes.empty()) return nullptr;
    auto shared = std::make_shared<const Data>(std::move(file.bytes));
    remember(url, shared);
    return shared;
}

// Keeps memory_, memoryOrder_ and memoryBytes_ in step. Eviction follows the order of storing, not
// of use: a look-up does not move an entry, storing it again does.
void ImageCache::remember(const std::string& url, ImageBytes bytes) {
    if (!bytes) return;
    if (auto it = memory_.find(url); it != memory_.end()) {
        // The old size comes off before the new one is added, else replacing a picture would count
        // it twice.
        memoryBytes_ -= it->second->size();
        memoryOrder_.erase(std::remove(memoryOrder_.begin(), memoryOrder_.end(), url), memoryOrder_.end());
    }
    memoryBytes_ += bytes->size();
    memory_[url] = std::move(bytes);
    memoryOrder_.push_back(url);
    // With a limit of 32 MB and pictures of 20 and 10, adding 5 makes 35: the 20 goes and 15
    // remain. The newest entry stays even when it alone exceeds the limit, so the finished handler
    // in enqueue() can read back what it has just stored.
    while (memoryBytes_ > memoryLimit_ && memoryOrder_.size() > 1) {
        auto oldest = memoryOrder_.front();
        memoryOrder_.erase(memoryOrder_.begin());
        memoryBytes_ -= memory_[oldest]->size();
        memory_.erase(oldest);
    }
}

void ImageCache::store(const std::string& url, Data bytes) {
    auto shared = std::make_shared<const Data>(std::move(bytes));
    remember(url, shared);
    auto path = diskPath(url);
    if (path.empty() || (diskFilter_ && !diskFilter_(url))) return;
    std::error_code ec;
    fs::create_directories(diskFolder_, ec);
    // A picture past a store's bound stays in memory only: on disk it could not be read back.
    if (writeStoreFile(path, *shared)) stamp(path, RunLoop::main().now());
}

// An expired owner and no owner at all both report expired(). Comparing with an empty weak_ptr by
// owner_before tells them apart, so a caller that passed none still gets its answer.
void ImageCache::download(const std::string& url, std::weak_ptr<const void> owner, Completion completion) {
    const bool hasOwner =
        owner.owner_before(std::weak_ptr<const void>{}) || std::weak_ptr<const void>{}.owner_before(owner);
    if (auto hit = imageFromCache(url)) {
        if (completion) completion(hit, url);
        return;
    }
    enqueue(url, Waiter{0, std::move(owner), hasOwner, std::move(completion)});
}

void ImageCache::load(const std::shared_ptr<ImageLoadTarget>& target, const std::string& url) {
    if (!target) return;
    // Comes before the look-up, so that a cache hit also withdraws the older load.
    cancelLoad(target.get());
    if (auto hit = imageFromCache(url)) {
        target->imageLoaded(url, hit);
        return;
    }
    std::weak_ptr<ImageLoadTarget> weak = target;
    // Serves only as a map key and is never dereferenced; the weak pointer is what reaches the
    // target.
    const ImageLoadTarget* key = target.get();
    auto id =
        enqueue(url, Waiter{0, weak, true, [this, weak, key](const ImageBytes& bytes, const std::string& u) {
                                auto t = weak.lock();
                                if (!t) return;
                                // Erased before the target is told, since the target may start
                                // another load from its callback and that load's record must
                                // survive.
                                targets_.erase(key);
                                if (bytes) {
                                    t->imageLoaded(u, bytes);
                                } else {
                                    t->imageLoadFailed(u);
                                }
                            }});
    // Ids start at 1; 0 means that no waiter was listed, so there is nothing to record.
    if (id) targets_[key] = {url, id};
}

void ImageCache::cancelLoad(const ImageLoadTarget* target) {
    auto it = targets_.find(target);
    if (it == targets_.end()) return;
    // Copies the pair, because the erase below destroys the original.
    auto [url, id] = it->second;
    targets_.erase(it);
    auto w = waiting_.find(url);
    if (w == waiting_.end()) return;
    auto& list = w->second;
    list.erase(std::remove_if(list.begin(), list.end(), [id = id](const Waiter& x) { return x.id == id; }),
               list.end());
    // The fetch itself goes on: its picture still fills the cache.
}

std::uint64_t ImageCache::enqueue(const std::string& url, Waiter waiter) {
    waiter.id = nextId_++;
    const auto id = waiter.id;
    if (!url::isHttp(url)) {
        // Not fetched; still answered on the main loop like any failure.
        auto completion = waiter.completion;
        auto owner = waiter.owner;
        bool hasOwner = waiter.hasOwner;
        // Posted rather than called, so the caller never gets this failure inside its own call.
        // The owner is checked when the post runs, as it may go away in between.
        RunLoop::main().post([completion, owner, hasOwner, url] {
            if (hasOwner && owner.expired()) return;
            if (completion) completion(nullptr, url);
        });
        return 0;
    }
    waiting_[url].push_back(std::move(waiter));
    if (!fetching_.insert(url).second) return id; // one fetch per URL serves every waiter
    auto request = HttpRequest::make(url);
    request->setFinishedHandler([this, url](HttpRequest& r) {
        const int status = r.responseStatusCode();
        // A 404 also arrives as finished, so the status is judged here; a failure stores nothing
        // and gives the waiters nullptr.
        if (status < 200 || status >= 300 || r.responseData().empty() || looksLikeHtml(r)) {
            fetched(url, nullptr);
            return;
        }
        store(url, r.responseData());
        fetched(url, imageFromMemory(url));
    });
    request->setFailedHandler([this, url](HttpRequest&) { fetched(url, nullptr); });
    queue_->add(std::move(request));
    return id;
}

// The URL leaves fetching_ and its list is moved out before any completion runs. A completion may
// then ask for the same URL again: it starts a new fetch and does not disturb the list being
// walked.
void ImageCache::fetched(const std::string& url, ImageBytes bytes) {
    fetching_.erase(url);
    auto it = waiting_.find(url);
    if (it == waiting_.end()) return;
    auto list = std::move(it->second);
    waiting_.erase(it);
    for (auto& w : list) {
        if (w.hasOwner && w.owner.expired()) continue;
        if (w.completion) w.completion(bytes, url);
    }
}

void ImageCache::clearMemory() {
    memory_.clear();
    memoryOrder_.clear();
    memoryBytes_ = 0;
}

void ImageCache::clearDisk() {
    if (diskFolder_.empty()) return;
    std::error_code ec;
    for (auto it = fs::directory_iterator(diskFolder_, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        // Has its own error code, so one entry that cannot be removed does not end the loop.
        std::error_code rm;
        fs::remove_all(it->path(), rm);
    }
}

// With now at 1,000,000 and the default age of 604,800 seconds the limit is 395,200: a file
// stamped 395,199 goes, one stamped 395,200 stays. Anything but a regular file is left alone.
void ImageCache::cleanExpired(double maxAge) {
    if (diskFolder_.empty()) return;
    const double limit = RunLoop::main().now() - maxAge;
    std::error_code ec;
    for (auto it = fs::directory_iterator(diskFolder_, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        if (::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (double(st.st_mtim.tv_sec) < limit) {
            std::error_code rm;
            fs::remove(it->path(), rm);
        }
    }
}

} // namespace kit
