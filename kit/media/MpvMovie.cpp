#include "kit/media/MpvMovie.h"

#include "kit/base/Log.h"
#include "kit/base/Text.h"
#include "kit/media/MoviePlayer.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Graphics.h"
#include "kit/ui/Image.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace kit {

namespace {

// The properties watched, by the id their changes come back with.
enum Watched : std::uint64_t { TimePos = 1, Duration, CacheTime, PausedForCache, EofReached, Width, Height };

// A stream's buffer that reaches this close to the end has all of it.
constexpr double kCacheEndSlack = 0.3;
// An end of playback this far before the duration is a stream that broke off, not the end.
constexpr double kEndSlack = 0.5;
// Frames larger than this are scaled down by mpv before they reach us.
constexpr std::int64_t kMaxFrameSide = 1920;

std::string number(double v) {
    return text::format("%.3f", v);
}

} // namespace

// What mpv's threads hold: the loop to post to, and whether the engine still lives. Only
// freed after mpv itself, so a callback never finds it gone.
struct MpvMovie::Bridge {
    std::shared_ptr<RunLoop> loop;
    std::weak_ptr<int> alive;
    MpvMovie* engine = nullptr;
    std::atomic<bool> eventsPosted{false};
    std::atomic<bool> framePosted{false};

    static void wakeup(void* data) {
        auto* b = static_cast<Bridge*>(data);
        if (b->eventsPosted.exchange(true)) return; // one drain at a time covers them all
        b->loop->postFromAnyThread([b, alive = b->alive] {
            if (alive.expired()) return;
            b->eventsPosted = false;
            b->engine->drainEvents();
        });
    }
    static void frameReady(void* data) {
        auto* b = static_cast<Bridge*>(data);
        if (b->framePosted.exchange(true)) return;
        b->loop->postFromAnyThread([b, alive = b->alive] {
            if (alive.expired()) return;
            b->framePosted = false;
            b->engine->renderFrame();
        });
    }
};

MpvMovie::MpvMovie(MoviePlayer& player, const std::string& audioOutput)
    : player_(player), alive_(std::make_shared<int>(0)), bridge_(std::make_shared<Bridge>()) {
    bridge_->loop = RunLoop::mainShared();
    bridge_->alive = alive_;
    bridge_->engine = this;
    mpv_ = mpv_create();
    if (!mpv_) {
        logError("media", "cannot start mpv");
        return;
    }
    const std::pair<const char*, std::string> options[] = {
        {"vo", "libmpv"},
        {"ao", audioOutput.empty() ? std::string("null") : audioOutput},
        {"audio-fallback-to-null", "yes"},
        {"terminal", "no"},
        {"config", "no"},
        {"load-scripts", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"ytdl", "no"},
        {"sub-auto", "no"},
        {"audio-display", "no"},
        {"osd-level", "0"},
        {"hwdec", "no"},
        {"idle", "yes"},
        // The last frame stays at the end, as the platform's player keeps it.
        {"keep-open", "yes"},
        {"pause", "yes"},
        // A stalled stream goes on once it has as much ahead as "play-through OK" asks.
        {"cache-pause-wait", number(kPlayThroughThreshold)},
        // Frames are converted on the CPU: libswscale's fast path costs a fraction of zimg's.
        {"sws-allow-zimg", "no"},
        {"sws-fast", "yes"},
    };
    for (const auto& [name, value] : options)
        if (!(name == std::string("ao") && value == "auto")) mpv_set_option_string(mpv_, name, value.c_str());
    if (mpv_initialize(mpv_) < 0) {
        logError("media", "cannot start mpv");
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    mpv_request_log_messages(mpv_, "warn");
    mpv_observe_property(mpv_, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv_, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv_, CacheTime, "demuxer-cache-time", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv_, PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv_, EofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv_, Width, "dwidth", MPV_FORMAT_INT64);
    mpv_observe_property(mpv_, Height, "dheight", MPV_FORMAT_INT64);

    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&render_, mpv_, params) < 0) {
        logError("media", "mpv has no software renderer");
        render_ = nullptr;
    } else {
        mpv_render_context_set_update_callback(render_, &Bridge::frameReady, bridge_.get());
    }
    mpv_set_wakeup_callback(mpv_, &Bridge::wakeup, bridge_.get());
}

MpvMovie::~MpvMovie() {
    alive_.reset(); // posts still in flight find the engine gone
    dropStallTimer();
    if (render_) {
        mpv_render_context_set_update_callback(render_, nullptr, nullptr);
        mpv_render_context_free(render_);
    }
    if (mpv_) {
        mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
        // Waits for mpv's threads: after this no callback can come.
        mpv_terminate_destroy(mpv_);
    }
}

