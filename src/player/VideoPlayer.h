#pragma once
// The one playback engine: plays the queue's current MV. It looks up the MV's stream on the
// video-address server (or plays a downloaded file), chooses the stream by the user's
// quality, watches the movie player's load state, buffer and time on the kit clock, seeks,
// guards the mobile network with a prompt, and reports every state and time change to its
// one delegate.
//
// Callers always go through sharedInstance(): after stop() or end() the next call makes a
// fresh movie player and the engine reads idle, without a callback.

#include "src/model/Video.h"
#include "src/player/VideoPlayerDelegate.h"
#include "src/player/VideoPlayerState.h"
#include "src/protocol/ProtocolTools.h"
#include "src/widgets/MVAlertView.h"

#include "kit/base/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit {
class MoviePlayer;
struct Notification;
namespace ui {
class View;
}
} // namespace kit

namespace qelu {

class VideoPlayer : public ProtocolToolsDelegate,
                    public MVAlertViewDelegate,
                    public std::enable_shared_from_this<VideoPlayer> {
public:
    static constexpr const char* kGetPlayUrl = "getPlayUrl";
    static constexpr int kPromptTagBeforeLoading = 98;
    static constexpr int kPromptTagWhilePlaying = 99;
    static constexpr double kMonitorInterval = 1.0;
    static constexpr double kBufferPollInterval = 0.5;
    static constexpr const char* kSeekOverlayText = "正在加载中，请您耐心等候";
    static constexpr const char* kResumeToastFormat = "您上次观看到%@";

    VideoPlayer();
    ~VideoPlayer() override;

    // The engine, with a movie player made first when there is none.
    [[nodiscard]] static std::shared_ptr<VideoPlayer> sharedInstance();

    // 0: look the MV up; 3: pause; 4: play on; 1 and 2: nothing.
    void play();
    void pause();
    // Ends the current MV: play record, "playTime", the lookup cancelled, the movie player
    // released. The engine reads idle from then on, silently.
    void stop();
    // The current MV again from 0 (the state stays).
    void repeat();
    // Ends playback altogether: stop, the delegate dropped, the queue emptied.
    void end();

    void seekTo(double seconds);
    void beginSeek() { seeking_ = true; }
    void endSeek() { seeking_ = false; }
    // Before playing (states 0-2) the time to start at; while playing or paused a seek. Then
    // reports the time and the buffer.
    void setCurrentPlaybackTime(double seconds);
    [[nodiscard]] double currentPlaybackTime() const;
    // The user's new quality is already stored in "user_select_quality"; the argument is not
    // read. Plays the new stream from the same position, without a new lookup.
    void changeQuality(std::string_view quality);
    // Replays the callback of the present state, then the time and the buffer.
    void queryState();
    // Whether the streams of the current MV include this quality.
    [[nodiscard]] bool hasQuality(std::string_view quality) const;
    // The next lower quality ("wvga" -> "vga" -> "qvga" -> "wvga").
    [[nodiscard]] static std::string availableQuality(std::string_view quality);

    [[nodiscard]] int state() const { return state_; }
    [[nodiscard]] std::shared_ptr<kit::ui::View> view() const;
    [[nodiscard]] const std::shared_ptr<kit::MoviePlayer>& player() const { return player_; }
    [[nodiscard]] std::shared_ptr<VideoPlayerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<VideoPlayerDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] float lastVolume() const { return lastVolume_; }
    void setLastVolume(float volume) { lastVolume_ = volume; }
    [[nodiscard]] bool isPlayOffline() const { return isPlayOffline_; }
    [[nodiscard]] bool isChangeQuality() const { return isChangeQuality_; }
    [[nodiscard]] bool seeking() const { return seeking_; }
    [[nodiscard]] bool isStartPlay() const { return isStartPlay_; }
    [[nodiscard]] bool isShowingSeekOverlay() const { return seekOverlayShown_; }
    [[nodiscard]] const kit::Array& rfiles() const { return rfiles_; }

    // The stream for the stored quality: that quality first, then the lower ones, then the
    // higher ones; a stored value outside the three counts as "vga". Only object entries with
    // an http(s) "url" count. std::nullopt when none is usable.
    [[nodiscard]] static std::optional<std::string>
    selectStream(const kit::Array& rfiles, const std::optional<std::string>& storedQuality);
    // The "playTime" label of a position in seconds (NaN and negatives count as 0).
    [[nodiscard]] static std::string playTimeLabel(double seconds);
    // The play record's text for a position and a duration in milliseconds as text: "0" near
    // either end, else "%lf"; std::nullopt for a NaN position.
    [[nodiscard]] static std::optional<std::string> playRecordText(double seconds, const Text& durationMs);

    void protocolFinish(const kit::Dictionary& result) override;
    void protocolError(const kit::Dictionary& error) override;
    // The mobile-network prompt's answer: 0 quit (the delegate's exit), else play.
    void alertView(MVAlertView& alert, int buttonIndex) override;

private:
    using Callback = VideoPlayerDelegate::Callback;

    void makePlayer();
    void observe();
    void enterGettingUrl();
    void enterLoading();
    void enterPlay();
    void enterPause();
    void enterIdle();
    void videoUnavailable(const kit::Value* reply);
    void failLookup(int type);
    void selectPlayURL();
    void monitorPlaybackTime();
    void scheduleMonitor();
    void pollBuffer();
    void cancelDelayedRuns();
    void showSeekOverlay();
    void hideSeekOverlay();
    void showNetworkPrompt(int tag);
    [[nodiscard]] bool promptWanted() const;
    void addPlayRecord();
    void reportPlayTime();
    void loadStateChanged();
    void playbackDidFinish(const kit::Notification& n);
    void reachabilityChanged(const kit::Notification& n);
    void audioRouteChanged();
    void didBecomeActive();
    [[nodiscard]] double playableDuration() const;
    [[nodiscard]] VideoPtr video() const;
    // Sends a callback only when the delegate takes it.
    template <class F> void tell(Callback which, F&& call);
    void reportTime(double seconds);

    int state_ = VideoPlayerStateIdle;
    std::shared_ptr<kit::MoviePlayer> player_;
    std::weak_ptr<VideoPlayerDelegate> delegate_;
    std::shared_ptr<ProtocolTools> protocolTools_;
    kit::Array rfiles_;
    VideoPtr video_; // the MV the engine handles since the last lookup began
    float lastVolume_ = 0.2f;
    bool isPlayOffline_ = false;
    bool isChangeQuality_ = false;
    bool seeking_ = false;
    bool isStartPlay_ = false;
    bool seekOverlayShown_ = false;
    bool started_ = false;
    // Bumped by end(): a prompt answered after the player screen went away is ignored.
    std::uint64_t playbackGeneration_ = 0;
};

} // namespace qelu
