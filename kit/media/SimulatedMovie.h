#pragma once
// The simulated backend (inside kit/media only): a model of a medium on the kit clock. Files
// are read for their header and are playable at once; streams are fetched over HTTP and become
// playable as their bytes arrive, or as a MediaProfile says; no frame is decoded: the view
// shows a test picture with the time.

#include "kit/media/MovieEngine.h"

#include <memory>
#include <optional>
#include <string>

namespace kit {

class HttpRequest;
class MoviePlayer;
class RunLoop;
class Timer;
struct MediaProfile;

class SimulatedMovie final : public MovieEngine {
public:
    explicit SimulatedMovie(MoviePlayer& player);
    ~SimulatedMovie() override;

    void reset() override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;
    [[nodiscard]] bool isPrepared() const override { return prepared_; }
    [[nodiscard]] bool hasReadHeader() const override { return headerRead_; }
    [[nodiscard]] double currentTime() const override;
    [[nodiscard]] double duration() const override { return duration_; }
    [[nodiscard]] double playableDuration() const override;
    void setVolume(double) override {}
    void forceLoadState(int state) override;
    void forceFinish(int reason) override;
    void draw(ui::GraphicsContext& context, const ui::Rect& bounds) override;

private:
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
    // The profile stands for the whole stream (a duration and a buffer of its own): nothing
    // is fetched.
    [[nodiscard]] bool fullySimulated() const;
    void finish(int reason);

    MoviePlayer& player_;
    std::shared_ptr<int> alive_; // timers and answers hold it weakly
    std::shared_ptr<RunLoop> loop_;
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
    double current_ = 0;  // at anchor_
    double playable_ = 0; // at anchor_
    double anchor_ = 0;
    bool wantsToPlay_ = false;

    std::shared_ptr<HttpRequest> probe_;
    std::shared_ptr<HttpRequest> transfer_;
    std::shared_ptr<Timer> eventTimer_;
    std::shared_ptr<Timer> prepareTimer_;
    std::shared_ptr<Timer> displayTimer_;
};

} // namespace kit
