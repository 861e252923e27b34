#pragma once
// What the root page controller and its main menu need from parts of the app that are built
// around them: the song-list popup and the personal page.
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

struct RootHooks {
    // SEAM(song-list popup): SongListManager sharedInstance dismissSongListView.
    std::function<void()> dismissSongListView;
    // SEAM(personal page): a new MyViewController from its interface file (the main menu's
    // entry for a logged-in user).
    std::function<std::shared_ptr<kit::ui::ViewController>()> makeMyViewController;
};

// The process-wide slots.
[[nodiscard]] RootHooks& rootHooks();

} // namespace qelu
