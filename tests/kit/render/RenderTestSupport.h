/*
 * Gives render tests a clean world and a way to check the pixels they draw. The fixture resets the
 * shared instances, installs a main run loop driven by a manual clock and makes an empty folder; a
 * test then opens a window, moves time by hand and compares colours in the resulting pixel buffer.
 * Teardown undoes this in an order that lets pending work finish first.
 */
#pragma once
// A fresh kit for each render test: manual clock on the main loop, fresh shared instances, a
// temporary folder for pictures, and helpers to read pixels back.

#include "kit/base/Shared.h"
#include "kit/runtime/Clock.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Image.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace kit::render::testing {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

// Un-premultiplied components of a pixel buffer's pixel.
inline Rgba rgbaAt(const kit::ui::PixelBuffer& px, int x, int y) {
    const std::uint32_t w = px.pixel(x, y);
    // The pixel word holds alpha in the top byte, then red, green and blue downwards.
    Rgba c{int((w >> 16) & 0xff), int((w >> 8) & 0xff), int(w & 0xff), int(w >> 24)};
    // Stored 64 at alpha 128 becomes 64 * 255 / 128 = 127. Alpha 0 is left out because it would
    // divide by zero, and 255 because it changes nothing.
    if (c.a > 0 && c.a < 255) {
        c.r = c.r * 255 / c.a;
        c.g = c.g * 255 / c.a;
        c.b = c.b * 255 / c.a;
    }
    return c;
}

// Alpha plays no part in the match, and the tolerance is inclusive: with 3, a channel may read 252
// where 255 is expected.
inline bool near(const Rgba& c, int r, int g, int b, int tolerance = 3) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

inline ::testing::AssertionResult colourIs(const kit::ui::PixelBuffer& px, int x, int y, int r, int g, int b,
                                           int tolerance = 3) {
    const Rgba c = rgbaAt(px, x, y);
    if (near(c, r, g, b, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << "," << y << ") is rgb(" << c.r << "," << c.g << "," << c.b << ") alpha "
           << c.a << ", expected rgb(" << r << "," << g << "," << b << ")";
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::resetSharedInstances();
        clock = std::make_shared<kit::ManualClock>();
        kit::RunLoop::setMain(std::make_shared<kit::RunLoop>(clock));
        // Process id and test name together keep test processes running side by side out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() /
              ("kit-render-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id would otherwise leak its pictures
        // into this test.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // Pending loop work runs while the window and the shared instances it may use still exist.
        kit::RunLoop::main().settle();
        window.reset();
        kit::resetSharedInstances();
        std::filesystem::remove_all(dir);
    }
    std::shared_ptr<kit::ui::Window> makeWindow(const kit::ui::Rect& frame = {0, 0, 1024, 768}) {
        // The fixture keeps one window, so a second call drops its hold on the first.
        window = std::make_shared<kit::ui::Window>(frame);
        window->makeKeyAndVisible();
        return window;
    }
    [[nodiscard]] std::string path(const std::string& name) const { return (dir / name).string(); }
    static void advance(double seconds) { kit::RunLoop::main().advance(seconds); }

    // The main loop runs on this same clock, so a test can read now() to measure how far a script
    // moved time.
    std::shared_ptr<kit::ManualClock> clock;
    std::shared_ptr<kit::ui::Window> window;
    std::filesystem::path dir;
};

} // namespace kit::render::testing
