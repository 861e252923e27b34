#pragma once
// What the browsing pages need from parts of the app that are built around them: the
// song-list store and its popup with the drag-to-add, and quick play. Each is one slot; an
// empty slot does nothing, so the pages run before those parts exist, and tests fill the
// slots to watch. The slots live in a process-wide instance that test environments reset.

#include "kit/ui/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit::ui {
class View;
class ViewController;
} // namespace kit::ui

namespace qelu {

class SongList;
class Video;
using SongListPtr = std::shared_ptr<SongList>;

struct BrowseHooks {
    // ---- The song-list popup and the drop of a dragged MV.
    std::function<void(const std::shared_ptr<kit::ui::View>& host, double bottomOffset)> showSongListView;
    std::function<void()> dismissSongListView;
    std::function<void(const std::string& flvid)> doCheckVideo;
    std::function<void(kit::ui::Point topLeft)> onThumbMoved;
    std::function<void(const std::shared_ptr<kit::ui::View>& thumb, const std::shared_ptr<Video>& video)>
        onThumbMoveEnd;

    // ---- The song-list store: fetch the user's lists when it holds none yet.
    std::function<void()> doGetAllSongListIfEmpty;

    // ---- SEAM(song-list store): quick play from the search toolbar.
    // Whether the song-list popup is up (its content view has a superview).
    std::function<bool()> isSongListViewShown;
    // The user's lists as the store holds them now.
    std::function<std::vector<SongListPtr>()> songlists;
    // The popup hides this mask when it closes.
    std::function<void(const std::shared_ptr<kit::ui::View>& mask)> setSongListMaskView;
    // quickPlay: play one of the user's lists from the host screen.
    std::function<void(const std::shared_ptr<kit::ui::ViewController>& host)> quickPlay;
};

// The process-wide slots.
[[nodiscard]] BrowseHooks& browseHooks();

// The calls the pages make through the slots (an empty slot: nothing).
void dismissSongListView();
// The root page controller's page indicator, while a page's list moves.
void rootAddNavView();
void rootRemoveNavView();

} // namespace qelu
