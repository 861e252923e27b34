#pragma once
// What the root page controller needs from parts of the app that are built around it: the
// floating main menu, the page indicator and the song-list popup.
// Each is one slot; an empty slot does nothing (or answers "none"), so the root runs before
// those parts exist, and tests fill the slots to watch. When a part lands it fills its slot,
// or replaces the slot's call in the root with a direct one. The slots live in a process-wide
// instance that test environments reset.

#include <functional>
#include <memory>

namespace kit::ui {
class View;
class ViewController;
} // namespace kit::ui

namespace qelu {

class MVRootViewController;

struct RootHooks {
    // SEAM(main menu): a NavToolsLogic made with the root as its controller; the root keeps it
    // alive for as long as it lives (MVRootViewController::navToolsLogic).
    std::function<std::shared_ptr<void>(MVRootViewController&)> makeNavToolsLogic;
    // action: expand (true) or collapse (false).
    std::function<void(MVRootViewController&, bool expand)> navToolsAction;
    // Entering the background: showEndView at (x, y + 42) of the menu button's origin, then
    // action with isExpand.
    std::function<void(MVRootViewController&)> navToolsEnterBackground;
    // showNavTool / hideNavTool: the menu button shown or hidden.
    std::function<void(MVRootViewController&, bool shown)> setNavToolShown;

    // SEAM(page indicator): NavUI freshUI with the page index now selected.
    std::function<void(kit::ui::View& navUI, int index)> navUIFreshUI;
    // SEAM(song-list popup): SongListManager sharedInstance dismissSongListView.
    std::function<void()> dismissSongListView;
};

// The process-wide slots.
[[nodiscard]] RootHooks& rootHooks();

} // namespace qelu
