#pragma once
// The drag of an MV's thumbnail onto one of the user's song lists, as the browsing pages run
// it from a long press. It is refused without a network (a toast) or without a user (the
// host's login prompt). Once accepted, the thumbnail follows the finger over the song-list
// popup, and the drag always ends: dropped on the popup, or given up (thumbnail hidden, popup
// closed) when the network or the user went away meanwhile.

#include "src/model/Video.h"

#include "kit/ui/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit::ui {
class ImageView;
class View;
} // namespace kit::ui

namespace qelu {

class RemoteImage;

class SongListDrag {
public:
    // `thumb` is the host's 80 x 80 thumbnail view; it shows `placeholder` until the MV's
    // picture arrives.
    SongListDrag(std::shared_ptr<kit::ui::ImageView> thumb, std::string placeholder);
    ~SongListDrag();
    SongListDrag(const SongListDrag&) = delete;
    SongListDrag& operator=(const SongListDrag&) = delete;

    // A long press began on `video`; the thumbnail's top-left goes to `topLeft` in `host`'s
    // coordinates and the popup opens over `host`. `askLogin` runs when no user is logged in.
    // The thumbnail shows `picture`, or the MV's big picture when none is given.
    // Returns whether the drag was accepted.
    bool begin(const Video& video, kit::ui::Point topLeft, const std::shared_ptr<kit::ui::View>& host,
               const std::function<void()>& askLogin,
               const std::optional<std::string>& picture = std::nullopt);
    // The finger moved: the popup's slot test gets the top-left that is drawn.
    void move(kit::ui::Point topLeft);
    // The finger lifted.
    void end(const VideoPtr& video);
    // The thumbnail hidden and the popup closed (a cancelled press, the app going away).
    void giveUp();
    // The thumbnail hidden and the drag forgotten, the popup left to its owner (the page leaves).
    void reset();

    // The hidden 80 x 80 thumbnail a page keeps over its list for the drag.
    [[nodiscard]] static std::shared_ptr<kit::ui::ImageView> makeThumb();

    [[nodiscard]] bool isAccepted() const { return accepted_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& thumb() const { return thumb_; }

private:
    std::shared_ptr<kit::ui::ImageView> thumb_;
    std::string placeholder_;
    std::shared_ptr<RemoteImage> loader_;
    bool accepted_ = false;
};

} // namespace qelu
