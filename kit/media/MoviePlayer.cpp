#include "kit/media/MoviePlayer.h"

#include "kit/base/FileIO.h"
#include "kit/base/Log.h"
#include "kit/base/Text.h"
#include "kit/base/Url.h"
#include "kit/media/MediaProfile.h"
#include "kit/media/MoviePlayerView.h"
#include "kit/media/Mp4Header.h"
#include "kit/net/HttpRequest.h"
#include "kit/net/Reachability.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

namespace kit {

namespace {

constexpr double kEpsilon = 1e-6;
constexpr double kStreamTimeout = 60;
constexpr double kDisplayInterval = 0.25;

bool isFileURL(const std::string& url) { return text::hasPrefix(url, "file://") || text::hasPrefix(url, "/"); }

std::string pathOfFileURL(const std::string& url) {
    if (text::hasPrefix(url, "/")) return url;
    std::string rest = url.substr(7);
    if (!text::hasPrefix(rest, "/")) {
        auto slash = rest.find('/'); // "file://localhost/path"
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    if (auto q = rest.find_first_of("?#"); q != std::string::npos) rest.resize(q);
    return url::decode(rest).value_or(std::string());
}

std::optional<Data> readHead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Data bytes(mp4::kHeaderProbeBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

} // namespace

MoviePlayer::MoviePlayer() : alive_(std::make_shared<int>(0)), loop_(RunLoop::mainShared()) {
    view_ = std::make_shared<MoviePlayerView>(alive_, this);
    NotificationCenter::defaultCenter().addObserver(alive_, Reachability::kReachabilityChangedNotification, nullptr,
                                                    [this](const Notification&) {
                                                        sync();
                                                        update();
                                                    });
}

MoviePlayer::MoviePlayer(std::string contentURL) : MoviePlayer() { setContentURL(std::move(contentURL)); }

MoviePlayer::~MoviePlayer() {
    alive_.reset(); // pending posts, timers and answers see the player gone
    if (probe_) probe_->clearHandlersAndCancel();
    if (transfer_) transfer_->clearHandlersAndCancel();
    for (auto* t : {&eventTimer_, &prepareTimer_, &displayTimer_})
        if (*t) (*t)->invalidate();
}

// ---- public operations

void MoviePlayer::setContentURL(std::string url) {
    calls_.contentURLs.push_back(url);
    reset();
    url_ = std::move(url);
    refreshView();
}

void MoviePlayer::reset() {
    if (probe_) probe_->clearHandlersAndCancel();
    if (transfer_) transfer_->clearHandlersAndCancel();
    probe_.reset();
    transfer_.reset();
    for (auto* t : {&eventTimer_, &prepareTimer_, &displayTimer_}) {
        if (*t) (*t)->invalidate();
        t->reset();
    }
    profile_.reset();
    preparing_ = prepared_ = finishedOrFailed_ = failed_ = false;
    simulatedBuffer_ = bytesDone_ = bytesBroken_ = false;
    byteFraction_ = 0;
    headerRead_ = false;
    knownDuration_.reset();
    pendingSeek_.reset();
    duration_ = current_ = playable_ = 0;
    anchor_ = loop_->now();
    loadState_ = MovieLoadStateUnknown;
    state_ = MoviePlaybackState::Stopped;
    wantsToPlay_ = false;
}

void MoviePlayer::play() {
    ++calls_.play;
    sync();
    if (finishedOrFailed_) {
        if (failed_) {
            // Another try after an error prepares the medium from the start.
            const auto url = url_;
            reset();
            url_ = url;
        } else {
            current_ = 0;
        }
        finishedOrFailed_ = false;
    }
    wantsToPlay_ = true;
    setPlaybackState(MoviePlaybackState::Playing);
    if (!prepared_ && !preparing_) startPreparing();
    update();
}

void MoviePlayer::pause() {
    ++calls_.pause;
    sync();
    wantsToPlay_ = false;
    setPlaybackState(MoviePlaybackState::Paused);
    update();
}

void MoviePlayer::stop() {
    ++calls_.stop;
    sync();
    wantsToPlay_ = false;
    setPlaybackState(MoviePlaybackState::Stopped);
    if (prepared_) current_ = 0;
    update();
}

void MoviePlayer::setInitialPlaybackTime(double seconds) {
    calls_.initialTimeWrites.push_back(seconds);
    initialTime_ = seconds;
}

void MoviePlayer::setCurrentPlaybackTime(double seconds) {
    calls_.currentTimeWrites.push_back(seconds);
    if (std::isnan(seconds)) return;
    if (!prepared_) {
        pendingSeek_ = seconds;
        return;
    }
    sync();
    current_ = std::clamp(seconds, 0.0, duration_);
    if (finishedOrFailed_ && !failed_) finishedOrFailed_ = false;
    if (isStream() && playable_ < duration_ - kEpsilon && current_ > playable_ + kEpsilon)
        setLoadState(MovieLoadStatePlayable);
    update();
}

double MoviePlayer::currentPlaybackTime() const {
    if (!prepared_) return std::numeric_limits<double>::quiet_NaN();
    double c = current_;
    if (timeRuns()) c = std::min(duration_, c + (loop_->now() - anchor_));
    if (isStream() && playable_ < duration_ - kEpsilon && current_ <= playable_) c = std::min(c, playableDuration());
    return c;
}

double MoviePlayer::playableDuration() const {
    if (!prepared_) return 0;
    if (!isStream()) return duration_;
    double p = playable_ + bufferRate() * (loop_->now() - anchor_);
    if (profile_ && !profile_->bufferSchedule.empty()) p = std::max(p, scheduledPlayable(loop_->now()));
    return std::min(duration_, p);
}

void MoviePlayer::forceLoadState(int state) {
    sync();
    setLoadState(state);
    update();
}

void MoviePlayer::forceFinish(MovieFinishReason reason) {
    sync();
    finish(reason);
}

// ---- preparation

bool MoviePlayer::isStream() const {
    if (sourceType_ == MovieSourceType::File) return false;
    return !isFileURL(url_);
}

void MoviePlayer::startPreparing() {
    if (url_.empty()) return; // an empty content URL never plays
    preparing_ = true;
    prepareStartedAt_ = loop_->now();
    if (auto p = MediaRegistry::shared().profileFor(url_)) profile_ = std::make_unique<MediaProfile>(*p);
    const double delay = profile_ ? std::max(0.0, profile_->startupDelay) : 0.0;
    std::weak_ptr<int> alive = alive_;
    if (profile_ && profile_->neverPrepares) return;

    if (profile_ && profile_->missing) {
        prepareTimer_ = loop_->schedule(delay, false, alive, [this] { failPreparing("the medium is missing"); });
        return;
    }
    if (!isStream()) {
        prepareTimer_ = loop_->schedule(delay, false, alive, [this] {
            const std::string path = pathOfFileURL(url_);
            auto head = path.empty() ? std::nullopt : readHead(path);
            if (!head) return failPreparing("no file at " + path);
            knownDuration_ = mp4::duration(*head);
            headerRead_ = true;
            becomePrepared();
        });
        return;
    }
    if (!url::isHttp(url_)) {
        // Not fetchable: only a profile can stand for it.
        simulatedBuffer_ = true;
        prepareTimer_ = loop_->schedule(delay, false, alive, [this] { becomePrepared(); });
        return;
    }
    simulatedBuffer_ = profile_ && (profile_->bufferRate || !profile_->bufferSchedule.empty());
    auto probe = HttpRequest::make(url_);
    probe->addHeader("Range", "bytes=0-" + std::to_string(mp4::kHeaderProbeBytes - 1));
    probe->setTimeout(kStreamTimeout);
    probe->setFinishedHandler([this, alive](HttpRequest& r) {
        if (alive.expired()) return;
        const int status = r.responseStatusCode();
        if (status != 200 && status != 206) return failPreparing("HTTP status " + std::to_string(status));
        probeAnswered(mp4::duration(r.responseData()));
    });
    probe->setFailedHandler([this, alive](HttpRequest& r) {
        if (alive.expired() || r.isCancelled()) return;
        failPreparing(r.error().description);
    });
    probe_ = probe;
    probe->start();
}

void MoviePlayer::probeAnswered(std::optional<double> headerDuration) {
    knownDuration_ = headerDuration;
    headerRead_ = true;
    if (!simulatedBuffer_) startByteBuffering();
    const double delay = profile_ ? std::max(0.0, profile_->startupDelay) : 0.0;
    const double remaining = std::max(0.0, prepareStartedAt_ + delay - loop_->now());
    prepareTimer_ = loop_->schedule(remaining, false, std::weak_ptr<int>(alive_), [this] { becomePrepared(); });
}

void MoviePlayer::startByteBuffering() {
    std::weak_ptr<int> alive = alive_;
    auto transfer = HttpRequest::make(url_);
    transfer->setTimeout(kStreamTimeout);
    transfer->setProgressHandler([this, alive](double fraction) {
        if (!alive.expired()) bytesArrived(fraction);
    });
    transfer->setFinishedHandler([this, alive](HttpRequest& r) {
        if (alive.expired()) return;
        const int status = r.responseStatusCode();
        if (status == 200 || status == 206)
            bytesArrived(1.0);
        else
            bytesFailed();
    });
    transfer->setFailedHandler([this, alive](HttpRequest& r) {
        if (!alive.expired() && !r.isCancelled()) bytesFailed();
    });
    transfer_ = transfer;
    transfer->start();
}

void MoviePlayer::bytesArrived(double fraction) {
    sync();
    byteFraction_ = std::max(byteFraction_, std::clamp(fraction, 0.0, 1.0));
    if (byteFraction_ >= 1.0) bytesDone_ = true;
    if (prepared_) playable_ = std::max(playable_, byteFraction_ * duration_);
    update();
}

void MoviePlayer::bytesFailed() {
    sync();
    bytesBroken_ = true;
    logWarning("media", "the stream broke off: " + url_);
    update();
}

void MoviePlayer::failPreparing(const std::string& why) {
    logWarning("media", "cannot play " + url_ + ": " + why);
    preparing_ = false;
    failed_ = true;
    finish(MovieFinishReason::PlaybackError);
}

void MoviePlayer::becomePrepared() {
    const std::optional<double> length = profile_ && profile_->duration ? profile_->duration : knownDuration_;
    if (!length || !(*length > 0) || !std::isfinite(*length)) return failPreparing("no duration in the medium");
    preparing_ = false;
    prepared_ = true;
    preparedAt_ = anchor_ = loop_->now();
    duration_ = *length;
    double start = pendingSeek_ ? *pendingSeek_ : (initialTime_ >= 0 ? initialTime_ : 0);
    pendingSeek_.reset();
    current_ = std::clamp(std::isfinite(start) ? start : 0.0, 0.0, duration_);
    if (!isStream()) {
        playable_ = duration_;
        if (profile_ && profile_->filePlayableFirst) setLoadState(MovieLoadStatePlayable);
        setLoadState(MovieLoadStatePlayable | MovieLoadStatePlaythroughOK);
    } else {
        if (!simulatedBuffer_)
            playable_ = byteFraction_ * duration_;
        else if (profile_ && !profile_->bufferSchedule.empty())
            playable_ = scheduledPlayable(anchor_);
        else if (profile_ && profile_->bufferRate)
            playable_ = 0;
        else
            playable_ = duration_;
        playable_ = std::min(playable_, duration_);
        setLoadState(MovieLoadStatePlayable);
    }
    refreshView();
    update();
}

// ---- the model

double MoviePlayer::threshold() const { return profile_ ? std::max(0.0, profile_->playThroughThreshold) : 5.0; }

double MoviePlayer::scheduledPlayable(double now) const {
    double p = 0;
    for (const auto& [at, value] : profile_->bufferSchedule)
        if (preparedAt_ + at <= now + kEpsilon) p = std::max(p, value);
    return std::min(p, duration_);
}

bool MoviePlayer::timeRuns() const {
    if (!prepared_ || finishedOrFailed_ || state_ != MoviePlaybackState::Playing) return false;
    if (loadState_ & MovieLoadStateStalled) return false;
    if (current_ >= duration_ - kEpsilon) return false;
    if (isStream() && playable_ < duration_ - kEpsilon && current_ >= playable_ - kEpsilon) return false;
    return true;
}

double MoviePlayer::bufferRate() const {
    if (!prepared_ || !isStream() || !simulatedBuffer_ || !profile_ || !profile_->bufferRate) return 0;
    if (!profile_->bufferSchedule.empty()) return 0;
    if (playable_ >= duration_ - kEpsilon) return 0;
    if (!networkUp_) return 0;
    return std::max(0.0, *profile_->bufferRate);
}

void MoviePlayer::sync() {
    const double now = loop_->now();
    const double dt = now - anchor_;
    if (prepared_ && dt > 0) {
        const bool runs = timeRuns();
        const double rate = bufferRate();
        playable_ = std::min(duration_, playable_ + rate * dt);
        if (profile_ && !profile_->bufferSchedule.empty()) playable_ = std::max(playable_, scheduledPlayable(now));
        if (runs) {
            const bool capped = isStream() && current_ < playable_ + kEpsilon;
            current_ = std::min(duration_, current_ + dt);
            if (capped && playable_ < duration_ - kEpsilon) current_ = std::min(current_, playable_);
        }
    }
    anchor_ = now;
    networkUp_ = networkAvailable();
}

bool MoviePlayer::networkAvailable() {
    // A network the tests or the script switched off stops a simulated buffer, so the app
    // sees the stall it would see on a tablet.
    auto reach = Reachability::shared();
    return !(reach && reach->isForced() && reach->currentReachabilityStatus() == NotReachable);
}

bool MoviePlayer::bufferAhead() const { return playable_ >= std::min(duration_, current_ + threshold()) - kEpsilon; }

void MoviePlayer::evaluate() {
    if (!prepared_ || finishedOrFailed_) return;
    const bool playing = state_ == MoviePlaybackState::Playing;
    if (playing && profile_ && profile_->failAt && current_ >= *profile_->failAt - kEpsilon) {
        failed_ = true;
        return finish(MovieFinishReason::PlaybackError);
    }
    if (playing && current_ >= duration_ - kEpsilon) {
        current_ = duration_;
        return finish(MovieFinishReason::PlaybackEnded);
    }
    if (!isStream()) return;
    const bool full = playable_ >= duration_ - kEpsilon;
    const bool caughtUp = !full && current_ >= playable_ - kEpsilon;
    if (playing && caughtUp && bytesBroken_) {
        failed_ = true;
        return finish(MovieFinishReason::PlaybackError);
    }
    if (loadState_ == MovieLoadStatePlayable || (loadState_ & MovieLoadStateStalled)) {
        if (bufferAhead()) setLoadState(MovieLoadStatePlayable | MovieLoadStatePlaythroughOK);
    } else if (loadState_ == (MovieLoadStatePlayable | MovieLoadStatePlaythroughOK)) {
        if (playing && caughtUp) setLoadState(MovieLoadStatePlayable | MovieLoadStateStalled);
    }
}

void MoviePlayer::scheduleNextEvent() {
    if (eventTimer_) eventTimer_->invalidate();
    eventTimer_.reset();
    if (!prepared_ || finishedOrFailed_) return;
    double next = std::numeric_limits<double>::infinity();
    auto consider = [&](double delay) {
        if (delay > kEpsilon && delay < next) next = delay;
    };
    const bool runs = timeRuns();
    const double rate = bufferRate();
    if (runs) {
        consider(duration_ - current_);
        if (profile_ && profile_->failAt) consider(*profile_->failAt - current_);
    }
    if (isStream() && playable_ < duration_ - kEpsilon) {
        if (runs && rate < 1) consider((playable_ - current_) / (1 - rate));
        if (rate > 0) {
            consider((duration_ - playable_) / rate);
            const double target = std::min(duration_, current_ + threshold());
            if (!runs)
                consider((target - playable_) / rate);
            else if (rate > 1)
                consider((current_ + threshold() - playable_) / (rate - 1));
        }
        if (profile_)
            for (const auto& step : profile_->bufferSchedule) consider(preparedAt_ + step.first - loop_->now());
    }
    if (!std::isfinite(next)) return;
    eventTimer_ = loop_->schedule(next, false, std::weak_ptr<int>(alive_), [this] {
        sync();
        update();
    });
}

void MoviePlayer::update() {
    evaluate();
    scheduleNextEvent();
    const bool showMoving = state_ == MoviePlaybackState::Playing && prepared_ && !finishedOrFailed_;
    if (showMoving && !displayTimer_) {
        displayTimer_ = loop_->schedule(kDisplayInterval, true, std::weak_ptr<int>(alive_), [this] { refreshView(); });
    } else if (!showMoving && displayTimer_) {
        displayTimer_->invalidate();
        displayTimer_.reset();
    }
    refreshView();
}

// ---- reporting

void MoviePlayer::setLoadState(int state) {
    if (state == loadState_) return;
    loadState_ = state;
    notify(MoviePlayerLoadStateDidChangeNotification);
}

void MoviePlayer::setPlaybackState(MoviePlaybackState state) {
    if (state == state_) return;
    state_ = state;
    notify(MoviePlayerPlaybackStateDidChangeNotification);
}

void MoviePlayer::finish(MovieFinishReason reason) {
    finishedOrFailed_ = true;
    wantsToPlay_ = false;
    setPlaybackState(MoviePlaybackState::Stopped);
    if (eventTimer_) eventTimer_->invalidate();
    eventTimer_.reset();
    Dictionary info;
    info[MoviePlayerPlaybackDidFinishReasonUserInfoKey] = static_cast<int>(reason);
    notify(MoviePlayerPlaybackDidFinishNotification, std::move(info));
    refreshView();
}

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