// ---- what the app asks

void MpvMovie::reset() {
    if (mpv_ && (loading_ || prepared_)) command({"stop"});
    loading_ = prepared_ = ended_ = failed_ = false;
    pendingSeek_.reset();
    seekTarget_.reset();
    timePos_ = std::numeric_limits<double>::quiet_NaN();
    duration_ = cacheTime_ = 0;
    pausedForCache_ = eofReached_ = false;
    watchStall();
}

void MpvMovie::load() {
    if (!mpv_ || player_.url_.empty()) return; // an empty content URL never plays
    stream_ = player_.isStream();
    startAt_ = std::max(0.0, player_.initialTime_);
    if (pendingSeek_) startAt_ = std::max(0.0, *pendingSeek_);
    pendingSeek_.reset();
    loading_ = true;
    prepared_ = ended_ = failed_ = false;
    eofReached_ = pausedForCache_ = false;
    const std::string target = stream_ ? player_.url_ : MoviePlayer::pathOfFileURL(player_.url_);
    const std::string start = "start=" + number(startAt_);
    ++loadsIssued_;
    command({"loadfile", target.c_str(), "replace", start.c_str()});
    watchStall();
}

void MpvMovie::play() {
    player_.reportPlaybackState(MoviePlaybackState::Playing);
    if (failed_ || (!loading_ && !prepared_)) {
        load(); // another try after an error opens the medium from the start
    } else if (ended_) {
        ended_ = false;
        seek(0);
    }
    setPaused(false);
    watchStall();
}

void MpvMovie::pause() {
    setPaused(true);
    player_.reportPlaybackState(MoviePlaybackState::Paused);
    watchStall();
}

void MpvMovie::stop() {
    setPaused(true);
    player_.reportPlaybackState(MoviePlaybackState::Stopped);
    if (prepared_ && !failed_) seek(0);
}

void MpvMovie::seek(double seconds) {
    if (!prepared_) {
        pendingSeek_ = seconds;
        return;
    }
    const double t = std::clamp(seconds, 0.0, duration_);
    seekTarget_ = t;
    if (ended_ && !failed_) ended_ = false;
    eofReached_ = false;
    command({"seek", number(t).c_str(), "absolute+exact"});
    if (stream_ && !cacheReachedEnd() && t > cacheTime_) player_.reportLoadState(MovieLoadStatePlayable);
    evaluate();
    watchStall();
}

double MpvMovie::currentTime() const {
    if (!prepared_) return std::numeric_limits<double>::quiet_NaN();
    if (seekTarget_) return *seekTarget_;
    return std::isnan(timePos_) ? startAt_ : std::clamp(timePos_, 0.0, duration_);
}

double MpvMovie::playableDuration() const {
    if (!prepared_) return 0;
    if (!stream_ || cacheReachedEnd()) return duration_;
    return std::clamp(cacheTime_, 0.0, duration_);
}

bool MpvMovie::cacheReachedEnd() const {
    return duration_ > 0 && cacheTime_ >= duration_ - kCacheEndSlack;
}

void MpvMovie::setVolume(double volume) {
    if (!mpv_) return;
    double percent = std::clamp(volume, 0.0, 1.0) * 100;
    mpv_set_property_async(mpv_, 0, "volume", MPV_FORMAT_DOUBLE, &percent);
}

