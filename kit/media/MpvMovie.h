#pragma once
// The real backend (inside kit/media only): libmpv decodes the medium, plays its sound through
// mpv's audio output and renders frames in software into a pixel buffer the view shows.
//
// mpv runs its own threads; from them only two callbacks come (events waiting, a new frame),
// and each posts one task to the kit main loop, which then drains the events and renders the
// frame there. Nothing of the app ever runs on mpv's threads, and a player destroyed while
// those posts are in flight is simply not reached by them.

#include "kit/media/MovieEngine.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

namespace kit {

class MoviePlayer;
struct MpvLibrary;
class Timer;
namespace ui {
class Image;
struct PixelBuffer;
} // namespace ui

class MpvMovie final : public MovieEngine {
public:
    MpvMovie(MoviePlayer& player, const std::string& audioOutput);
    ~MpvMovie() override;

    void reset() override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;
    [[nodiscard]] bool isPrepared() const override { return prepared_; }
    [[nodiscard]] bool hasReadHeader() const override { return prepared_; }
    [[nodiscard]] double currentTime() const override;
    [[nodiscard]] double duration() const override { return duration_; }
    [[nodiscard]] double playableDuration() const override;
    void setVolume(double volume) override;
    void forceLoadState(int state) override;
    void forceFinish(int reason) override;
    void draw(ui::GraphicsContext& context, const ui::Rect& bounds) override;

    [[nodiscard]] MovieFrameStatistics frameStatistics() const override;
    [[nodiscard]] std::optional<double> outputVolume() const override;

    struct Bridge;

private:
    void drainEvents();
    void handle(const mpv_event& event);
    void renderFrame();
    // The current frame into frame_ at this size; false when mpv had nothing to render.
    bool renderInto(int width, int height);
    // The current frame converted by mpv into `pixels` (rows `stride` bytes apart) in `format`.
    bool renderTo(std::uint8_t* pixels, int width, int height, std::size_t stride, const char* format);
    void load();
    // Load states from what mpv reported last.
    void evaluate();
    void ended();
    void finish(int reason);
    void setPaused(bool paused);
    void command(std::initializer_list<const char*> args);
    [[nodiscard]] bool cacheReachedEnd() const;
    // A stream that waits for bytes (opening, stalled, or held until play-through) and gets
    // none for the player's stall bound on the kit clock has a dead connection: the error.
    [[nodiscard]] bool waitsForBytes() const;
    void watchStall();
    void dropStallTimer();
    void stalledForGood();

    MoviePlayer& player_;
    std::shared_ptr<int> alive_;
    std::shared_ptr<Bridge> bridge_;
    const MpvLibrary* lib_ = nullptr; // null when the playback module could not be loaded
    mpv_handle* mpv_ = nullptr;
    mpv_render_context* render_ = nullptr;

    bool loading_ = false;  // a file was handed to mpv and neither played nor failed yet
    bool prepared_ = false; // mpv opened it: duration and time are known
    bool ended_ = false;    // reached the end, or failed
    bool failed_ = false;
    bool stream_ = false;
    double startAt_ = 0;
    // Events of a file handed over before the latest one are not this file's.
    std::uint64_t loadsIssued_ = 0;
    std::uint64_t startsSeen_ = 0;
    std::int64_t entry_ = -1;
    std::optional<double> pendingSeek_; // asked for before the file was open
    std::optional<double> seekTarget_;  // asked for and not done yet: the time reads as it

    // What mpv reported last.
    double timePos_ = std::numeric_limits<double>::quiet_NaN();
    double duration_ = 0;
    double cacheTime_ = 0;
    bool pausedForCache_ = false;
    bool eofReached_ = false;
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;

    // The picture's size in the target's pixels where the view drew it last; 0 until it has.
    int drawnWidth_ = 0;
    int drawnHeight_ = 0;
    std::shared_ptr<Timer> stallTimer_; // runs while the stream waits for bytes

    std::shared_ptr<ui::PixelBuffer> frame_;
    std::shared_ptr<ui::Image> frameImage_;
    // The view last drew the picture straight into the screen's pixels: a new frame waits for
    // the next draw rather than going through frame_. frameDue_: one came and is not drawn yet.
    bool drawsDirect_ = false;
    bool frameDue_ = false;
    std::uint64_t framesRendered_ = 0;
    double convertSeconds_ = 0;
};

} // namespace kit
