#pragma once
// Where the play queue came from. It decides which pages the queue fetches, which position
// is the last, the "play" label, and whether the engine looks the MV up at all.

#include <optional>
#include <string>

namespace qelu {

enum VideoSource : int {
    VideoSourceRecommend = 0, // home, category and search entries
    VideoSourceTop = 1,       // chart entry
    VideoSourceRandom = 2,    // random-watch page
    VideoSourceSongList = 3,  // song-list entries
    VideoSourceHistory = 4,   // play history
    VideoSourceOffline = 5,   // offline cache: plays the Video's own local file
};

// The label of the "play" event: "recommend", "top", "random", "songlist", "history",
// "offline"; nothing for a value outside the six.
[[nodiscard]] inline std::optional<std::string> playLabelForSource(int source) {
    switch (source) {
    case VideoSourceRecommend:
        return "recommend";
    case VideoSourceTop:
        return "top";
    case VideoSourceRandom:
        return "random";
    case VideoSourceSongList:
        return "songlist";
    case VideoSourceHistory:
        return "history";
    case VideoSourceOffline:
        return "offline";
    default:
        return std::nullopt;
    }
}

} // namespace qelu
