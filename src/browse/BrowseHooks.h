#pragma once
// What the browsing pages need from parts of the app that are built around them: the offline
// cache screen, and, for the category page until it calls the store itself, the song-list
// store and its popup. Each is one slot; an empty slot does nothing, so the pages run before those parts
// exist, and tests fill the slots to watch. The slots live in a process-wide instance that
// test environments reset.

#include "kit/ui/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace kit::ui {
class View;
class ViewController;
} // namespace kit::ui

namespace qelu {

class Video;

struct BrowseHooks {
    // ---- SEAM(song-list popup): the category page's way to the song-list store until it
    // calls the store itself (the home page, the chart and the drag already do).
    std::function<void(const std::shared_ptr<kit::ui::View>& host, double bottomOffset)> showSongListView;
    std::function<void()> dismissSongListView;
    std::function<void(const std::string& flvid)> doCheckVideo;
    std::function<void(kit::ui::Point topLeft)> onThumbMoved;
    std::function<void(const std::shared_ptr<kit::ui::View>& thumb, const std::shared_ptr<Video>& video)>
        onThumbMoveEnd;
    std::function<void()> doGetAllSongListIfEmpty;

    // ---- The offline cache screen, presented modally by the caller.
    std::function<std::shared_ptr<kit::ui::ViewController>()> makeOfflineViewController;
};

// The process-wide slots.
[[nodiscard]] BrowseHooks& browseHooks();

// The category page's close of the song-list popup, through its slot (empty: nothing).
void dismissSongListView();
// The root page controller's page indicator, while a page's list moves.
void rootAddNavView();
void rootRemoveNavView();

} // namespace qelu
