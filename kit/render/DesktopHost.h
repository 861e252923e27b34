#pragma once
// The app in a desktop window (SDL2): 1024 x 768 points, titled with the app's display name.
// Mouse button = one finger; the wheel drags what lies under the pointer (a notch a few lines,
// with no glide; a touchpad's scroll glides on as a flick does); typed text and
// editing keys go to the first responder; Escape is the home button (background, and back).
// The main run loop runs on the system clock; frames are drawn at most 60 times a second and
// only when something changed. Closing the window terminates the app through its life cycle.

#include "kit/render/Host.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kit::render {

class DesktopHost final : public Host {
public:
    explicit DesktopHost(double scale = 1);
    ~DesktopHost() override;

    // Opens the window. False (with *error) without a display.
    bool open(std::string* error = nullptr);
    [[nodiscard]] bool isOpen() const;
    // How many frames were put on the screen (tests watch it).
    [[nodiscard]] std::uint64_t framesPresented() const;

    [[nodiscard]] bool isHeadless() const override { return false; }
    // Runs the window for `seconds` of real time.
    void pass(double seconds) override;
    bool settle(double realSecondsLimit = kSettleLimit) override;
    // Until the window closes or the app quits.
    int run() override;

private:
    struct Impl;
    // One turn: waits up to `maxWait` seconds for input or work, handles it, draws if due.
    void turn(double maxWait);
    // Ends the finger the wheel put down.
    void liftWheelFinger();
    std::unique_ptr<Impl> impl_;
};

} // namespace kit::render
