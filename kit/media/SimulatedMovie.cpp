/*
 * Works out playback by arithmetic instead of decoding. current_ and playable_ hold for the moment
 * anchor_; sync() carries them on to now, evaluate() turns them into load states, an end or an
 * error for the player, and scheduleNextEvent() sets one timer for the next moment that can
 * matter. An operation on a prepared medium therefore calls sync(), changes its state, then calls
 * update(). play() starts preparation from a profile, a file header or an HTTP probe, which leads
 * to becomePrepared() or failPreparing(). Arriving bytes and network changes use the same pair of
 * sync() and update().
 */
#include "kit/media/SimulatedMovie.h"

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
#include "kit/ui/Graphics.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

namespace kit {

namespace {

// Tolerance in seconds: sums of clock differences seldom land exactly on a bound such as
// duration_.
constexpr double kEpsilon = 1e-6;
constexpr double kDisplayInterval = 0.25;

// Gives nullopt only when the file can't be opened; a short or empty file gives the bytes it has.
std::optional<Data> readHead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Data bytes(mp4::kHeaderProbeBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

} // namespace

SimulatedMovie::SimulatedMovie(MoviePlayer& player)
    : player_(player), alive_(std::make_shared<int>(0)), loop_(RunLoop::mainShared()) {
    // sync() accounts for the time so far at the old buffer rate before it takes in the new
    // network state; update() then replaces the timer that was set for the old rate.
    NotificationCenter::defaultCenter().addObserver(alive_, Reachability::kReachabilityChangedNotification, nullptr,
                                                    [this](const Notification&) {
                                                        sync();
                                                        update();
                                                    });
}

SimulatedMovie::~SimulatedMovie() {
    alive_.reset(); // pending timers and answers see the player gone
    if (probe_) probe_->clearHandlersAndCancel();
    if (transfer_) transfer_->clearHandlersAndCancel();
    for (auto* t : {&eventTimer_, &prepareTimer_, &displayTimer_})
        if (*t) (*t)->invalidate();
}

// ---- public operations

void SimulatedMovie::reset() {
    // alive_ stays valid across a reset, so clearing the handlers and invalidating the timers is
    // what keeps answers for the old medium out of the new one.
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
    player_.loadState_ = MovieLoadStateUnknown;
    player_.state_ = MoviePlaybackState::Stopped;
    wantsToPlay_ = false;
}

void SimulatedMovie::play() {
    sync();
    if (finishedOrFailed_) {
        if (failed_)
            reset(); // another try after an error prepares the medium from the start
        else
            current_ = 0;
        finishedOrFailed_ = false;
    }
    wantsToPlay_ = true;
    player_.reportPlaybackState(MoviePlaybackState::Playing);
    if (!prepared_ && !preparing_) startPreparing();
    update();
}

void SimulatedMovie::pause() {
    sync();
    wantsToPlay_ = false;
    player_.reportPlaybackState(MoviePlaybackState::Paused);
    update();
}

void SimulatedMovie::stop() {
    sync();
    wantsToPlay_ = false;
    player_.reportPlaybackState(MoviePlaybackState::Stopped);
    // A preparation under way goes on after stop(); only a prepared medium has a position to
    // rewind.
    if (prepared_) current_ = 0;
    update();
}

void SimulatedMovie::seek(double seconds) {
    // Until preparation is done duration_ is 0 and would clamp every target to 0, so the target
    // waits for becomePrepared(). A later seek replaces it.
    if (!prepared_) {
        pendingSeek_ = seconds;
        return;
    }
    sync();
    current_ = std::clamp(seconds, 0.0, duration_);
    // With the flag down, play() goes on from the new position instead of rewinding to 0. A failed
    // medium keeps the flag, so play() still resets it.
    if (finishedOrFailed_ && !failed_) finishedOrFailed_ = false;
    // A target past the buffered part takes PlaythroughOK back. If it stayed, evaluate() would
    // report a stall during playback; from Playable it just waits until bufferAhead() holds.
    if (isStream() && playable_ < duration_ - kEpsilon && current_ > playable_ + kEpsilon)
        player_.reportLoadState(MovieLoadStatePlayable);
    update();
}

// Reads the position between events without moving the anchor: if time runs, current_ 10 and an
// anchor_ 3 s ago give 13. On a partly buffered stream the result stops at the end of the buffer.
// NaN means that no medium is prepared.
double SimulatedMovie::currentTime() const {
    if (!prepared_) return std::numeric_limits<double>::quiet_NaN();
    double c = current_;
    if (timeRuns()) c = std::min(duration_, c + (loop_->now() - anchor_));
    if (isStream() && playable_ < duration_ - kEpsilon && current_ <= playable_) c = std::min(c, playableDuration());
    return c;
}

double SimulatedMovie::playableDuration() const {
    if (!prepared_) return 0;
    if (!isStream()) return duration_;
    double p = playable_ + bufferRate() * (loop_->now() - anchor_);
    if (profile_ && !profile_->bufferSchedule.empty()) p = std::max(p, scheduledPlayable(loop_->now()));
    return std::min(duration_, p);
}

void SimulatedMovie::forceLoadState(int state) {
    sync();
    player_.reportLoadState(state);
    update();
}

void SimulatedMovie::forceFinish(int reason) {
    sync();
    finish(reason);
}

// ---- preparation

bool SimulatedMovie::isStream() const { return player_.isStream(); }

void SimulatedMovie::startPreparing() {
    if (player_.url_.empty()) return; // an empty content URL never plays
    preparing_ = true;
    prepareStartedAt_ = loop_->now();
    if (auto p = MediaRegistry::shared().profileFor(player_.url_)) profile_ = std::make_unique<MediaProfile>(*p);
    const double delay = profile_ ? std::max(0.0, profile_->startupDelay) : 0.0;
    std::weak_ptr<int> alive = alive_;
    // preparing_ stays true, so further play() calls don't start a second preparation, and no
    // timer or request is left to end this one.
    if (profile_ && profile_->neverPrepares) return;

    if (profile_ && profile_->missing) {
        prepareTimer_ = loop_->schedule(delay, false, alive, [this] { failPreparing("the medium is missing"); });
        return;
    }
    if (!isStream()) {
        prepareTimer_ = loop_->schedule(delay, false, alive, [this] {
            const std::string path = MoviePlayer::pathOfFileURL(player_.url_);
            auto head = path.empty() ? std::nullopt : readHead(path);
            if (!head) return failPreparing("no file at " + path);
            knownDuration_ = mp4::duration(*head);
            headerRead_ = true;
            becomePrepared();
        });
        return;
    }
    if (!url::isHttp(player_.url_) || fullySimulated()) {
        // Not fetchable, or the profile says all there is to know: the profile stands for it.
        simulatedBuffer_ = true;
        prepareTimer_ = loop_->schedule(delay, false, alive, [this] { becomePrepared(); });
        return;
    }
    // The length still comes from the header here. With a rate or a schedule in the profile only
    // the probe is sent, and probeAnswered() leaves out the transfer.
    simulatedBuffer_ = profile_ && (profile_->bufferRate || !profile_->bufferSchedule.empty());
    auto probe = HttpRequest::make(player_.url_);
    probe->addHeader("Range", "bytes=0-" + std::to_string(mp4::kHeaderProbeBytes - 1));
    // A connection that sends nothing for the stall bound is dead: the player gives up on it.
    probe->setTimeout(player_.stallTimeout());
    probe->setFinishedHandler([this, alive](HttpRequest& r) {
        if (alive.expired()) return;
        const int status = r.responseStatusCode();
        // 206 answers a range request; 200 comes from a server that ignores ranges and sends the
        // whole body.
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

void SimulatedMovie::probeAnswered(std::optional<double> headerDuration) {
    knownDuration_ = headerDuration;
    headerRead_ = true;
    // The transfer starts before the medium is prepared. byteFraction_ keeps what arrives
    // meanwhile, until becomePrepared() has a duration to multiply it by.
    if (!simulatedBuffer_) startByteBuffering();
    const double delay = profile_ ? std::max(0.0, profile_->startupDelay) : 0.0;
    // The delay counts from the start of preparation, not from the answer: with a delay of 2 s, an
    // answer after 0.5 s leaves 1.5 s to wait, and one after 3 s leaves none.
    const double remaining = std::max(0.0, prepareStartedAt_ + delay - loop_->now());
    prepareTimer_ = loop_->schedule(remaining, false, std::weak_ptr<int>(alive_), [this] { becomePrepared(); });
}

void SimulatedMovie::startByteBuffering() {
    std::weak_ptr<int> alive = alive_;
    auto transfer = HttpRequest::make(player_.url_);
    transfer->setTimeout(player_.stallTimeout());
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

// Playable time is taken as proportional to the bytes: 0.4 of a 100 s medium gives 40 s. A lower
// fraction than before takes nothing back.
void SimulatedMovie::bytesArrived(double fraction) {
    sync();
    byteFraction_ = std::max(byteFraction_, std::clamp(fraction, 0.0, 1.0));
    if (byteFraction_ >= 1.0) bytesDone_ = true;
    if (prepared_) playable_ = std::max(playable_, byteFraction_ * duration_);
    update();
}

// Only marks the stream as broken. What is buffered can still play; evaluate() raises the error
// when playback reaches its end, or when a player that isn't playing waits for more.
void SimulatedMovie::bytesFailed() {
    sync();
    bytesBroken_ = true;
    logWarning("media", "the stream broke off: " + player_.url_);
    update();
}

void SimulatedMovie::failPreparing(const std::string& why) {
    logWarning("media", "cannot play " + player_.url_ + ": " + why);
    preparing_ = false;
    failed_ = true;
    finish(int(MovieFinishReason::PlaybackError));
}

void SimulatedMovie::becomePrepared() {
    // A duration in the profile goes before the one in the header. The negated comparison turns
    // away NaN as well as zero and negative lengths.
    const std::optional<double> length = profile_ && profile_->duration ? profile_->duration : knownDuration_;
    if (!length || !(*length > 0) || !std::isfinite(*length)) return failPreparing("no duration in the medium");
    preparing_ = false;
    prepared_ = true;
    preparedAt_ = anchor_ = loop_->now();
    duration_ = *length;
    // A waiting seek comes first, then an initial time that isn't negative, then 0. Non-finite
    // values are replaced before the clamp, which would let NaN through.
    double start = pendingSeek_ ? *pendingSeek_ : (player_.initialTime_ >= 0 ? player_.initialTime_ : 0);
    pendingSeek_.reset();
    current_ = std::clamp(std::isfinite(start) ? start : 0.0, 0.0, duration_);
    if (!isStream()) {
        playable_ = duration_;
        if (profile_ && profile_->filePlayableFirst) player_.reportLoadState(MovieLoadStatePlayable);
        player_.reportLoadState(MovieLoadStatePlayable | MovieLoadStatePlaythroughOK);
    } else {
        // The buffer starts with the share of bytes fetched so far, with the schedule steps
        // already due, empty if a rate is to fill it, or full if the profile describes no buffer.
        if (!simulatedBuffer_)
            playable_ = byteFraction_ * duration_;
        else if (profile_ && !profile_->bufferSchedule.empty())
            playable_ = scheduledPlayable(anchor_);
        else if (profile_ && profile_->bufferRate)
            playable_ = 0;
        else
            playable_ = duration_;
        playable_ = std::min(playable_, duration_);
        player_.reportLoadState(MovieLoadStatePlayable);
    }
    player_.refreshView();
    update();
}

// ---- the model

double SimulatedMovie::threshold() const { return profile_ ? std::max(0.0, profile_->playThroughThreshold) : kPlayThroughThreshold; }

// Steps count in seconds from preparedAt_, and the largest value due wins, so their order doesn't
// matter: (0, 5) and (3, 20) give 5 after 2 s and 20 after 3 s. Needs a profile_.
double SimulatedMovie::scheduledPlayable(double now) const {
    double p = 0;
    for (const auto& [at, value] : profile_->bufferSchedule)
        if (preparedAt_ + at <= now + kEpsilon) p = std::max(p, value);
    return std::min(p, duration_);
}

// Tells whether current_ moves on from the anchor. At or beyond the edge of a partial buffer time
// stands, even if no stall has been reported.
bool SimulatedMovie::timeRuns() const {
    if (!prepared_ || finishedOrFailed_ || player_.state_ != MoviePlaybackState::Playing) return false;
    if (player_.loadState_ & MovieLoadStateStalled) return false;
    if (current_ >= duration_ - kEpsilon) return false;
    if (isStream() && playable_ < duration_ - kEpsilon && current_ >= playable_ - kEpsilon) return false;
    return true;
}

// Seconds of medium gained per second of clock. A schedule takes precedence over a rate, so the
// two never add up; streams fed by real bytes get 0 and grow in bytesArrived().
double SimulatedMovie::bufferRate() const {
    if (!prepared_ || !isStream() || !simulatedBuffer_ || !profile_ || !profile_->bufferRate) return 0;
    if (!profile_->bufferSchedule.empty()) return 0;
    if (playable_ >= duration_ - kEpsilon) return 0;
    if (!networkUp_) return 0;
    return std::max(0.0, *profile_->bufferRate);
}

void SimulatedMovie::sync() {
    const double now = loop_->now();
    const double dt = now - anchor_;
    if (prepared_ && dt > 0) {
        const bool runs = timeRuns();
        const double rate = bufferRate();
        playable_ = std::min(duration_, playable_ + rate * dt);
        if (profile_ && !profile_->bufferSchedule.empty()) playable_ = std::max(playable_, scheduledPlayable(now));
        if (runs) {
            // The buffer has moved first, so the playhead can follow it but not pass it: current_
            // 4, playable_ 5, a rate of 0.5 and dt 4 move the buffer to 7 and stop the playhead
            // there, not at 8.
            const bool capped = isStream() && current_ < playable_ + kEpsilon;
            current_ = std::min(duration_, current_ + dt);
            if (capped && playable_ < duration_ - kEpsilon) current_ = std::min(current_, playable_);
        }
    }
    anchor_ = now;
    networkUp_ = networkAvailable();
}

bool SimulatedMovie::networkAvailable() {
    // A network the tests or the script switched off stops a simulated buffer, so the app
    // sees the stall it would see on a tablet.
    auto reach = Reachability::shared();
    return !(reach && reach->isForced() && reach->currentReachabilityStatus() == NotReachable);
}

// Near the end the rest of the medium is enough: at 58 of 60 s with a threshold of 5, a buffer up
// to 60 will do.
bool SimulatedMovie::bufferAhead() const { return playable_ >= std::min(duration_, current_ + threshold()) - kEpsilon; }

void SimulatedMovie::evaluate() {
    if (!prepared_ || finishedOrFailed_) return;
    const bool playing = player_.state_ == MoviePlaybackState::Playing;
    // Tested before the end, so a failAt equal to the duration gives the error.
    if (playing && profile_ && profile_->failAt && current_ >= *profile_->failAt - kEpsilon) {
        failed_ = true;
        return finish(int(MovieFinishReason::PlaybackError));
    }
    if (playing && current_ >= duration_ - kEpsilon) {
        current_ = duration_;
        return finish(int(MovieFinishReason::PlaybackEnded));
    }
    if (!isStream()) return;
    const bool full = playable_ >= duration_ - kEpsilon;
    // Reaching the end of a full buffer is the end of the medium, not a stall.
    const bool caughtUp = !full && current_ >= playable_ - kEpsilon;
    // The buffer ran out, or holds too little to play through while the player waits for more,
    // and no more is coming: stalled, then the error.
    const bool waitsForPlayThrough =
        !playing && player_.loadState_ == MovieLoadStatePlayable && !bufferAhead();
    if (bytesBroken_ && ((playing && caughtUp) || (!full && waitsForPlayThrough))) {
        player_.reportLoadState(MovieLoadStatePlayable | MovieLoadStateStalled);
        failed_ = true;
        return finish(int(MovieFinishReason::PlaybackError));
    }
    if (player_.loadState_ == MovieLoadStatePlayable || (player_.loadState_ & MovieLoadStateStalled)) {
        // A stall ends only with threshold() seconds buffered ahead or the rest of the medium, not
        // with the first new data; otherwise playback could stall again at once.
        if (bufferAhead()) player_.reportLoadState(MovieLoadStatePlayable | MovieLoadStatePlaythroughOK);
    } else if (player_.loadState_ == (MovieLoadStatePlayable | MovieLoadStatePlaythroughOK)) {
        if (playing && caughtUp) player_.reportLoadState(MovieLoadStatePlayable | MovieLoadStateStalled);
    }
}

void SimulatedMovie::scheduleNextEvent() {
    if (eventTimer_) eventTimer_->invalidate();
    eventTimer_.reset();
    if (!prepared_ || finishedOrFailed_) return;
    double next = std::numeric_limits<double>::infinity();
    auto consider = [&](double delay) {
        // Moments already past or within the tolerance are dropped: evaluate() has just judged
        // them, and a timer for them could fire over and over.
        if (delay > kEpsilon && delay < next) next = delay;
    };
    const bool runs = timeRuns();
    const double rate = bufferRate();
    if (runs) {
        consider(duration_ - current_);
        if (profile_ && profile_->failAt) consider(*profile_->failAt - current_);
    }
    if (isStream() && playable_ < duration_ - kEpsilon) {
        // When the playhead will catch up with the buffer: a lead of 6 s at a rate of 0.5 shrinks
        // by half a second each second and lasts 12 s. From a rate of 1 upwards the lead never
        // shrinks.
        if (runs && rate < 1) consider((playable_ - current_) / (1 - rate));
        if (rate > 0) {
            consider((duration_ - playable_) / rate);
            const double target = std::min(duration_, current_ + threshold());
            // While the playhead stands, the buffer gains on the threshold at the full rate; while
            // it moves, only at rate - 1. Being 3 s short at a rate of 2 takes 1.5 s standing and
            // 3 s playing.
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

void SimulatedMovie::update() {
    evaluate();
    scheduleNextEvent();
    const bool showMoving = player_.state_ == MoviePlaybackState::Playing && prepared_ && !finishedOrFailed_;
    // The repeating timer only redraws. It needs no sync(), because currentTime() works out the
    // position for each drawing.
    if (showMoving && !displayTimer_) {
        displayTimer_ = loop_->schedule(kDisplayInterval, true, std::weak_ptr<int>(alive_), [this] { player_.refreshView(); });
    } else if (!showMoving && displayTimer_) {
        displayTimer_->invalidate();
        displayTimer_.reset();
    }
    player_.refreshView();
}

// The rate is tested for being set, not for its value: a rate of 0 also counts, and gives a stream
// that prepares but never buffers.
bool SimulatedMovie::fullySimulated() const {
    return profile_ && profile_->duration && (profile_->bufferRate || !profile_->bufferSchedule.empty());
}

// The flag goes up before the reports, so a currentTime() call made during them finds time
// standing.
void SimulatedMovie::finish(int reason) {
    finishedOrFailed_ = true;
    wantsToPlay_ = false;
    player_.reportPlaybackState(MoviePlaybackState::Stopped);
    if (eventTimer_) eventTimer_->invalidate();
    eventTimer_.reset();
    player_.reportFinish(MovieFinishReason(reason));
    player_.refreshView();
}

// ---- the test picture

void SimulatedMovie::draw(ui::GraphicsContext& context, const ui::Rect& b) {
    if (!prepared_) {
        context.fillRect(b, ui::Color::black());
        return;
    }
    // Colour bars over the upper two thirds.
    static const ui::Color bars[] = {
        ui::Color(0.75, 0.75, 0.75), ui::Color(0.75, 0.75, 0), ui::Color(0, 0.75, 0.75), ui::Color(0, 0.75, 0),
        ui::Color(0.75, 0, 0.75),    ui::Color(0.75, 0, 0),    ui::Color(0, 0, 0.75),
    };
    const double barHeight = b.size.height * 2 / 3;
    const double barWidth = b.size.width / 7;
    // Each bar is half a unit wider than its share and the next one covers the surplus, so
    // fractional widths leave no gaps between them.
    for (int i = 0; i < 7; ++i)
        context.fillRect({b.origin.x + barWidth * i, b.origin.y, barWidth + 0.5, barHeight}, bars[i]);
    context.fillRect({b.origin.x, b.origin.y + barHeight, b.size.width, b.size.height - barHeight},
                     ui::Color(0.08, 0.08, 0.1));

    // A white bar whose position is the share of the medium played, and the buffer behind it.
    const double current = currentTime();
    const double playable = playableDuration();
    const double trackY = b.origin.y + barHeight + 12;
    if (duration_ > 0) {
        context.fillRect({b.origin.x, trackY, b.size.width * std::min(1.0, playable / duration_), 6},
                         ui::Color(0.4, 0.4, 0.45));
        // 30 of 120 s on a width of 400 puts x at 100.
        const double x = b.size.width * std::clamp(std::isfinite(current) ? current / duration_ : 0.0, 0.0, 1.0);
        context.fillRect({b.origin.x, trackY, x, 6}, ui::Color::whiteColor());
        context.fillRect({b.origin.x + x - 3, b.origin.y, 6, barHeight}, ui::Color::whiteColor());
    }
    // Only a MoviePlayerView supplies the time text; with another view, or none, the picture stays
    // without it. The font is a tenth of the height, kept within 12 and 36.
    if (auto* view = dynamic_cast<MoviePlayerView*>(player_.view().get())) {
        const ui::Font font = ui::Font::boldSystemFont(std::max(12.0, std::min(36.0, b.size.height / 10)));
        context.drawText(view->timeText(), font, ui::Color::whiteColor(), {b.origin.x + 16, trackY + 16});
    }
}

} // namespace kit
