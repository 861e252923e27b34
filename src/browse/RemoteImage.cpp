#include "src/browse/RemoteImage.h"

#include "kit/ui/Image.h"

#include <cmath>
#include <map>

namespace qelu {

namespace {

// Decoded pictures stay shared while some view shows them: the carousel's copies and a
// refilled tile don't decode the same bytes again.
std::map<std::string, std::weak_ptr<const kit::ui::Image>>& decoded() {
    static std::map<std::string, std::weak_ptr<const kit::ui::Image>> table;
    return table;
}

std::shared_ptr<const kit::ui::Image> decode(const std::string& url, const kit::ImageBytes& bytes,
                                             kit::ui::Size drawn) {
    // A picture is decoded at the size it is drawn (times the screen's scale), so each size
    // it is drawn at is its own entry.
    const double scale = kit::ui::Image::preferredScale();
    const bool fit = drawn.width > 0 && drawn.height > 0;
    const std::string key = fit ? url + "@" + std::to_string(std::lround(drawn.width * scale)) + "x" +
                                      std::to_string(std::lround(drawn.height * scale))
                                : url;
    auto& table = decoded();
    if (auto it = table.find(key); it != table.end()) {
        if (auto image = it->second.lock()) return image;
        table.erase(it);
    }
    if (!bytes) return nullptr;
    std::shared_ptr<const kit::ui::Image> image =
        fit ? kit::ui::Image::fromData(*bytes, drawn, scale) : kit::ui::Image::fromData(*bytes);
    if (!image) return nullptr;
    if (table.size() > 512) std::erase_if(table, [](const auto& e) { return e.second.expired(); });
    table[key] = image;
    return image;
}

} // namespace

RemoteImage::~RemoteImage() {
    cancel();
}

bool RemoteImage::load(const std::string& url) {
    auto cache = kit::ImageCache::shared();
    cache_ = cache;
    cancel();
    if (auto image = cachedImage(url, false, drawn_)) {
        if (apply_) apply_(image);
        return true;
    }
    cache->load(shared_from_this(), url);
    return false;
}

void RemoteImage::cancel() {
    // Only the cache this target loaded through: a torn-down one has nothing pending.
    if (auto cache = cache_.lock()) cache->cancelLoad(this);
}

std::shared_ptr<const kit::ui::Image> RemoteImage::cachedImage(const std::string& url, bool memoryOnly,
                                                               kit::ui::Size drawn) {
    auto cache = kit::ImageCache::shared();
    kit::ImageBytes bytes = memoryOnly ? cache->imageFromMemory(url) : cache->imageFromCache(url);
    if (!bytes) return nullptr;
    return decode(url, bytes, drawn);
}

void RemoteImage::imageLoaded(const std::string& url, const kit::ImageBytes& bytes) {
    if (auto image = decode(url, bytes, drawn_); image && apply_) apply_(image);
}

} // namespace qelu
