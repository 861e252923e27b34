#include "kit/media/MpvMovie.h"

#include "kit/base/Log.h"
#include "kit/base/Text.h"
#include "kit/media/MoviePlayer.h"
#include "kit/media/MpvLibrary.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Graphics.h"
#include "kit/ui/Image.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <ctime>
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
// Nor is a picture drawn larger than this many pixels a side rendered at that size.
constexpr int kMaxDrawnSide = 4096;

std::string number(double v) {
    return text::format("%.3f", v);
}

// This thread's CPU time: what a conversion costs, however busy the machine is.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The black around a picture that does not fill the view; the opaque picture covers the rest.
void fillAround(ui::GraphicsContext& context, const ui::Rect& b, const ui::Rect& picture) {
    const ui::Color black = ui::Color::black();
    if (picture.y() > b.y()) context.fillRect({b.x(), b.y(), b.width(), picture.y() - b.y()}, black);
    if (picture.maxY() < b.maxY())
        context.fillRect({b.x(), picture.maxY(), b.width(), b.maxY() - picture.maxY()}, black);
    if (picture.x() > b.x())
        context.fillRect({b.x(), picture.y(), picture.x() - b.x(), picture.height()}, black);
    if (picture.maxX() < b.maxX())
        context.fillRect({picture.maxX(), picture.y(), b.maxX() - picture.maxX(), picture.height()}, black);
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
    : player_(player), alive_(std::make_shared<int>(0)), bridge_(std::make_shared<Bridge>()),
      lib_(mpvLibrary()) {
    bridge_->loop = RunLoop::mainShared();
    bridge_->alive = alive_;
    bridge_->engine = this;
    if (!lib_) return; // logged where the module failed to load; nothing will play
    mpv_ = lib_->mpv_create();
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
        // Frames are scaled and converted on the CPU in one pass of libswscale: its fast
        // bilinear scaler costs about half of its default bicubic, and a fraction of zimg.
        {"sws-allow-zimg", "no"},
        {"sws-fast", "yes"},
        {"sws-scaler", "fast-bilinear"},
        // One decoder thread keeps up with the service's clips many times over; the default
        // (one per core and one more) costs each player tens of megabytes and CPU in handing
        // frames between threads.
        {"vd-lavc-threads", "1"},
        // mpv's built-in scripts each start a Lua interpreter and thread per player, and its
        // on-screen display and subtitles cost work on every frame: we show none of them.
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"osd-bar", "no"},
        {"sid", "no"},
    };
    for (const auto& [name, value] : options)
        if (!(name == std::string("ao") && value == "auto"))
            lib_->mpv_set_option_string(mpv_, name, value.c_str());
    if (lib_->mpv_initialize(mpv_) < 0) {
        logError("media", "cannot start mpv");
        lib_->mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    lib_->mpv_request_log_messages(mpv_, "warn");
    lib_->mpv_observe_property(mpv_, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    lib_->mpv_observe_property(mpv_, Duration, "duration", MPV_FORMAT_DOUBLE);
    lib_->mpv_observe_property(mpv_, CacheTime, "demuxer-cache-time", MPV_FORMAT_DOUBLE);
    lib_->mpv_observe_property(mpv_, PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    lib_->mpv_observe_property(mpv_, EofReached, "eof-reached", MPV_FORMAT_FLAG);
    lib_->mpv_observe_property(mpv_, Width, "dwidth", MPV_FORMAT_INT64);
    lib_->mpv_observe_property(mpv_, Height, "dheight", MPV_FORMAT_INT64);

    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (lib_->mpv_render_context_create(&render_, mpv_, params) < 0) {
        logError("media", "mpv has no software renderer");
        render_ = nullptr;
    } else {
        lib_->mpv_render_context_set_update_callback(render_, &Bridge::frameReady, bridge_.get());
    }
    lib_->mpv_set_wakeup_callback(mpv_, &Bridge::wakeup, bridge_.get());
}

MpvMovie::~MpvMovie() {
    alive_.reset(); // posts still in flight find the engine gone
    dropStallTimer();
    if (render_) {
        lib_->mpv_render_context_set_update_callback(render_, nullptr, nullptr);
        lib_->mpv_render_context_free(render_);
    }
    if (mpv_) {
        lib_->mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
        // Waits for mpv's threads: after this no callback can come.
        lib_->mpv_terminate_destroy(mpv_);
        // glibc keeps what mpv's threads freed for the process; a clip closed gives the free
        // pages back to the system.
        malloc_trim(0);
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
    // The last clip's picture is never shown again.
    frame_.reset();
    frameImage_.reset();
    drawsDirect_ = frameDue_ = false;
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
    lib_->mpv_set_property_async(mpv_, 0, "volume", MPV_FORMAT_DOUBLE, &percent);
}

void MpvMovie::setPaused(bool paused) {
    if (!mpv_) return;
    int flag = paused ? 1 : 0;
    lib_->mpv_set_property_async(mpv_, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvMovie::command(std::initializer_list<const char*> args) {
    if (!mpv_) return;
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    lib_->mpv_command_async(mpv_, 0, argv.data());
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
        mpv_event* e = lib_->mpv_wait_event(mpv_, 0);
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
            logWarning("media",
                       "cannot play " + player_.url_ + ": " +
                           (end->error < 0 ? lib_->mpv_error_string(end->error) : "no playable stream"));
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
    if (!(lib_->mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME)) return;
    if (drawsDirect_ && !frameDue_ && frameImage_) {
        // Converted straight onto the screen when the view draws next. A frame still not drawn
        // when the next one comes (the view is not on screen) is taken here, as mpv wants.
        frameDue_ = true;
        if (width_ > 0 && height_ > 0) player_.refreshView();
        return;
    }
    drawsDirect_ = frameDue_ = false;
    // The size the view last drew the picture at, so the frame goes to the screen as it is;
    // until the view has drawn one, the video's own size.
    int width = drawnWidth_, height = drawnHeight_;
    if (width <= 0 || height <= 0) {
        width = int(std::clamp<std::int64_t>(width_, 0, kMaxFrameSide));
        height = int(std::clamp<std::int64_t>(height_, 0, kMaxFrameSide));
    }
    // No picture yet (or sound only): mpv still wants the frame taken.
    if (width <= 0 || height <= 0) width = height = 16;
    if (!renderInto(width, height)) return;
    ++framesRendered_;
    if (width_ > 0 && height_ > 0) player_.refreshView();
}

bool MpvMovie::renderInto(int width, int height) {
    if (!frame_ || frame_->width != width || frame_->height != height) {
        // One buffer per size, drawn into again for every frame.
        frame_ = std::make_shared<ui::PixelBuffer>();
        frame_->width = width;
        frame_->height = height;
        frame_->stride = (width * 4 + 63) / 64 * 64;
        frame_->bytes.assign(std::size_t(frame_->stride) * std::size_t(height), 0);
        frame_->opaque = true;
        frameImage_ = ui::Image::fromSharedPixels(frame_);
    }
    // Little-endian "bgr0" is the layout of cairo's 32-bit words with the high byte unused.
    return renderTo(frame_->bytes.data(), width, height, std::size_t(frame_->stride), "bgr0");
}

bool MpvMovie::renderTo(std::uint8_t* pixels, int width, int height, std::size_t stride, const char* format) {
    // mpv scales and converts in one pass.
    int size[2] = {width, height};
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(format)}, // only read
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const double started = threadCpuSeconds();
    if (lib_->mpv_render_context_render(render_, params) < 0) return false;
    convertSeconds_ += threadCpuSeconds() - started;
    return true;
}

std::optional<double> MpvMovie::outputVolume() const {
    double percent = 0;
    if (!mpv_ || lib_->mpv_get_property(mpv_, "volume", MPV_FORMAT_DOUBLE, &percent) < 0) return std::nullopt;
    return percent / 100;
}

MovieFrameStatistics MpvMovie::frameStatistics() const {
    MovieFrameStatistics out;
    out.shown = framesRendered_;
    out.convertSeconds = convertSeconds_;
    if (mpv_) {
        // Read when asked (a benchmark's summary), not on every frame.
        std::int64_t decoderDrops = 0, outputDrops = 0;
        lib_->mpv_get_property(mpv_, "decoder-frame-drop-count", MPV_FORMAT_INT64, &decoderDrops);
        lib_->mpv_get_property(mpv_, "frame-drop-count", MPV_FORMAT_INT64, &outputDrops);
        out.dropped = std::uint64_t(std::max<std::int64_t>(0, decoderDrops) + std::max<std::int64_t>(0, outputDrops));
    }
    return out;
}

void MpvMovie::draw(ui::GraphicsContext& context, const ui::Rect& b) {
    if (!frameImage_ || !prepared_ || width_ <= 0 || height_ <= 0) {
        context.fillRect(b, ui::Color::black());
        return;
    }
    // Aspect-fit: the whole picture, as large as the view allows, centred.
    const double scale = std::min(b.size.width / double(width_), b.size.height / double(height_));
    const double w = double(width_) * scale, h = double(height_) * scale;
    ui::Rect fit{b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h};
    const ui::AffineTransform t = context.deviceTransform();
    if (t.b == 0 && t.c == 0 && t.a > 0 && t.d > 0) {
        // Where the picture lands in whole pixels of the target: mpv renders the frame at that
        // size, and the picture is copied as it is instead of being scaled again here.
        const double left = std::round(t.a * fit.origin.x + t.tx), top = std::round(t.d * fit.origin.y + t.ty);
        const double right = std::round(t.a * (fit.origin.x + w) + t.tx);
        const double bottom = std::round(t.d * (fit.origin.y + h) + t.ty);
        const int pw = int(std::clamp(right - left, 0.0, double(kMaxDrawnSide)));
        const int ph = int(std::clamp(bottom - top, 0.0, double(kMaxDrawnSide)));
        if (pw > 0 && ph > 0) {
            drawnWidth_ = pw;
            drawnHeight_ = ph;
            fit = {(left - t.tx) / t.a, (top - t.ty) / t.d, pw / t.a, ph / t.d};
            // Converted straight into the screen's pixels, without a picture of its own to copy
            // from; "bgra" gives the screen's opaque words.
            if (context.writePixels(fit, [&](std::uint8_t* first, int cols, int rows, std::size_t stride) {
                    return renderTo(first, cols, rows, stride, "bgra");
                })) {
                if (frameDue_) ++framesRendered_;
                drawsDirect_ = true;
                frameDue_ = false;
                fillAround(context, b, fit);
                return;
            }
            // A new size (the first draw, a new layout), or frames that went straight to the
            // screen so far: the frame on screen again at it.
            if ((drawsDirect_ || frame_->width != pw || frame_->height != ph) && renderInto(pw, ph) && frameDue_)
                ++framesRendered_;
            drawsDirect_ = frameDue_ = false;
            if (frame_->width == pw && frame_->height == ph) {
                fillAround(context, b, fit);
                context.drawImage(*frameImage_, fit);
                return;
            }
        }
    }
    // Turned or skewed (mid-animation), or mpv could not render at that size: scaled here.
    context.fillRect(b, ui::Color::black());
    context.drawImage(*frameImage_, fit);
}

} // namespace kit