void MpvMovie::setPaused(bool paused) {
    if (!mpv_) return;
    int flag = paused ? 1 : 0;
    mpv_set_property_async(mpv_, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvMovie::command(std::initializer_list<const char*> args) {
    if (!mpv_) return;
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    mpv_command_async(mpv_, 0, argv.data());
}

void MpvMovie::forceLoadState(int state) {
    player_.reportLoadState(state);
}

void MpvMovie::forceFinish(int reason) {
    finish(reason);
}

// ---- what mpv reports

void MpvMovie::drainEvents() {
    if (!mpv_) return;
    std::weak_ptr<int> alive = alive_;
    for (;;) {
        mpv_event* e = mpv_wait_event(mpv_, 0);
        if (!e || e->event_id == MPV_EVENT_NONE) return;
        handle(*e);
        if (alive.expired()) return;
    }
}

void MpvMovie::handle(const mpv_event& e) {
    switch (e.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* p = static_cast<const mpv_event_property*>(e.data);
        const bool has = p->format != MPV_FORMAT_NONE && p->data;
        const double d = has && p->format == MPV_FORMAT_DOUBLE ? *static_cast<double*>(p->data) : 0;
        const bool flag = has && p->format == MPV_FORMAT_FLAG && *static_cast<int*>(p->data);
        const std::int64_t n = has && p->format == MPV_FORMAT_INT64 ? *static_cast<std::int64_t*>(p->data) : 0;
        switch (e.reply_userdata) {
        case TimePos:
            timePos_ = has ? d : std::numeric_limits<double>::quiet_NaN();
            break;
        case Duration:
            if (has && d > 0) duration_ = d;
            break;
        case CacheTime: {
            const double before = cacheTime_;
            cacheTime_ = has ? d : 0;
            if (cacheTime_ != before) dropStallTimer(); // bytes came: a stall is timed from here
            break;
        }
        case PausedForCache:
            pausedForCache_ = flag;
            break;
        case EofReached:
            eofReached_ = flag;
            if (eofReached_ && prepared_ && !ended_ && !seekTarget_) ended();
            break;
        case Width:
            width_ = n;
            break;
        case Height:
            height_ = n;
            break;
        default:
            break;
        }
        if (e.reply_userdata != Width && e.reply_userdata != Height) evaluate();
        break;
    }
    case MPV_EVENT_START_FILE:
        ++startsSeen_;
        entry_ = static_cast<const mpv_event_start_file*>(e.data)->playlist_entry_id;
        break;
    case MPV_EVENT_FILE_LOADED:
        if (!loading_ || startsSeen_ != loadsIssued_) break;
        loading_ = false;
        prepared_ = true;
        dropStallTimer(); // the header came
        if (pendingSeek_) {
            const double t = *pendingSeek_;
            pendingSeek_.reset();
            seek(t);
        }
        evaluate();
        player_.refreshView();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        seekTarget_.reset();
        evaluate();
        if (eofReached_ && prepared_ && !ended_) ended();
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(e.data);
        // Our own "stop" or a replaced file is no end the app hears of.
        if (end->reason != MPV_END_FILE_REASON_ERROR && end->reason != MPV_END_FILE_REASON_EOF) break;
        if ((!loading_ && !prepared_) || startsSeen_ != loadsIssued_ || end->playlist_entry_id != entry_) break;
        if (end->reason == MPV_END_FILE_REASON_ERROR || !prepared_) {
            logWarning("media", "cannot play " + player_.url_ + ": " +
                                    (end->error < 0 ? mpv_error_string(end->error) : "no playable stream"));
            loading_ = false;
            finish(int(MovieFinishReason::PlaybackError));
        } else if (!ended_) {
            ended();
        }
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* m = static_cast<const mpv_event_log_message*>(e.data);
        std::string text = std::string(m->prefix) + ": " + m->text;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        logWarning("media", text);
        break;
    }
    default:
        break;
    }
    watchStall();
}

bool MpvMovie::waitsForBytes() const {
    if (!stream_ || ended_) return false;
    if (loading_) return true;
    if (!prepared_ || cacheReachedEnd()) return false;
    if (pausedForCache_) return true;
    // Held back (by the app, until play-through): only more bytes move it on.
    return player_.loadState_ == MovieLoadStatePlayable && player_.state_ != MoviePlaybackState::Playing;
}

void MpvMovie::dropStallTimer() {
    if (stallTimer_) stallTimer_->invalidate();
    stallTimer_.reset();
}

void MpvMovie::watchStall() {
    if (!waitsForBytes()) return dropStallTimer();
    if (stallTimer_) return;
    stallTimer_ = bridge_->loop->schedule(player_.stallTimeout(), false, std::weak_ptr<int>(alive_),
                                          [this] { stalledForGood(); });
}

void MpvMovie::stalledForGood() {
    stallTimer_.reset();
    if (!waitsForBytes()) return;
    logWarning("media",
               text::format("no bytes for %.0f s, the connection is dead: ", player_.stallTimeout()) +
                   player_.url_);
    // mpv would wait on the dead connection for ever: it lets go of it.
    command({"stop"});
    loading_ = false;
    if (prepared_) player_.reportLoadState(MovieLoadStatePlayable | MovieLoadStateStalled);
    finish(int(MovieFinishReason::PlaybackError));
}

