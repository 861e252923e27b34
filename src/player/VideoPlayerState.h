#pragma once
// The playback engine's states.

namespace qelu {

enum VideoPlayerState : int {
    VideoPlayerStateIdle = 0,       // nothing fetched or played; play starts a lookup
    VideoPlayerStateGettingUrl = 1, // the play-address lookup runs (or a local file was just chosen)
    VideoPlayerStateLoading = 2,    // the movie player has the content URL and loads
    VideoPlayerStatePlay = 3,       // playing; the time monitor runs
    VideoPlayerStatePause = 4,
};

} // namespace qelu
