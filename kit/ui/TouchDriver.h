#pragma once
// Drives touches into a window the way a finger would, with the kit clock advancing between
// steps (a manual clock in tests, so nothing sleeps). The run loop is settled after each gesture.

#include "kit/ui/Geometry.h"

#include <memory>
#include <string_view>

namespace kit::ui {

class Window;

class TouchDriver {
public:
    // nullptr: the key window at each call.
    explicit TouchDriver(std::shared_ptr<Window> window = nullptr);

    void tap(double x, double y);
    // Holds still for `seconds`, then lifts.
    void press(double x, double y, double seconds);
    // Moves in `steps` even steps over `seconds`, then lifts at the end point.
    void drag(double x1, double y1, double x2, double y2, double seconds, int steps = 10);
    // A quick 0.1 s stroke of 200 points in a direction ("left", "right", "up", "down") from (x, y).
    bool swipe(std::string_view direction, double x = 512, double y = 384);

    // The pieces, for tests that need to look mid-gesture.
    void down(double x, double y);
    void move(double x, double y);
    void up(double x, double y);
    void cancel();
    // Advances the kit clock (manual clocks only) and settles the loop.
    static void wait(double seconds);

private:
    [[nodiscard]] std::shared_ptr<Window> target() const;
    std::shared_ptr<Window> window_;
};

} // namespace kit::ui