void MpvMovie::evaluate() {
    if (!prepared_ || ended_) return;
    if (!stream_) {
        player_.reportLoadState(MovieLoadStatePlayable | MovieLoadStatePlaythroughOK);
        return;
    }
    const int state = player_.loadState_;
    if (pausedForCache_) {
        player_.reportLoadState(MovieLoadStatePlayable | MovieLoadStateStalled);
        return;
    }
    if (state == MovieLoadStateUnknown) player_.reportLoadState(MovieLoadStatePlayable);
    const double at = currentTime();
    const bool ahead = cacheReachedEnd() || cacheTime_ >= (std::isnan(at) ? 0 : at) + kPlayThroughThreshold;
    if (ahead) player_.reportLoadState(MovieLoadStatePlayable | MovieLoadStatePlaythroughOK);
}

void MpvMovie::ended() {
    const double at = std::isnan(timePos_) ? 0 : timePos_;
    if (at >= duration_ - kEndSlack) return finish(int(MovieFinishReason::PlaybackEnded));
    // The stream broke off: what was buffered has played and no more is coming.
    logWarning("media", "the stream broke off: " + player_.url_);
    player_.reportLoadState(MovieLoadStatePlayable | MovieLoadStateStalled);
    finish(int(MovieFinishReason::PlaybackError));
}

void MpvMovie::finish(int reason) {
    ended_ = true;
    failed_ = reason == int(MovieFinishReason::PlaybackError);
    watchStall();
    setPaused(true);
    player_.reportPlaybackState(MoviePlaybackState::Stopped);
    player_.reportFinish(MovieFinishReason(reason));
    player_.refreshView();
}

// ---- frames

void MpvMovie::renderFrame() {
    if (!render_) return;
    if (!(mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME)) return;
    int size[2] = {int(std::clamp<std::int64_t>(width_, 0, kMaxFrameSide)),
                   int(std::clamp<std::int64_t>(height_, 0, kMaxFrameSide))};
    if (size[0] <= 0 || size[1] <= 0) {
        // No picture yet (or sound only): mpv still wants the frame taken.
        size[0] = size[1] = 16;
    }
    if (!frame_ || frame_->width != size[0] || frame_->height != size[1]) {
        // One buffer per frame size, drawn into again for every frame.
        frame_ = std::make_shared<ui::PixelBuffer>();
        frame_->width = size[0];
        frame_->height = size[1];
        frame_->stride = (size[0] * 4 + 63) / 64 * 64;
        frame_->bytes.assign(std::size_t(frame_->stride) * std::size_t(size[1]), 0);
        frame_->opaque = true;
        frameImage_ = ui::Image::fromSharedPixels(frame_);
    }
    // Little-endian "bgr0" is the layout of cairo's 32-bit words with the high byte unused.
    char format[] = "bgr0";
    std::size_t stride = std::size_t(frame_->stride);
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, frame_->bytes.data()},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const auto started = std::chrono::steady_clock::now();
    if (mpv_render_context_render(render_, params) < 0) return;
    convertSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ++framesRendered_;
    if (width_ > 0 && height_ > 0) player_.refreshView();
}

std::optional<double> MpvMovie::outputVolume() const {
    double percent = 0;
    if (!mpv_ || mpv_get_property(mpv_, "volume", MPV_FORMAT_DOUBLE, &percent) < 0) return std::nullopt;
    return percent / 100;
}

MovieFrameStatistics MpvMovie::frameStatistics() const {
    MovieFrameStatistics out;
    out.shown = framesRendered_;
    out.convertSeconds = convertSeconds_;
    if (mpv_) {
        // Read when asked (a benchmark's summary), not on every frame.
        std::int64_t decoderDrops = 0, outputDrops = 0;
        mpv_get_property(mpv_, "decoder-frame-drop-count", MPV_FORMAT_INT64, &decoderDrops);
        mpv_get_property(mpv_, "frame-drop-count", MPV_FORMAT_INT64, &outputDrops);
        out.dropped = std::uint64_t(std::max<std::int64_t>(0, decoderDrops) + std::max<std::int64_t>(0, outputDrops));
    }
    return out;
}

void MpvMovie::draw(ui::GraphicsContext& context, const ui::Rect& b) {
    context.fillRect(b, ui::Color::black());
    if (!frameImage_ || !prepared_ || width_ <= 0 || height_ <= 0) return;
    // Aspect-fit: the whole frame, as large as the view allows, centred.
    const double scale = std::min(b.size.width / double(frame_->width), b.size.height / double(frame_->height));
    const double w = frame_->width * scale, h = frame_->height * scale;
    context.drawImage(*frameImage_,
                      {b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h});
}

} // namespace kit
