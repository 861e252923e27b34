#pragma once
// A picture from a URL for one view: the image cache's load target that decodes the bytes and
// hands the picture to the view. A new load replaces the pending one, so a reused tile never
// shows an earlier item's picture; a view that is gone hears nothing.

#include "kit/net/ImageCache.h"
#include "kit/ui/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace kit::ui {
class Image;
}

namespace qelu {

class RemoteImage : public kit::ImageLoadTarget, public std::enable_shared_from_this<RemoteImage> {
public:
    using Apply = std::function<void(const std::shared_ptr<const kit::ui::Image>& image)>;
    // `drawn`: the size (points) the view draws the picture at; it is decoded no larger than that
    // at the screen's scale. Empty: at the size the server sent.
    explicit RemoteImage(Apply apply, kit::ui::Size drawn = {}) : apply_(std::move(apply)), drawn_(drawn) {}
    ~RemoteImage() override;

    // Memory, then disk; the picture is applied at once when found. Otherwise the load runs
    // through the network and applies the picture when it arrives. Returns whether it was cached.
    bool load(const std::string& url);
    void cancel();

    // A cached picture, decoded: memory only, or memory then disk. nullptr when not cached
    // or not a picture.
    [[nodiscard]] static std::shared_ptr<const kit::ui::Image> cachedImage(const std::string& url,
                                                                           bool memoryOnly,
                                                                           kit::ui::Size drawn = {});

    void imageLoaded(const std::string& url, const kit::ImageBytes& bytes) override;

private:
    Apply apply_;
    kit::ui::Size drawn_;
    std::weak_ptr<kit::ImageCache> cache_;
};

} // namespace qelu
