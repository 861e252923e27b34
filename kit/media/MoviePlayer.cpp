/*
 * Fronts a MovieEngine: commands go down to engine_, and what the engine finds comes back through
 * the report functions, which store the new state and post a notice to the main loop. Commands
 * such as play() and seeks are noted in calls_ before the engine acts. alive_ is the token by
 * which pending posts and the view tell whether the player still exists. The default backend and
 * audio output sit in a shared PlaybackChoice.
 */
#include "kit/media/MoviePlayer.h"

#include "kit/base/Shared.h"
#include "kit/base/Text.h"
#include "kit/base/Url.h"
#include "kit/media/AudioOutput.h"
#include "kit/media/MoviePlayerView.h"
#include "kit/media/MpvMovie.h"
#include "kit/media/MusicPlayer.h"
#include "kit/media/SimulatedMovie.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"

#include <atomic>
#include <cmath>

namespace kit {

namespace {

// What the host chose for the players it makes; a fresh set of shared instances starts over.
struct PlaybackChoice {
    MovieBackend backend = MovieBackend::Simulated;
    std::string audioOutput = "null";
};

std::atomic<int> liveMpvPlayers{0};

std::unique_ptr<MovieEngine> makeEngine(MovieBackend backend, MoviePlayer& player) {
    if (backend == MovieBackend::Mpv) return std::make_unique<MpvMovie>(player, MoviePlayer::audioOutput());
    return std::make_unique<SimulatedMovie>(player);
}

} // namespace

void MoviePlayer::setDefaultBackend(MovieBackend backend) { kit::shared<PlaybackChoice>()->backend = backend; }
MovieBackend MoviePlayer::defaultBackend() { return kit::shared<PlaybackChoice>()->backend; }
void MoviePlayer::setAudioOutput(std::string output) { kit::shared<PlaybackChoice>()->audioOutput = std::move(output); }
std::string MoviePlayer::audioOutput() {
    // The answer overwrites "auto", so later calls return it without probing; setting "auto" again
    // makes the next call look afresh.
    auto& choice = *kit::shared<PlaybackChoice>();
    // Looked for once, when the first player needs it: a launch that plays nothing never looks.
    if (choice.audioOutput == "auto") choice.audioOutput = chooseAudioOutput(systemAudioOutputProbe());
    return choice.audioOutput;
}

// Simulated players aren't counted: asking for them gives 0 however many exist.
int MoviePlayer::livePlayers(MovieBackend backend) {
    return backend == MovieBackend::Mpv ? liveMpvPlayers.load() : 0;
}

MoviePlayer::MoviePlayer() : MoviePlayer(defaultBackend()) {}

MoviePlayer::MoviePlayer(MovieBackend backend)
    : alive_(std::make_shared<int>(0)), loop_(RunLoop::mainShared()), backend_(backend) {
    // The view gets a bare pointer to the player, so it also gets alive_ to check before using it.
    view_ = std::make_shared<MoviePlayerView>(alive_, this);
    volume_ = MusicPlayer::applicationMusicPlayer().volume();
    engine_ = makeEngine(backend, *this);
    engine_->setVolume(volume_);
    if (backend_ == MovieBackend::Mpv) ++liveMpvPlayers;
    // Registered after engine_ is made, because volumeChanged() goes straight to the engine. A
    // notice without the volume parameter leaves the volume as it was.
    NotificationCenter::defaultCenter().addObserver(alive_, SystemVolumeDidChangeNotification, nullptr,
                                                    [this](const Notification& n) {
                                                        const Value* v = find(n.userInfo, AudioVolumeNotificationParameter);
                                                        if (v) volumeChanged(v->doubleValue());
                                                    });
}

MoviePlayer::MoviePlayer(std::string contentURL) : MoviePlayer() { setContentURL(std::move(contentURL)); }

MoviePlayer::~MoviePlayer() {
    alive_.reset(); // pending posts see the player gone
    engine_.reset();
    if (backend_ == MovieBackend::Mpv) --liveMpvPlayers;
}

// The states are set directly, not through the report functions, so a new URL posts no state
// notices from here. The engine is reset while url_ still holds the old address.
void MoviePlayer::setContentURL(std::string url) {
    calls_.contentURLs.push_back(url);
    loadState_ = MovieLoadStateUnknown;
    state_ = MoviePlaybackState::Stopped;
    engine_->reset();
    url_ = std::move(url);
    refreshView();
}

void MoviePlayer::play() {
    ++calls_.play;
    engine_->play();
}

void MoviePlayer::pause() {
    ++calls_.pause;
    engine_->pause();
}

void MoviePlayer::stop() {
    ++calls_.stop;
    engine_->stop();
}

bool MoviePlayer::isPreparedToPlay() const { return engine_->isPrepared(); }
bool MoviePlayer::hasReadHeader() const { return engine_->hasReadHeader(); }

void MoviePlayer::setInitialPlaybackTime(double seconds) {
    calls_.initialTimeWrites.push_back(seconds);
    initialTime_ = seconds;
}

// NaN is recorded in calls_ but goes no further, since MovieEngine::seek() must not be given it.
void MoviePlayer::setCurrentPlaybackTime(double seconds) {
    calls_.currentTimeWrites.push_back(seconds);
    if (std::isnan(seconds)) return;
    engine_->seek(seconds);
}

double MoviePlayer::currentPlaybackTime() const { return engine_->currentTime(); }
double MoviePlayer::duration() const { return engine_->duration(); }
double MoviePlayer::playableDuration() const { return engine_->playableDuration(); }
MovieFrameStatistics MoviePlayer::frameStatistics() const { return engine_->frameStatistics(); }
// A backend without an output volume of its own returns nothing; the volume last handed to it
// stands in.
double MoviePlayer::outputVolume() const { return engine_->outputVolume().value_or(volume_); }

// An explicit File type settles it. Otherwise the URL decides, whatever the type says: "/a.mp4" is
// local even when marked Streaming.
bool MoviePlayer::isStream() const {
    if (sourceType_ == MovieSourceType::File) return false;
    return !(text::hasPrefix(url_, "file://") || text::hasPrefix(url_, "/"));
}

std::string MoviePlayer::pathOfFileURL(const std::string& url) {
    if (text::hasPrefix(url, "/")) return url;
    if (!text::hasPrefix(url, "file://")) return {};
    std::string rest = url.substr(7);
    if (!text::hasPrefix(rest, "/")) {
        auto slash = rest.find('/'); // "file://localhost/path"
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    // Cut before decoding, so an escaped "%3F" in a file name survives as '?' instead of ending
    // the path.
    if (auto q = rest.find_first_of("?#"); q != std::string::npos) rest.resize(q);
    return url::decode(rest).value_or(std::string());
}

void MoviePlayer::forceLoadState(int state) { engine_->forceLoadState(state); }
void MoviePlayer::forceFinish(MovieFinishReason reason) { engine_->forceFinish(int(reason)); }

void MoviePlayer::volumeChanged(double volume) {
    volume_ = volume;
    engine_->setVolume(volume);
}

// ---- reporting

void MoviePlayer::reportLoadState(int state) {
    if (state == loadState_) return;
    loadState_ = state;
    notify(MoviePlayerLoadStateDidChangeNotification);
}

// The state changes at once but the notice comes later, so a handler that asks the player sees the
// state of that moment. If Playing and Paused are reported before the loop runs, both handlers'
// calls find Paused.
void MoviePlayer::reportPlaybackState(MoviePlaybackState state) {
    if (state == state_) return;
    state_ = state;
    notify(MoviePlayerPlaybackStateDidChangeNotification);
}

// Unlike the state reports this has nothing to compare with, so each call posts a notice;
// playbackState() is left to the engine to report.
void MoviePlayer::reportFinish(MovieFinishReason reason) {
    Dictionary info;
    info[MoviePlayerPlaybackDidFinishReasonUserInfoKey] = static_cast<int>(reason);
    notify(MoviePlayerPlaybackDidFinishNotification, std::move(info));
}

// The post carries its own copies of the name and dictionary. The sender is a bare pointer, passed
// on only after the alive_ check.
void MoviePlayer::notify(const char* name, Dictionary userInfo) {
    std::weak_ptr<int> alive = alive_;
    const void* sender = this;
    loop_->post([alive, sender, name = std::string(name), userInfo = std::move(userInfo)] {
        if (alive.expired()) return;
        NotificationCenter::defaultCenter().post(name, sender, userInfo);
    });
}

void MoviePlayer::refreshView() {
    if (view_) view_->setNeedsDisplay();
}

} // namespace kit
