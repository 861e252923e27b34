#pragma once
// The one way a screen starts playback: end the engine, fill the queue, set the position,
// present the full-screen player. Screens check their own precondition first; the browsing
// screens close the song-list panel between filling and presenting, so the two halves can
// also be called apart.

#include "src/model/SongList.h"
#include "src/model/Video.h"
#include "src/player/VideoSource.h"

#include <functional>
#include <memory>
#include <vector>

namespace kit::ui {
class ViewController;
}

namespace qelu {

class PlayerEntrySequence {
public:
    struct Entry {
        int source = VideoSourceRecommend;
        int totalcount = 0;
        std::vector<VideoPtr> videos;
        int index = 0;
        SongListPtr songlist; // song-list entries only
    };
    // Makes the full-screen player and presents it modally, animated, from the caller.
    using Presenter = std::function<void(const std::shared_ptr<kit::ui::ViewController>& from)>;

    PlayerEntrySequence() = delete;

    // End the engine, fill the queue, then set the index last (it reads the source and the
    // list, posts "playingVideoChanaged" and fetches a page when needed).
    static void fillQueue(const Entry& entry);
    // Present the player through the installed presenter; without one, the full-screen
    // VideoPlayerViewController, animated.
    static void presentPlayer(const std::shared_ptr<kit::ui::ViewController>& from);
    // Whether the player can come up over `from` now. While another screen is still sliding
    // up or down there, an entry is dropped whole: no queue filled, no page requested.
    [[nodiscard]] static bool canEnterFrom(const std::shared_ptr<kit::ui::ViewController>& from);
    // Whether an MV can start now: any with a network; without one only an MV the download
    // engine holds as downloaded, which plays from its file.
    [[nodiscard]] static bool isPlayableNow(const Video& video);
    // A tapped MV to play by itself: the queue gets just `video` (fillQueue) when it can play
    // now; otherwise the "nonetwork" toast shows in the window, the queue is left alone and the
    // answer is false.
    static bool fillQueueWithOne(const VideoPtr& video, int source, int totalcount);
    // Both halves in order, when the player can come up.
    static void perform(const Entry& entry, const std::shared_ptr<kit::ui::ViewController>& from);

    // Tests and other hosts may install their own presenter here (process-wide, reset with the
    // shared instances).
    static void setPresenter(Presenter presenter);
};

} // namespace qelu
