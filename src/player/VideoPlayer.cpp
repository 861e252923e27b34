/*
 * Drives one movie player through a state machine: idle, looking up the play address, loading,
 * playing and paused. play() starts a lookup; an offline or downloaded MV skips the network, while
 * otherwise the reply passes through protocolFinish and selectPlayURL to enterLoading, and the
 * movie player's load-state notice moves the engine on to play. The delegate hears of state
 * changes and may act inside a callback, even dropping the movie player, so code after a callback
 * often checks state_ and player_ again. stop() and most finishes drop the movie player, and
 * sharedInstance() builds the next one, so callers must come through it.
 */
#include "src/player/VideoPlayer.h"

#include "src/model/VideoId.h"
#include "src/offline/DataManager.h"
#include "src/player/PlayListManager.h"
#include "src/player/PlayRecordManager.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/TextHUD.h"
#include "src/protocol/Tools.h"
#include "src/services/VVTools.h"

#include "kit/base/Config.h"
#include "kit/base/Json.h"
#include "kit/base/Shared.h"
#include "kit/base/Strings.h"
#include "kit/base/Text.h"
#include "kit/device/Device.h"
#include "kit/media/MoviePlayer.h"
#include "kit/net/Reachability.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/Analytics.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/View.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace qelu {

namespace {

// These names identify the delayed runs on the main run loop. A run must be scheduled and
// cancelled under the same name, or the cancel misses it.
constexpr const char* kMonitorRun = "monitorPlaybackTime";
constexpr const char* kBufferPoll = "pollBuffer";
constexpr const char* kClearSeeking = "clearSeeking";
constexpr const char* kAudioRouteChange = "audioRouteChange";
// Ordered from the larger picture to the smaller. selectStream walks this order, so a position
// here decides which stream is tried next.
constexpr std::array<const char*, 3> kQualities = {"wvga", "vga", "qvga"};

// Times shown or bucketed: a player not yet prepared reports NaN, which counts as 0.
double sane(double seconds) {
    return std::isnan(seconds) || seconds < 0 ? 0 : seconds;
}

bool isWebURL(std::string_view url) {
    auto lower = [](std::string_view s, std::string_view prefix) {
        if (s.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
        return true;
    };
    return lower(url, "http://") || lower(url, "https://");
}

std::string describe(const kit::Value* v) {
    return v ? kit::json::write(*v) : std::string("(null)");
}

// Maps the stored choice to its position in kQualities. An unset or unknown value gives 1, so a
// damaged setting still leads to a usable starting point.
int qualityIndex(const std::optional<std::string>& q) {
    for (std::size_t i = 0; i < kQualities.size(); ++i)
        if (q && *q == kQualities[i]) return int(i);
    return 1; // "vga", the default
}

} // namespace

VideoPlayer::VideoPlayer() = default;

// Pending runs, observers and requests all refer to this object, so each registration is withdrawn
// before the memory goes.
VideoPlayer::~VideoPlayer() {
    kit::RunLoop::main().cancelDelayedCalls(this);
    kit::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
    if (protocolTools_) protocolTools_->cancelAllProtocolRequest();
}

// Hands out the single engine and repairs it on the way: the request delegate is set once, and a
// movie player is made whenever the last one was dropped. The delegate is set here and not in the
// constructor because weak_from_this() is empty until a shared_ptr owns the object.
std::shared_ptr<VideoPlayer> VideoPlayer::sharedInstance() {
    auto engine = kit::shared<VideoPlayer>();
    if (!engine->started_) {
        engine->started_ = true;
        engine->protocolTools_ = ProtocolTools::sharedProtocolTools();
        engine->protocolTools_->setDelegate(engine->weak_from_this());
    }
    if (!engine->player_) engine->makePlayer();
    return engine;
}

// Resets the engine to idle around a new movie player. Autoplay is off because enterLoading and
// enterPlay decide when playing starts, and observe() comes last because it filters notices by the
// new player's address.
void VideoPlayer::makePlayer() {
    isPlayOffline_ = false;
    state_ = VideoPlayerStateIdle;
    player_ = std::make_shared<kit::MoviePlayer>();
    player_->setControlStyle(kit::MovieControlStyle::None);
    player_->setShouldAutoplay(false);
    player_->setInitialPlaybackTime(0);
    if (auto v = player_->view()) v->setUserInteractionEnabled(false);
    lastVolume_ = 0.2f;
    observe();
}

// Registers the handlers again for the present movie player. The earlier registrations go first,
// otherwise every new player would add another set and the app-wide notices would run their
// handlers several times.
void VideoPlayer::observe() {
    auto& center = kit::NotificationCenter::defaultCenter();
    center.removeObserver(static_cast<const void*>(this));
    // The handlers hold the engine weakly, so a registration neither keeps it alive nor calls into
    // it after it is gone.
    std::weak_ptr<VideoPlayer> weak = weak_from_this();
    auto on = [&](const char* name, const void* sender, void (VideoPlayer::*handler)()) {
        center.addObserver(weak, name, sender, [weak, handler](const kit::Notification&) {
            if (auto self = weak.lock()) ((*self).*handler)();
        });
    };
    // The movie notices are tied to this one sender, so a late notice from a player already
    // replaced is not taken for the present one. The app-wide notices below pass nullptr instead.
    const void* movie = player_.get();
    on(kit::MoviePlayerLoadStateDidChangeNotification, movie, &VideoPlayer::loadStateChanged);
    center.addObserver(weak, kit::MoviePlayerPlaybackDidFinishNotification, movie,
                       [weak](const kit::Notification& n) {
                           if (auto self = weak.lock()) self->playbackDidFinish(n);
                       });
    // The playback-state change and will-resign-active need no handling.
    center.addObserver(weak, kit::MoviePlayerPlaybackStateDidChangeNotification, movie,
                       [](const kit::Notification&) {});
    center.addObserver(weak, kit::ApplicationWillResignActiveNotification, nullptr,
                       [](const kit::Notification&) {});
    on(kit::ApplicationDidBecomeActiveNotification, nullptr, &VideoPlayer::didBecomeActive);
    on(kAudioRouteChange, nullptr, &VideoPlayer::audioRouteChanged);
    center.addObserver(weak, kit::Reachability::kReachabilityChangedNotification, nullptr,
                       [weak](const kit::Notification& n) {
                           if (auto self = weak.lock()) self->reachabilityChanged(n);
                       });
}

// Calls the listener only if it still exists and says it answers this callback. The locked pointer
// keeps the listener alive during the call, even if the callback ends the playback and clears
// delegate_.
template <class F> void VideoPlayer::tell(Callback which, F&& call) {
    auto d = delegate_.lock();
    if (d && d->answers(which)) call(*d);
}

// video_ is the MV fixed when its lookup began. Before any lookup, and after end(), the queue's
// current MV stands in.
VideoPtr VideoPlayer::video() const {
    return video_ ? video_ : PlayListManager::sharedInstance()->playingVideo();
}

std::shared_ptr<kit::ui::View> VideoPlayer::view() const {
    return player_ ? player_->view() : nullptr;
}

double VideoPlayer::playableDuration() const {
    return player_ ? sane(player_->playableDuration()) : 0;
}

// ---- Playing and pausing

void VideoPlayer::play() {
    switch (state_) {
    case VideoPlayerStateIdle:
        enterGettingUrl();
        break;
    case VideoPlayerStatePlay:
        enterPause();
        break;
    case VideoPlayerStatePause:
        enterPlay();
        break;
    default:
        break;
    }
}

void VideoPlayer::pause() {
    enterPause();
}

// Decides where the MV comes from: the offline queue, a finished download, or a lookup over the
// network. The first two go straight to loading; the third waits in this state for protocolFinish
// or protocolError.
void VideoPlayer::enterGettingUrl() {
    auto queue = PlayListManager::sharedInstance();
    state_ = VideoPlayerStateGettingUrl;
    // The streams of the MV before must never serve a quality change of this one.
    rfiles_.clear();
    video_ = queue->playingVideo();
    tell(Callback::onPlayerEnterGettingUrlState, [](auto& d) { d.onPlayerEnterGettingUrlState(); });
    if (auto label = playLabelForSource(queue->videoSource()))
        kit::Analytics::shared().event("play", *label);
    else
        kit::Analytics::shared().event("play");
    // The callback above may have stopped the engine or moved it to another state. Going on would
    // then start a lookup nobody is waiting for, or use a null player.
    if (state_ != VideoPlayerStateGettingUrl || !player_) return; // the delegate acted

    VideoPtr v = video_;
    if (!v) return videoUnavailable(nullptr);
    if (queue->videoSource() == VideoSourceOffline) {
        if (!v->playURL || v->playURL->empty()) return videoUnavailable(nullptr);
        isPlayOffline_ = true;
        player_->setMovieSourceType(kit::MovieSourceType::File);
        return enterLoading();
    }
    // The id becomes a request path and a file name: anything but a plain token is refused
    // before either is built.
    if (!v->flvid || !isSafeVideoId(*v->flvid)) return videoUnavailable(nullptr);
    // This local address is provisional. If the MV turns out not to be downloaded, selectPlayURL
    // replaces it with a stream address.
    if (auto path = videoFilePath(Tools::downloadFinishedPath(), *v->flvid))
        v->playURL = fileURLWithPath(*path);
    if (DataManager::sharedInstance()->isVideoAlreadyDownloadByVideo(*v)) {
        player_->setMovieSourceType(kit::MovieSourceType::File);
        isPlayOffline_ = true;
        return enterLoading();
    }
    // On a mobile network the user may have to agree first. The engine returns to idle before the
    // dialog opens, so that the answer's play() begins the lookup afresh; by then the prompt is
    // marked as shown and only the toast appears.
    if (Tools::reachabilityStatus() == kit::ReachableViaWWAN) {
        if (promptWanted()) {
            enterIdle();
            showNetworkPrompt(kPromptTagBeforeLoading);
            return;
        }
        Tools::showToastInWindow(kit::localizedString("3gwetwork"));
    }
    player_->setMovieSourceType(kit::MovieSourceType::Streaming);
    std::string url = kit::Config::current().host("video") + "/mobile/" + *v->flvid + "/?src=3gapi";
    auto self = shared_from_this(); // a no-network failure arrives before the call returns
    auto client = protocolTools_;
    client->requestWithProtocol(url, kit::Dictionary{{"protocol", kit::Value(kGetPlayUrl)}});
}

// Takes the reply to the address lookup. A reply of another protocol, or one that arrives after
// the engine left the lookup state, is dropped so that it can't start loading the wrong thing.
void VideoPlayer::protocolFinish(const kit::Dictionary& result) {
    if (kit::stringAt(result, "protocol") != std::optional<std::string>(kGetPlayUrl)) return;
    if (state_ != VideoPlayerStateGettingUrl || !player_) return;
    const kit::Value* reply = kit::find(result, "result");
    // A reply that is not an object (not JSON at all, say) is a failed lookup, not a reason
    // to wait for ever.
    if (!reply || !reply->isDictionary()) return failLookup(NetworkResultServerError);
    const kit::Value* info = reply->find("info");
    if (!info || !info->isDictionary()) return videoUnavailable(reply);
    VideoPtr v = video();
    // These two ids are kept on the MV because enterLoading passes them to the play report.
    if (v) {
        v->textid = Video::stringWithObject(info->find("textid"));
        v->cid = Video::stringWithObject(info->find("cid"));
    }
    const kit::Value* files = info->find("rfiles");
    if (!files || !files->isArray()) return videoUnavailable(reply);
    rfiles_ = *files->array();
    selectPlayURL();
}

// Every protocol error is recorded, but only a failed address lookup that is still awaited changes
// the engine. An error without a type counts as a failed request.
void VideoPlayer::protocolError(const kit::Dictionary& error) {
    ProtocolTools::recordProtocolError(error);
    if (kit::stringAt(error, "protocol") != std::optional<std::string>(kGetPlayUrl)) return;
    if (state_ != VideoPlayerStateGettingUrl) return;
    const kit::Value* type = kit::find(error, "NetworkResultType");
    failLookup(type ? type->intValue() : NetworkResultRequestFailed);
}

void VideoPlayer::failLookup(int type) {
    tell(Callback::onFailGetPlayUrl, [type](auto& d) { d.onFailGetPlayUrl(type); });
    // Idle whether or not anybody took the failure: a lookup that ended must not leave the
    // loading screen up.
    if (state_ == VideoPlayerStateGettingUrl) enterIdle();
}

// Reports an MV that has no playable address, with the server's reply as the error detail, or
// "(null)" when there was none.
void VideoPlayer::videoUnavailable(const kit::Value* reply) {
    kit::Dictionary attributes{{"errorInfo", kit::Value(describe(reply))}};
    VideoPtr v = video();
    if (v && v->flvid) attributes["flvid"] = *v->flvid;
    kit::Analytics::shared().event("getPlayUrlError", attributes);
    tell(Callback::onVideoUnavailable, [](auto& d) { d.onVideoUnavailable(); });
}

// Looks for the stored quality first, then the smaller ones, then the larger ones. With "vga"
// stored the order is vga, qvga, wvga; with "qvga" it is qvga, vga, wvga. Nothing is returned only
// when no entry of the three types has a web address.
std::optional<std::string> VideoPlayer::selectStream(const kit::Array& rfiles,
                                                     const std::optional<std::string>& storedQuality) {
    auto streamOf = [&](const char* quality) -> std::optional<std::string> {
        for (const kit::Value& entry : rfiles) {
            // Entries come from a server reply, so the shape of each is tested before use, and a
            // malformed one is passed over without giving up on the rest.
            if (!entry.isDictionary()) continue;
            const kit::Value* type = entry.find("type");
            if (!type || !type->isString() || *type->string() != quality) continue;
            const kit::Value* url = entry.find("url");
            // Only web streams play: a "file:" or other scheme from a reply counts as absent.
            if (url && url->isString() && isWebURL(*url->string())) return *url->string();
        }
        return std::nullopt;
    };
    int start = qualityIndex(storedQuality);
    for (int i = start; i < int(kQualities.size()); ++i)
        if (auto s = streamOf(kQualities[std::size_t(i)])) return s;
    // Counts down from just above the stored quality, so the nearest larger picture wins over the
    // largest.
    for (int i = start - 1; i >= 0; --i)
        if (auto s = streamOf(kQualities[std::size_t(i)])) return s;
    return std::nullopt;
}

// Turns the streams of the last reply into the MV's address and starts loading. The network is
// tested again because it may have gone since the request was sent.
void VideoPlayer::selectPlayURL() {
    if (Tools::reachabilityStatus() == kit::NotReachable) {
        tell(Callback::onFailGetPlayUrl, [](auto& d) { d.onFailGetPlayUrl(NetworkResultNoNetwork); });
        if (state_ == VideoPlayerStateGettingUrl) enterIdle();
        return;
    }
    auto stream = selectStream(rfiles_, StorageTools::stringForKey("user_select_quality"));
    if (!stream) return videoUnavailable(nullptr);
    if (VideoPtr v = video()) v->playURL = *stream;
    enterLoading();
}

// Gives the address to the movie player and starts it. The engine stays in loading until
// loadStateChanged sees that enough is buffered; isStartPlay_ is cleared here so that this wait
// applies to each new load.
void VideoPlayer::enterLoading() {
    state_ = VideoPlayerStateLoading;
    isStartPlay_ = false;
    if (isPlayOffline_) rfiles_.clear(); // a local file has no streams to change to
    tell(Callback::onPlayerEnterLoadingState, [](auto& d) { d.onPlayerEnterLoadingState(); });
    if (state_ != VideoPlayerStateLoading || !player_) return; // the delegate acted
    VideoPtr v = video();
    player_->setContentURL(v && v->playURL ? *v->playURL : std::string());
    // An MV opened from the history resumes at its recorded time. The engine is still loading, so
    // the time is stored as the initial one, and the toast is left out for a quality change, where
    // the user never left the MV.
    if (PlayListManager::sharedInstance()->videoSource() == VideoSourceHistory && v && v->flvid) {
        double t = 0;
        if (auto stored = PlayRecordManager::sharedInstance()->getHistoryTime(*v->flvid))
            t = sane(kit::text::doubleValue(*stored));
        player_->setInitialPlaybackTime(t);
        setCurrentPlaybackTime(t);
        if (t > 0.1 && !isChangeQuality_) {
            std::string text = kResumeToastFormat;
            // The format must contain "%@". Without it find() gives npos and replace() throws
            // std::out_of_range.
            text.replace(text.find("%@"), 2, Tools::formatTime(Tools::wholeSeconds(t)));
            Tools::showToastInWindow(text);
        }
    }
    if (!player_) return;
    player_->play();
    if (v) VVTools::sharedInstance()->reportVV(v->flvid, v->cid, v->textid, "");
}

// The state is set before the player is started, so a notice sent during that call already finds
// the engine in play.
void VideoPlayer::enterPlay() {
    state_ = VideoPlayerStatePlay;
    if (player_) player_->play();
    monitorPlaybackTime();
    tell(Callback::onPlayerEnterPlayState, [](auto& d) { d.onPlayerEnterPlayState(); });
}

// The monitor is not cancelled here, so the buffered length goes on being reported while the MV is
// paused.
void VideoPlayer::enterPause() {
    state_ = VideoPlayerStatePause;
    if (player_) player_->pause();
    tell(Callback::onPlayerEnterPauseState, [](auto& d) { d.onPlayerEnterPauseState(); });
}

// Stops the time monitor and clears the local-file flag, so the next lookup decides afresh whether
// it plays a file or a stream.
void VideoPlayer::enterIdle() {
    state_ = VideoPlayerStateIdle;
    isPlayOffline_ = false;
    kit::RunLoop::main().cancelDelayedCalls(this, kMonitorRun);
    tell(Callback::onPlayerEnterIdleState, [](auto& d) { d.onPlayerEnterIdleState(); });
}

// ---- Ending

void VideoPlayer::addPlayRecord() {
    VideoPtr v = video();
    if (!v || !v->flvid || !player_) return;
    auto text = playRecordText(player_->currentPlaybackTime(), v->duration);
    if (!text) return;
    PlayRecordManager::sharedInstance()->addRecord(*text, *v->flvid);
}

// Gives the time to store for resuming, in seconds, or nothing when the position is unknown. The
// duration is in milliseconds: with "240000", a time of 100 gives "100.000000", while 238.5 gives
// "0" because 240.5 passes the end. A missing duration counts as 0 and so also gives "0".
std::optional<std::string> VideoPlayer::playRecordText(double t, const Text& durationMs) {
    if (std::isnan(t)) return std::nullopt;
    double duration = durationMs ? kit::text::doubleValue(*durationMs) : 0;
    if (t <= 0.1 || t + 2.0 > duration * 0.001) return std::string("0");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lf", t);
    return std::string(buf);
}

// Sorts a position into a bucket for the statistics. An upper bound belongs to its own bucket, so
// 10 gives "0-10s" and 60 gives "30-60s", except at the top, where exactly 480 gives ">480s".
std::string VideoPlayer::playTimeLabel(double seconds) {
    float t = float(sane(seconds));
    if (t <= 10) return "0-10s";
    if (t <= 30) return "10-30s";
    if (t <= 60) return "30-60s";
    if (t <= 120) return "60-120s";
    if (t <= 240) return "120-240s";
    if (t < 480) return "240-480s";
    return ">480s";
}

void VideoPlayer::reportPlayTime() {
    kit::Analytics::shared().event("playTime", playTimeLabel(player_ ? player_->currentPlaybackTime() : 0));
}

void VideoPlayer::cancelDelayedRuns() {
    auto& loop = kit::RunLoop::main();
    loop.cancelDelayedCalls(this, kMonitorRun);
    loop.cancelDelayedCalls(this, kBufferPoll);
    loop.cancelDelayedCalls(this, kClearSeeking);
}

// Ends playback and drops the movie player, keeping the delegate and the MV. The record and the
// statistics come first because both read the position from the player that is released below.
void VideoPlayer::stop() {
    addPlayRecord();
    reportPlayTime();
    if (protocolTools_) protocolTools_->cancelProtocolRequest(kGetPlayUrl);
    // The delayed runs would outlive the movie player; the next entry into play starts the
    // monitor again at once. A seek still waiting for its buffer ends with the player.
    cancelDelayedRuns();
    seeking_ = false;
    // This has to precede the release of the player: the overlay is found through view(), which is
    // null once player_ is gone.
    hideSeekOverlay();
    if (player_) {
        if (auto v = player_->view()) v->removeFromSuperview();
        player_->pause();
        // Systems before 7.0 get an explicit stop as well; later ones are only paused before the
        // release.
        if (kit::text::compareVersions(kit::Device::current().systemVersion(), "7.0") < 0) player_->stop();
        player_.reset();
    }
    // Callers always come back through sharedInstance, which reads idle from here on.
    state_ = VideoPlayerStateIdle;
}

// Starts the same MV again from the beginning on the present player, without a new lookup. The
// position is recorded before it is set to zero.
void VideoPlayer::repeat() {
    addPlayRecord();
    if (protocolTools_) protocolTools_->cancelProtocolRequest(kGetPlayUrl);
    if (!player_) return;
    player_->pause();
    player_->setCurrentPlaybackTime(0);
    setCurrentPlaybackTime(0);
    kit::RunLoop::main().cancelDelayedCalls(this, kMonitorRun);
    monitorPlaybackTime();
    if (player_) player_->play();
}

// Leaves the player screen for good: besides stopping, it forgets the listener, the MV and the
// observers. The next sharedInstance() finds no movie player, makes one and so registers the
// observers again.
void VideoPlayer::end() {
    stop();
    delegate_.reset();
    video_.reset();
    // Makes an open network dialog stale, since alertView compares the number stored in the dialog
    // with this one.
    ++playbackGeneration_;
    PlayListManager::sharedInstance()->clearForEnd();
    kit::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

// ---- Time, seeking and quality

double VideoPlayer::currentPlaybackTime() const {
    if (!player_) return 0;
    if (state_ <= VideoPlayerStateLoading) {
        double t = player_->initialPlaybackTime();
        return t < 0 ? 0 : t;
    }
    return player_->currentPlaybackTime();
}

void VideoPlayer::reportTime(double seconds) {
    double buffered = playableDuration();
    tell(Callback::onPlaybackTimeChange, [seconds](auto& d) { d.onPlaybackTimeChange(sane(seconds)); });
    tell(Callback::onPlayCacheDurationChange, [buffered](auto& d) { d.onPlayCacheDurationChange(buffered); });
}

void VideoPlayer::setCurrentPlaybackTime(double seconds) {
    if (!player_) return;
    // Before playback the time is stored as the starting point, so a position set on an idle
    // engine survives until the MV loads.
    if (state_ <= VideoPlayerStateLoading)
        player_->setInitialPlaybackTime(seconds);
    else
        player_->setCurrentPlaybackTime(seconds);
    reportTime(seconds);
}

// Reports the time and the buffered length, then schedules itself again until the end is reached.
// The duration is cut to whole seconds: "240500" gives 240, so the chain stops once the position
// is at 240.
void VideoPlayer::monitorPlaybackTime() {
    if (!player_) return;
    double now = currentPlaybackTime();
    // During a seek the position may not have settled, so the listener gets no time reports that
    // could pull its slider back.
    if (!seeking_)
        tell(Callback::onPlaybackTimeChange, [now](auto& d) { d.onPlaybackTimeChange(sane(now)); });
    double buffered = playableDuration();
    tell(Callback::onPlayCacheDurationChange, [buffered](auto& d) { d.onPlayCacheDurationChange(buffered); });
    if (!player_) return; // the delegate stopped the MV
    VideoPtr v = video();
    std::int64_t end = v && v->duration ? kit::text::integerValue(*v->duration) / 1000 : 0;
    if (currentPlaybackTime() < double(end)) scheduleMonitor();
}

void VideoPlayer::scheduleMonitor() {
    auto& loop = kit::RunLoop::main();
    // One chain at a time: a pause and play again must not start a second one.
    loop.cancelDelayedCalls(this, kMonitorRun);
    std::weak_ptr<VideoPlayer> weak = weak_from_this();
    loop.performAfterDelay(weak, kMonitorRun, kMonitorInterval, [weak] {
        if (auto self = weak.lock()) self->monitorPlaybackTime();
    });
}

// Moves to a position and holds the movie player paused until the buffer reaches it; pollBuffer
// then resumes. state_ is left alone, so pollBuffer can tell whether the MV was playing or paused
// before.
void VideoPlayer::seekTo(double seconds) {
    if (!player_) return;
    // With one MV on repeat, a seek into the last second starts it over: for a length of 200
    // seconds, a seek to 199.5 does so and one to 198 does not.
    if (PlayListManager::sharedInstance()->playMode() == PlayModeRepeatOne &&
        seconds > player_->duration() - 1.0) {
        seeking_ = false;
        repeat();
        return;
    }
    seeking_ = true;
    setCurrentPlaybackTime(seconds);
    if (!player_) return;
    if (sane(player_->currentPlaybackTime()) > playableDuration()) showSeekOverlay();
    player_->pause();
    pollBuffer();
}

// Checks whether the buffer has reached the position and, if not, asks again after a short delay.
// Cancelling the pending run first keeps to a single chain when a new seek arrives during the
// wait.
void VideoPlayer::pollBuffer() {
    auto& loop = kit::RunLoop::main();
    loop.cancelDelayedCalls(this, kBufferPoll);
    if (!player_) return;
    std::weak_ptr<VideoPlayer> weak = weak_from_this();
    if (playableDuration() >= sane(player_->currentPlaybackTime())) {
        // Only an MV that was playing is resumed; one the user paused stays paused at its new
        // position.
        if (state_ == VideoPlayerStatePlay) player_->play();
        hideSeekOverlay();
        // Time reports stay off for one more second after the buffer catches up, then the monitor
        // takes over again.
        loop.performAfterDelay(weak, kClearSeeking, 1.0, [weak] {
            if (auto self = weak.lock()) self->seeking_ = false;
        });
    } else {
        loop.performAfterDelay(weak, kBufferPoll, kBufferPollInterval, [weak] {
            if (auto self = weak.lock()) self->pollBuffer();
        });
    }
}

void VideoPlayer::showSeekOverlay() {
    // The flag keeps repeated stall notices from stacking overlays, and lets hideSeekOverlay leave
    // alone a HUD that was not put up here.
    if (seekOverlayShown_) return;
    seekOverlayShown_ = true;
    auto v = view();
    if (!v) return;
    kit::ui::ProgressHUD::hideHUDForView(*v, false);
    auto hud = showTextHUD(*v, kSeekOverlayText);
    hud->removeFromSuperViewOnHide = true;
}

void VideoPlayer::hideSeekOverlay() {
    if (!seekOverlayShown_) return;
    seekOverlayShown_ = false;
    if (auto v = view()) kit::ui::ProgressHUD::hideHUDForView(*v, true);
}

// Changes the stream of the running MV by rebuilding the player: position, MV and streams are
// saved, stop() drops the old player and a new one loads the chosen address. The quality itself is
// read from the settings, so the caller must store the choice before calling.
void VideoPlayer::changeQuality(std::string_view) {
    // Without streams of this MV (still looking it up, or playing a file) the stored choice
    // waits for the next lookup.
    if (state_ < VideoPlayerStateLoading || isPlayOffline_ || rfiles_.empty() || !player_) return;
    isChangeQuality_ = true;
    double t = currentPlaybackTime();
    VideoPtr v = video();
    kit::Array files = rfiles_;
    stop();
    auto self = sharedInstance(); // a new movie player, idle
    video_ = v;
    rfiles_ = std::move(files);
    // The new engine state is idle, so this sets the starting point for the load below and
    // playback goes on from where it was.
    setCurrentPlaybackTime(t);
    auto stream = selectStream(rfiles_, StorageTools::stringForKey("user_select_quality"));
    if (stream && v) {
        v->playURL = *stream;
        player_->setMovieSourceType(kit::MovieSourceType::Streaming);
        enterLoading();
    }
    isChangeQuality_ = false;
}

bool VideoPlayer::hasQuality(std::string_view quality) const {
    for (const kit::Value& entry : rfiles_) {
        if (!entry.isDictionary()) continue;
        const kit::Value* type = entry.find("type");
        if (type && type->isString() && *type->string() == quality) return true;
    }
    return false;
}

std::string VideoPlayer::availableQuality(std::string_view quality) {
    if (quality == "wvga") return "vga";
    if (quality == "vga") return "qvga";
    return "wvga";
}

// Repeats the callback of the present state, and then the times, for a listener that attached
// after the change itself was announced.
void VideoPlayer::queryState() {
    switch (state_) {
    case VideoPlayerStateIdle:
        tell(Callback::onPlayerEnterIdleState, [](auto& d) { d.onPlayerEnterIdleState(); });
        break;
    case VideoPlayerStateGettingUrl:
        tell(Callback::onPlayerEnterGettingUrlState, [](auto& d) { d.onPlayerEnterGettingUrlState(); });
        break;
    case VideoPlayerStateLoading:
        tell(Callback::onPlayerEnterLoadingState, [](auto& d) { d.onPlayerEnterLoadingState(); });
        break;
    case VideoPlayerStatePlay:
        tell(Callback::onPlayerEnterPlayState, [](auto& d) { d.onPlayerEnterPlayState(); });
        break;
    case VideoPlayerStatePause:
        tell(Callback::onPlayerEnterPauseState, [](auto& d) { d.onPlayerEnterPauseState(); });
        break;
    default:
        break;
    }
    reportTime(currentPlaybackTime());
}

// ---- The movie player's and the app's notices

void VideoPlayer::loadStateChanged() {
    if (!player_) return;
    // The load state is a set of flags and each case matches one exact combination, so any other
    // mix is ignored.
    switch (player_->loadState()) {
    case kit::MovieLoadStatePlayable | kit::MovieLoadStatePlaythroughOK:
        hideSeekOverlay();
        if (state_ == VideoPlayerStateLoading)
            enterPlay();
        else if (state_ == VideoPlayerStatePlay && !isStartPlay_ && player_)
            player_->play(); // paused and resumed while it loaded
        // In pause the player stays paused: the engine and the player must agree.
        isStartPlay_ = true;
        break;
    case kit::MovieLoadStatePlayable:
        if (!isStartPlay_)
            player_->pause(); // wait for play-through before starting
        else if (sane(player_->currentPlaybackTime()) > playableDuration())
            showSeekOverlay();
        break;
    case kit::MovieLoadStatePlayable | kit::MovieLoadStateStalled:
        if (Tools::reachabilityStatus() == kit::NotReachable && !isPlayOffline_)
            tell(Callback::onNetworkDisable, [](auto& d) { d.onNetworkDisable(); });
        break;
    default:
        break;
    }
}

// Clears up after the movie player finished. A notice without a usable reason counts as a normal
// end.
void VideoPlayer::playbackDidFinish(const kit::Notification& n) {
    if (!player_) return;
    const kit::Value* reason = kit::find(n.userInfo, kit::MoviePlayerPlaybackDidFinishReasonUserInfoKey);
    const auto why = reason && reason->isNumber() ? kit::MovieFinishReason(reason->intValue())
                                                  : kit::MovieFinishReason::PlaybackEnded;
    // Remembered before the callbacks and enterIdle, which may change or clear the flag, because
    // the error branch still has to know whether a file was playing.
    const bool localFile = isPlayOffline_;
    player_->setInitialPlaybackTime(0);
    player_->setCurrentPlaybackTime(0);
    tell(Callback::onPlaybackTimeChange, [](auto& d) { d.onPlaybackTimeChange(0); });
    tell(Callback::onPlayCacheDurationChange, [](auto& d) { d.onPlayCacheDurationChange(0); });
    // From system 6.0 on the movie player is not used again after a finish. It is dropped with its
    // delayed runs, and the next sharedInstance() makes a new one.
    if (player_ && kit::text::compareVersions(kit::Device::current().systemVersion(), "6.0") >= 0) {
        cancelDelayedRuns();
        seeking_ = false;
        hideSeekOverlay();
        if (auto v = player_->view()) v->removeFromSuperview();
        player_.reset();
    }
    if (why == kit::MovieFinishReason::PlaybackError) {
        // A stream that can't be played is a failure of this MV, not its end: the failure's
        // toast, and nothing more until the listener acts (no step, no new lookup).
        // A downloaded file that fails is no download: the MV can be downloaded again.
        if (VideoPtr v = video(); localFile && v && v->flvid)
            DataManager::sharedInstance()->dropUnplayableDownload(*v->flvid);
        tell(Callback::onFailGetPlayUrl, [](auto& d) { d.onFailGetPlayUrl(NetworkResultRequestFailed); });
        enterIdle();
        return;
    }
    // Idle comes before the end is announced, so a listener that calls play() for the next MV from
    // that callback starts a lookup and is not ignored.
    enterIdle();
    // Only an MV that played to its end moves the queue on.
    if (why == kit::MovieFinishReason::PlaybackEnded)
        tell(Callback::onPlaybackDidFinish, [](auto& d) { d.onPlaybackDidFinish(); });
}

// Reaching WiFi clears the mark that the prompt was shown, so the next change to a mobile network
// asks again. On that change a playing stream is paused until the user answers; a local file plays
// on.
void VideoPlayer::reachabilityChanged(const kit::Notification& n) {
    const kit::Value* status = kit::find(n.userInfo, "status");
    int s = status ? status->intValue() : kit::NotReachable;
    if (s == kit::ReachableViaWiFi) {
        StorageTools::saveValueWithKey("wwan_alert_in_player_showed", kit::Value("no"));
    } else if (s == kit::ReachableViaWWAN && state_ == VideoPlayerStatePlay && !isPlayOffline_ &&
               promptWanted()) {
        enterPause();
        showNetworkPrompt(kPromptTagWhilePlaying);
    }
}

void VideoPlayer::audioRouteChanged() {
    if (state_ == VideoPlayerStatePlay) enterPause();
}

// Restarts the movie player after the app returns to the front. It is called directly, not through
// enterPause and enterPlay, so state_ stays the same and the listener sees no change.
void VideoPlayer::didBecomeActive() {
    if (state_ == VideoPlayerStatePlay && player_) {
        player_->pause();
        player_->play();
    }
}

// ---- The mobile-network prompt

bool VideoPlayer::promptWanted() const {
    return StorageTools::stringForKey("net_control") == std::optional<std::string>("on") &&
           StorageTools::stringForKey("wwan_alert_in_player_showed") != std::optional<std::string>("yes");
}

void VideoPlayer::showNetworkPrompt(int tag) {
    Tools::cancelToastInWindow();
    // The dialog carries the playback it was asked for, so an answer after the player screen
    // went away (or another entry began) does nothing.
    MVAlertView::showWithMessage(kit::localizedString("3g_play"), MVAlertStyleContinuePlay, weak_from_this(),
                                 tag, kit::Value(std::int64_t(playbackGeneration_)));
    StorageTools::saveValueWithKey("wwan_alert_in_player_showed", kit::Value("yes"));
}

// Handles the answer to the network prompt. Button 0 leaves the player; any other button plays,
// which resumes an MV paused by the prompt or begins the lookup again from idle.
void VideoPlayer::alertView(MVAlertView& alert, int buttonIndex) {
    const kit::Value& generation = alert.obj();
    // A dialog opened at generation 3 is ignored once end() has raised the count to 4, so an old
    // answer can't start or close a later playback.
    if (!generation.isInt() || std::uint64_t(*generation.integer()) != playbackGeneration_) return;
    if (buttonIndex == 0) {
        tell(Callback::exit, [](auto& d) { d.exit(); });
        return;
    }
    VideoPlayer::sharedInstance()->play();
}

} // namespace qelu
