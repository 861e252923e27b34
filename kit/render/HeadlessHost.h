#pragma once
// The app without a window: the main run loop on a manual clock, frames drawn only when a
// screenshot is asked for. Time passes only when the script (or a test) lets it; answers
// from the network arrive without app time passing, unless one keeps the app waiting. While a
// real movie plays (the Mpv backend), a wait lets as many real seconds pass as it moves the
// clock.

#include "kit/render/Host.h"

namespace kit::render {

class HeadlessHost final : public Host {
public:
    // Seconds of app time one step of `pass` and of settling animations moves the clock.
    static constexpr double kFrameStep = 1.0 / 60;
    // App seconds `settle` lets animations run before it calls them endless (a spinner).
    static constexpr double kAnimationLimit = 30.0;

    explicit HeadlessHost(double scale = 1);

    [[nodiscard]] bool isHeadless() const override { return true; }
    void pass(double seconds) override;
    bool settle(double realSecondsLimit = kSettleLimit) override;
    // Settles once and returns 0: headless, the app runs only while a script drives it.
    int run() override;

    // Real seconds a `pass` waits on pending work with the clock standing still; waiting
    // longer moves the clock on with the real time waited, so the app's own time-outs fire
    // on a transfer that stalls, as they would in a window.
    static constexpr double kStillWaitLimit = 1.0;

private:
    // The clock a `pass` lets move while it waits: up to `until`, after `still` more real
    // seconds of waiting.
    struct MovingClock {
        double until = 0;
        double still = kStillWaitLimit;
    };
    // Runs what is due now and waits (in real time, bounded) for pending work to come back.
    // With `moving`, the wait ends when the clock reaches its end.
    bool drain(double realSecondsLimit, MovingClock* moving = nullptr);
};

} // namespace kit::render
