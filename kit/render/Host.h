#pragma once
// What runs the app: a desktop window (DesktopHost) or nothing but the run loop on a manual
// clock (HeadlessHost). The automation script drives either through this interface.

#include "kit/ui/Geometry.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit::ui {
class Window;
} // namespace kit::ui

namespace kit::render {

class Painter;

// What may still be going on besides posted tasks and animations: HTTP transfers, a movie
// buffering. Modules (or the app's start-up) add a probe; `settle` waits while any counts work.
class PendingWork {
public:
    using Probe = std::function<std::size_t()>;
    // Starts with one probe: the HTTP transfers in flight.
    PendingWork();
    // The process-wide registry (a kit::shared instance).
    static PendingWork& shared();
    // Replaces a probe of the same name.
    void addProbe(std::string name, Probe probe);
    void removeProbe(const std::string& name);
    // "" when nothing is pending, else e.g. "2 HTTP transfers".
    [[nodiscard]] std::string describe() const;
    [[nodiscard]] bool busy() const { return !describe().empty(); }

private:
    std::vector<std::pair<std::string, Probe>> probes_;
};

class Host {
public:
    // Real seconds `settle` waits at most.
    static constexpr double kSettleLimit = 10.0;

    explicit Host(double scale = 1);
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    [[nodiscard]] virtual bool isHeadless() const = 0;
    // The key window (the app makes it), or nullptr.
    [[nodiscard]] std::shared_ptr<ui::Window> window() const;
    [[nodiscard]] Painter& painter() { return *painter_; }
    [[nodiscard]] double scale() const;

    // Lets `seconds` of app time pass with the app running. Headless: settles, then advances the
    // manual clock in frame steps, settling after each.
    virtual void pass(double seconds) = 0;
    // Runs until no posted task, animation or pending work is left, or the real-time limit.
    // Returns whether it got idle.
    virtual bool settle(double realSecondsLimit = kSettleLimit) = 0;
    // Runs the host until the app quits (the desktop window closes). Returns the exit status.
    virtual int run() = 0;

    // One finger, in window coordinates.
    void touchDown(ui::Point p);
    void touchMove(ui::Point p);
    void touchUp(ui::Point p);
    // Whether something other than the bare window would take a touch at `p`.
    [[nodiscard]] bool hasTargetAt(ui::Point p) const;

    // Keyboard input for the first responder. False (with *why) when nothing takes it.
    bool typeText(std::string_view text, std::string* why = nullptr);
    // "return"/"enter", "backspace"/"delete", "tab", "space", arrows; "escape"/"home" is the
    // platform's home gesture.
    bool pressKey(std::string_view name, std::string* why = nullptr);
    // The app goes to the background, or comes back when it is there.
    void homeGesture();

    // The window as it looks now, to a PNG file.
    bool saveShot(const std::string& path, std::string* error = nullptr);

    // Terminates the app through its life cycle and makes run() return.
    void requestQuit();
    [[nodiscard]] bool quitRequested() const { return quit_; }

protected:
    std::unique_ptr<Painter> painter_;
    bool quit_ = false;
};

} // namespace kit::render
