/*
 * Carries one thumbnail from long press to drop, with accepted_ as the state that ties the calls
 * together: begin sets it after the network and login checks, and move and end do nothing without
 * it. The popup is reached through hooks that are tested before use, so an unset hook skips its
 * step.
 */
#include "src/browse/SongListDrag.h"

#include "src/browse/BrowseHooks.h"
#include "src/browse/RemoteImage.h"
#include "src/protocol/Tools.h"

#include "kit/base/Strings.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"

namespace qelu {

using namespace kit::ui;

namespace {
constexpr double kThumbSide = 80;
} // namespace

SongListDrag::SongListDrag(std::shared_ptr<ImageView> thumb, std::string placeholder)
    : thumb_(std::move(thumb)), placeholder_(std::move(placeholder)) {
    // The callback holds the thumbnail weakly, so a picture that arrives late neither keeps the
    // view alive nor touches a dead one.
    std::weak_ptr<ImageView> weak = thumb_;
    loader_ = std::make_shared<RemoteImage>([weak](const std::shared_ptr<const Image>& image) {
        if (auto t = weak.lock()) t->setImage(image);
    });
}

SongListDrag::~SongListDrag() = default;

std::shared_ptr<ImageView> SongListDrag::makeThumb() {
    auto thumb = std::make_shared<ImageView>(Rect(0, 0, kThumbSide, kThumbSide));
    thumb->setHidden(true);
    thumb->setContentMode(ContentMode::ScaleAspectFill);
    thumb->setClipsToBounds(true);
    thumb->setUserInteractionEnabled(false);
    return thumb;
}

bool SongListDrag::begin(const Video& video, Point topLeft, const std::shared_ptr<View>& host,
                         const std::function<void()>& askLogin, const std::optional<std::string>& picture) {
    // Cleared first, so that after a refusal the moves and the lift of the same press are ignored.
    accepted_ = false;
    if (!Tools::isNetworkAvailable()) {
        Tools::showToastInWindow(kit::localizedString("nonetwork"));
        return false;
    }
    if (!Tools::isLogined()) {
        if (askLogin) askLogin();
        return false;
    }
    // The earlier load is cancelled before the placeholder goes in, or its picture could replace
    // it. With neither `picture` nor `bpic` the placeholder stays.
    loader_->cancel();
    thumb_->setImage(Image::named(placeholder_));
    if (const auto& url = picture ? picture : video.bpic) loader_->load(*url);
    thumb_->setFrame({topLeft.x, topLeft.y, kThumbSide, kThumbSide});
    thumb_->setHidden(false);
    accepted_ = true;
    // SEAM(song-list popup): SongListManager showSongListView (the host's view, 0).
    if (auto fn = browseHooks().showSongListView) fn(host, 0);
    // Done after the popup has been asked to open, which could otherwise cover the thumbnail.
    if (host) host->bringSubviewToFront(thumb_.get());
    if (auto fn = browseHooks().doCheckVideo; fn && video.flvid) fn(*video.flvid);
    return true;
}

void SongListDrag::move(Point topLeft) {
    if (!accepted_ || !Tools::isNetworkAvailable() || !Tools::isLogined()) return;
    thumb_->setFrame({topLeft.x, topLeft.y, kThumbSide, kThumbSide});
    if (auto fn = browseHooks().onThumbMoved) fn(topLeft);
}

void SongListDrag::end(const VideoPtr& video) {
    if (!accepted_) return;
    // Cleared before the hook runs, so a second end for the same drag does nothing.
    accepted_ = false;
    auto drop = browseHooks().onThumbMoveEnd;
    if (Tools::isNetworkAvailable() && Tools::isLogined() && drop) {
        drop(thumb_, video);
        return;
    }
    // An accepted drag always ends: without a drop target it is given up.
    giveUp();
}

void SongListDrag::giveUp() {
    reset();
    dismissSongListView();
}

void SongListDrag::reset() {
    accepted_ = false;
    loader_->cancel();
    thumb_->setHidden(true);
}

} // namespace qelu
