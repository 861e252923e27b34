#pragma once
// The movie player: a content URL (a stream over HTTP or a local file) played by one of two
// backends, chosen per player:
//  - Mpv: real decoding on libmpv, picture and sound; it runs in real time, so tests that use
//    it wait for its notifications.
//  - Simulated: a model of a stream on the kit clock, for deterministic tests. Files are read
//    for their header and are playable at once; streams are fetched over HTTP and become
//    playable as their bytes arrive (or as a MediaProfile says); the view draws a test picture.
// Both report the same states for the same events: the contract the app's playback engine
// stands on.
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

class MovieEngine;
class RunLoop;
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
enum class MovieBackend { Simulated, Mpv };

// How far (seconds) a stream's buffer must run ahead of the playback time before it counts as
// "play-through OK" (a MediaProfile may say otherwise for the simulation).
inline constexpr double kPlayThroughThreshold = 5;

// How the picture kept up (the Mpv backend; the simulation decodes nothing).
struct MovieFrameStatistics {
    std::uint64_t shown = 0;   // frames drawn into the view's picture
    std::uint64_t dropped = 0; // frames mpv dropped to keep up with the sound
    double convertSeconds = 0; // CPU time spent scaling and converting frames for the view
};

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

    // A player of the default backend.
    MoviePlayer();
    explicit MoviePlayer(MovieBackend backend);
    explicit MoviePlayer(std::string contentURL);
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // The backend of players made without naming one: Simulated until the host (the app in a
    // window or headless) picks Mpv. Kept per set of shared instances, so every test starts
    // with the simulation.
    static void setDefaultBackend(MovieBackend backend);
    [[nodiscard]] static MovieBackend defaultBackend();
    // mpv's audio output for players made from now on: "null" (no sound: headless, tests, the
    // default) or "auto": what this machine has (a PulseAudio server, PipeWire's included, else
    // ALSA, else none), looked for once when the first player is made (see AudioOutput.h).
    // audioOutput() gives the output chosen.
    static void setAudioOutput(std::string output);
    [[nodiscard]] static std::string audioOutput();
    // Players of the Mpv backend alive now (the headless host lets real time pass for them).
    [[nodiscard]] static int livePlayers(MovieBackend backend);

    [[nodiscard]] MovieBackend backend() const { return backend_; }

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
    // Stops and goes back to the start; no finish notice.
    void stop();
    [[nodiscard]] bool isPreparedToPlay() const;
    // The medium's header has been read (a stream's first bytes arrived, a file was opened);
    // preparation may still wait for its start-up delay.
    [[nodiscard]] bool hasReadHeader() const;

    // -1 when unset. Only stored; used when the medium is prepared.
    void setInitialPlaybackTime(double seconds);
    [[nodiscard]] double initialPlaybackTime() const { return initialTime_; }
    // NaN until prepared. Setting it seeks, clamped to [0, duration].
    void setCurrentPlaybackTime(double seconds);
    [[nodiscard]] double currentPlaybackTime() const;
    // 0 until known.
    [[nodiscard]] double duration() const;
    // Seconds from the start that can play without waiting: the buffer's end for a stream,
    // the whole duration for a file; 0 until prepared.
    [[nodiscard]] double playableDuration() const;
    [[nodiscard]] int loadState() const { return loadState_; }
    [[nodiscard]] MoviePlaybackState playbackState() const { return state_; }
    // The volume the sound plays at, 0…1: the kit volume (MusicPlayer), followed as it changes
    // (the volume slider and the mute button set it).
    [[nodiscard]] double volume() const { return volume_; }
    // What the backend's audio output is set to now, 0…1 (mpv's own "volume", asked).
    [[nodiscard]] double outputVolume() const;

    // The view that shows the picture (the latest decoded frame, aspect-fit; the simulation's
    // test picture). Touches pass through it; it takes subviews.
    [[nodiscard]] std::shared_ptr<ui::View> view() const { return view_; }

    [[nodiscard]] MovieFrameStatistics frameStatistics() const;

    // --- test controls ---
    [[nodiscard]] const Calls& calls() const { return calls_; }
    // Sets the load state as if the medium had reported it (posted like any change).
    void forceLoadState(int state);
    // Ends playback now: stopped, then did-finish with the reason.
    void forceFinish(MovieFinishReason reason);

private:
    friend class MoviePlayerView;
    friend class SimulatedMovie;
    friend class MpvMovie;

    // What the backends report. Changes are posted (never from inside the call that caused them)
    // and only when the value changes.
    void reportLoadState(int state);
    void reportPlaybackState(MoviePlaybackState state);
    void reportFinish(MovieFinishReason reason);
    void refreshView();
    void notify(const char* name, Dictionary userInfo = {});
    void volumeChanged(double volume);
    // A stream (fetched as it plays) rather than a local file.
    [[nodiscard]] bool isStream() const;
    // "file:///a%20b/c.mp4" or "/a b/c.mp4" -> "/a b/c.mp4"; "" when it names no local path.
    [[nodiscard]] static std::string pathOfFileURL(const std::string& url);

    std::shared_ptr<int> alive_; // posts hold it weakly
    std::shared_ptr<RunLoop> loop_;
    MovieBackend backend_;
    std::string url_;
    MovieSourceType sourceType_ = MovieSourceType::Unknown;
    MovieControlStyle controlStyle_ = MovieControlStyle::Embedded;
    bool autoplay_ = true;
    double initialTime_ = -1;
    int loadState_ = MovieLoadStateUnknown;
    MoviePlaybackState state_ = MoviePlaybackState::Stopped;
    double volume_ = 1;
    std::shared_ptr<ui::View> view_;
    Calls calls_;
    std::unique_ptr<MovieEngine> engine_; // last: made after, and gone before, what it reads
};

} // namespace kit
