/*
 * Plays scripted touches into a window. Each gesture is built from down, wait, move and up, with
 * the run loop settled in between so that timers and layout can react as they would to a real
 * finger. The target window is looked up at each call, so with no fixed window a gesture follows
 * the key window even if that changes midway.
 */
#include "kit/ui/TouchDriver.h"

#include "kit/runtime/RunLoop.h"
#include "kit/ui/Window.h"

namespace kit::ui {

TouchDriver::TouchDriver(std::shared_ptr<Window> window) : window_(std::move(window)) {}

std::shared_ptr<Window> TouchDriver::target() const { return window_ ? window_ : keyWindow(); }

void TouchDriver::wait(double seconds) {
    auto& loop = RunLoop::main();
    // Zero or negative time leaves the clock alone but still settles the loop.
    if (seconds > 0) loop.advance(seconds);
    loop.settle();
}

void TouchDriver::down(double x, double y) {
    // Lets pending layout finish first, so the touch meets views in their final places.
    RunLoop::main().settle();
    if (auto w = target()) w->touchDown({x, y});
}
void TouchDriver::move(double x, double y) {
    if (auto w = target()) w->touchMove({x, y});
}
void TouchDriver::up(double x, double y) {
    if (auto w = target()) w->touchUp({x, y});
}
void TouchDriver::cancel() {
    if (auto w = target()) w->touchCancel();
}

void TouchDriver::tap(double x, double y) {
    down(x, y);
    wait(0.05);
    up(x, y);
    RunLoop::main().settle();
}

void TouchDriver::press(double x, double y, double seconds) {
    down(x, y);
    wait(seconds);
    up(x, y);
    RunLoop::main().settle();
}

void TouchDriver::drag(double x1, double y1, double x2, double y2, double seconds, int steps) {
    if (steps < 1) steps = 1;
    down(x1, y1);
    const double dt = seconds / steps;
    for (int i = 1; i <= steps; ++i) {
        wait(dt);
        // From 0 to 100 in 4 steps the moves go to 25, 50, 75 and 100. The last one is already the
        // end point, so the lift adds no motion.
        const double t = double(i) / steps;
        move(x1 + (x2 - x1) * t, y1 + (y2 - y1) * t);
    }
    up(x2, y2);
    RunLoop::main().settle();
}

bool TouchDriver::swipe(std::string_view direction, double x, double y) {
    double dx = 0, dy = 0;
    if (direction == "left") dx = -200;
    else if (direction == "right") dx = 200;
    else if (direction == "up") dy = -200;
    else if (direction == "down") dy = 200;
    else return false;
    drag(x, y, x + dx, y + dy, 0.1, 5);
    return true;
}

} // namespace kit::ui
