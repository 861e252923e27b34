#pragma once
// The app without a window: the main run loop on a manual clock, frames drawn only when a
// screenshot is asked for. Time passes only when the script (or a test) lets it.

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

private:
    // Runs what is due now and waits (in real time, bounded) for pending work to come back.
    bool drain(double realSecondsLimit);
};

} // namespace kit::render
