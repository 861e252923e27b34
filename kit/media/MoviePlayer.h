#pragma once
// The movie player: a content URL played by a simulated backend on the kit clock. Files are
// read for their header and are playable at once; streams are fetched over HTTP and become
// playable as their bytes arrive (or as a MediaProfile says). No frame is decoded: the view
// draws a test picture with the time.
//
// Notifications go through the default NotificationCenter with the player as sender, always
// posted to the main loop, never from inside the call that caused them. Destroying the player
// drops every post still pending, so it may be released inside its own handlers.
//
//   auto player = std::make_shared<kit::MoviePlayer>();
//   player->setMovieSourceType(kit::MovieSourceType::Streaming);
//   player->setContentURL(url);
//   center.addObserver(owner, kit::MoviePlayerLoadStateDidChangeNotification, player.get(), ...);
//   player->play();

#include "kit/base/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class HttpRequest;
class RunLoop;
class Timer;
struct MediaProfile;
namespace ui {
class View;
}

inline constexpr const char* MoviePlayerLoadStateDidChangeNotification =
    "MPMoviePlayerLoadStateDidChangeNotification";
inline constexpr const char* MoviePlayerPlaybackStateDidChangeNotification =
    "MPMoviePlayerPlaybackStateDidChangeNotification";
inline constexpr const char* MoviePlayerPlaybackDidFinishNotification =
    "MPMoviePlayerPlaybackDidFinishNotification";
// userInfo key of the finish notice: the MovieFinishReason as an integer.
inline constexpr const char* MoviePlayerPlaybackDidFinishReasonUserInfoKey =
    "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";

enum class MovieSourceType { Unknown = 0, File = 1, Streaming = 2 };
enum class MovieControlStyle { None = 0, Embedded = 1, Fullscreen = 2 };
// Load-state bits; the app compares the combined value (1, 3, 5).
enum MovieLoadState : int {
    MovieLoadStateUnknown = 0,
    MovieLoadStatePlayable = 1,
    MovieLoadStatePlaythroughOK = 2,
    MovieLoadStateStalled = 4,
};
enum class MoviePlaybackState { Stopped = 0, Playing = 1, Paused = 2 };
enum class MovieFinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };

class MoviePlayer {
public:
    // Test read-back of what the app asked of the player.
    struct Calls {
        int play = 0;
        int pause = 0;
        int stop = 0;
        std::vector<std::string> contentURLs;
        std::vector<double> initialTimeWrites;
        std::vector<double> currentTimeWrites;
    };

    MoviePlayer();
    explicit MoviePlayer(std::string contentURL);
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Setting the URL puts the player back to its first state (nothing prepared, stopped);
    // the initial playback time set before it is kept.
    void setContentURL(std::string url);
    [[nodiscard]] const std::string& contentURL() const { return url_; }
    void setMovieSourceType(MovieSourceType type) { sourceType_ = type; }
    [[nodiscard]] MovieSourceType movieSourceType() const { return sourceType_; }
    void setControlStyle(MovieControlStyle style) { controlStyle_ = style; }
    [[nodiscard]] MovieControlStyle controlStyle() const { return controlStyle_; }
    void setShouldAutoplay(bool on) { autoplay_ = on; }
    [[nodiscard]] bool shouldAutoplay() const { return autoplay_; }

    void play();
    void pause();
    void stop();
    [[nodiscard]] bool isPreparedToPlay() const { return prepared_; }
    // The medium's header has been read (a stream's first bytes arrived, a file was opened);
    // preparation may still wait for its start-up delay.
    [[nodiscard]] bool hasReadHeader() const { return headerRead_; }

    // -1 when unset. Only stored; used when the medium is prepared.
    void setInitialPlaybackTime(double seconds);
    [[nodiscard]] double initialPlaybackTime() const { return initialTime_; }
    // NaN until prepared. Setting it seeks, clamped to [0, duration].
    void setCurrentPlaybackTime(double seconds);
    [[nodiscard]] double currentPlaybackTime() const;
    // 0 until known.
    [[nodiscard]] double duration() const { return duration_; }
    [[nodiscard]] double playableDuration() const;
    [[nodiscard]] int loadState() const { return loadState_; }
    [[nodiscard]] MoviePlaybackState playbackState() const { return state_; }

    // A view that draws the current frame (a test picture with the time). Touches pass
    // through it; it takes subviews.
    [[nodiscard]] std::shared_ptr<ui::View> view() const { return view_; }

    // --- test controls ---
    [[nodiscard]] const Calls& calls() const { return calls_; }
    // Sets the load state as if the medium had reported it (posted like any change).
    void forceLoadState(int state);
    // Ends playback now: stopped, then did-finish with the reason.
    void forceFinish(MovieFinishReason reason);

private:
    friend class MoviePlayerView;
    void reset();
    void startPreparing();
    void probeAnswered(std::optional<double> headerDuration);
    void failPreparing(const std::string& why);
    void becomePrepared();
    void startByteBuffering();
    void bytesArrived(double fraction);
    void bytesFailed();

    // The model between events: current and playable move linearly from an anchor.
    void sync();
    void evaluate();
    void scheduleNextEvent();
    void update(); // sync has been done by the caller: evaluate and reschedule
    [[nodiscard]] bool timeRuns() const;
    [[nodiscard]] double bufferRate() const;
    [[nodiscard]] static bool networkAvailable();
    [[nodiscard]] bool isStream() const;
    [[nodiscard]] bool bufferAhead() const;
    [[nodiscard]] double threshold() const;
    [[nodiscard]] double scheduledPlayable(double now) const;
    void setLoadState(int state);
    void setPlaybackState(MoviePlaybackState state);
    void finish(MovieFinishReason reason);
    void notify(const char* name, Dictionary userInfo = {});
    void refreshView();

    std::shared_ptr<int> alive_; // posts, timers and answers hold it weakly
    std::shared_ptr<RunLoop> loop_;
    std::string url_;
    MovieSourceType sourceType_ = MovieSourceType::Unknown;
    MovieControlStyle controlStyle_ = MovieControlStyle::Embedded;
    bool autoplay_ = true;
    double initialTime_ = -1;
    std::optional<double> pendingSeek_;

    std::unique_ptr<MediaProfile> profile_;
    bool preparing_ = false;
    bool prepared_ = false;
    bool finishedOrFailed_ = false; // ended or failed: time stands until play() or a seek
    bool failed_ = false;
    double prepareStartedAt_ = 0;
    double preparedAt_ = 0;
    std::optional<double> knownDuration_;
    bool simulatedBuffer_ = false;
    bool bytesDone_ = false;
    bool bytesBroken_ = false;
    double byteFraction_ = 0;
    bool headerRead_ = false;
    bool networkUp_ = true; // as of the last sync: a change counts from then on

    double duration_ = 0;
    double current_ = 0; // at anchor_
    double playable_ = 0; // at anchor_
    double anchor_ = 0;
    int loadState_ = MovieLoadStateUnknown;
    MoviePlaybackState state_ = MoviePlaybackState::Stopped;
    bool wantsToPlay_ = false;

    std::shared_ptr<HttpRequest> probe_;
    std::shared_ptr<HttpRequest> transfer_;
    std::shared_ptr<Timer> eventTimer_;
    std::shared_ptr<Timer> prepareTimer_;
    std::shared_ptr<Timer> displayTimer_;
    std::shared_ptr<ui::View> view_;
    Calls calls_;
};

} // namespace kit
