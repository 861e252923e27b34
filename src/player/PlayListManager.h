#pragma once
// The one play queue of the app: the MVs being played, the position that plays, the length
// the server reports, the play mode and where the queue came from. Sources with pages fetch
// further pages of 20 as the position nears the end of what is loaded, and tell the panels by
// notifications ("totalcount_fetched" before "playlist_changed").
//
// Every refill of the queue starts a new generation; a page reply of an older generation is
// dropped, so a late page of one list never lands in the next.

#include "src/model/SongList.h"
#include "src/model/Video.h"
#include "src/player/PlayMode.h"
#include "src/player/VideoSource.h"
#include "src/protocol/ProtocolTools.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qelu {

class PlayListManager : public ProtocolToolsDelegate, public std::enable_shared_from_this<PlayListManager> {
public:
    static constexpr const char* kPlayingVideoChanagedNotification = "playingVideoChanaged";
    static constexpr const char* kTotalcountFetchedNotification = "totalcount_fetched";
    static constexpr const char* kPlaylistChangedNotification = "playlist_changed";
    static constexpr int kPageSize = 20;
    // The info key that ties a page request to the queue it was asked for (never sent).
    static constexpr const char* kGenerationKey = "queueGeneration";

    PlayListManager();
    ~PlayListManager() override;

    // The process-wide queue; observes the reachability changes from its first use.
    [[nodiscard]] static std::shared_ptr<PlayListManager> sharedInstance();

    // The queue itself: entries fill it directly, page replies append to it.
    [[nodiscard]] std::vector<VideoPtr>& playList() { return playList_; }
    [[nodiscard]] const std::vector<VideoPtr>& playList() const { return playList_; }

    // Posts "playingVideoChanaged"; then, unless the source is offline, asks for a page when
    // fewer than 20 items lie ahead.
    void setPlayingItemIndex(int index);
    [[nodiscard]] int playingItemIndex() const { return playingItemIndex_; }
    // The item at the index; nullptr outside the loaded items (negative included).
    [[nodiscard]] VideoPtr playingVideo() const;
    // Steps by the play mode; nullptr when there is no next loaded item (the index stays).
    VideoPtr nextPlayItem();
    [[nodiscard]] bool isLast() const;
    // Sends the source's page request when more items exist and none is in flight.
    void updatePlayList();

    [[nodiscard]] int totalcount() const { return totalcount_; }
    void setTotalcount(int count) { totalcount_ = count; }
    [[nodiscard]] int playMode() const { return playMode_; }
    void setPlayMode(int mode) { playMode_ = mode; }
    [[nodiscard]] int videoSource() const { return videoSource_; }
    void setVideoSource(int source) { videoSource_ = source; }
    [[nodiscard]] const SongListPtr& songlist() const { return songlist_; }
    void setSonglist(SongListPtr list) { songlist_ = std::move(list); }
    [[nodiscard]] bool isGettingData() const { return isGettingData_; }

    // What the engine's `end` does to the queue: empty it, play mode 0, a new generation.
    void clearForEnd();
    // The random-watch refill: the list replaced under a new generation.
    void replacePlayList(std::vector<VideoPtr> videos);
    [[nodiscard]] std::uint64_t generation() const { return generation_; }

    void protocolFinish(const kit::Dictionary& result) override;
    void protocolError(const kit::Dictionary& error) override;

private:
    void start();
    void bumpGeneration();
    [[nodiscard]] bool isCurrent(const kit::Dictionary& info) const;
    [[nodiscard]] std::optional<kit::Dictionary> pageParams();

    std::vector<VideoPtr> playList_;
    int playingItemIndex_ = 0;
    int totalcount_ = 0;
    int playMode_ = PlayModeOrder;
    int videoSource_ = VideoSourceRecommend;
    SongListPtr songlist_;
    bool isGettingData_ = false;
    std::uint64_t generation_ = 0;
    std::shared_ptr<ProtocolTools> protocolUtils_;
    bool started_ = false;
};

} // namespace qelu
