#pragma once
// Where time comes from. Timers, delayed calls, animations, request time-outs,
// download retries and the simulated movie player all read it, so tests drive a
// manual clock and never sleep.

#include <atomic>

namespace kit {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since 1970.
    [[nodiscard]] virtual double now() const = 0;
    [[nodiscard]] virtual bool isManual() const { return false; }
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] double now() const override;
};

// Stands still until advanced. Starts at a fixed, plausible moment (2026-01-01 00:00 UTC).
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1767225600.0) : now_(start) {}
    [[nodiscard]] double now() const override { return now_.load(); }
    [[nodiscard]] bool isManual() const override { return true; }
    void set(double t) { now_.store(t); }

private:
    std::atomic<double> now_;
};

} // namespace kit
