// The window host on SDL's offscreen video driver: real SDL events, no display needed.

#include "RenderTestSupport.h"

#include "kit/render/DesktopHost.h"
#include "kit/render/Painter.h"
#include "kit/runtime/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"

#include "kit/testing/HangLimit.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

using namespace kit::ui;
using namespace kit::render;
using namespace kit::render::testing;

class DesktopHostTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
#ifdef __SANITIZE_ADDRESS__
        // SDL's video modules are unloaded with allocations the leak checker cannot name, so
        // no suppression can single them out; the normal build runs this test.
        GTEST_SKIP() << "the window host is not checked under the leak checker";
#endif
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // The software renderer: no GL libraries come and go behind the leak checker.
        ::setenv("SDL_RENDER_DRIVER", "software", 1);
        makeWindow();
        button = std::make_shared<Button>(Rect(100, 100, 200, 60));
        button->addAction(ControlEventTouchUpInside, [this](Control&, const Touch*) { ++taps; });
        window->addSubview(button);
        field = std::make_shared<TextField>(Rect(100, 300, 300, 40));
        window->addSubview(field);
        host = std::make_unique<DesktopHost>();
        std::string why;
        opened = host->open(&why);
        if (!opened) GTEST_SKIP() << "no offscreen video driver: " << why;
    }
    void TearDown() override {
        host.reset();
        RenderTest::TearDown();
    }
    static void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        e.button.windowID = SDL_GetWindowID(SDL_GetMouseFocus());
        SDL_PushEvent(&e);
    }
    // One wheel event over (x, y): `amount` notches away from the user (negative: towards).
    static void wheel(int x, int y, float amount) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.preciseY = amount;
        e.wheel.y = int(amount);
        e.wheel.mouseX = x;
        e.wheel.mouseY = y;
        SDL_PushEvent(&e);
    }
    static void key(SDL_Keycode k) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        SDL_PushEvent(&e);
    }
    static void text(const char* s) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, s, sizeof(e.text.text) - 1);
        SDL_PushEvent(&e);
    }

    std::unique_ptr<DesktopHost> host;
    std::shared_ptr<Button> button;
    std::shared_ptr<TextField> field;
    bool opened = false;
    int taps = 0;
};

TEST_F(DesktopHostTest, MouseTapsKeysTypeAndEscapeIsTheHomeButton) {
    mouse(SDL_MOUSEBUTTONDOWN, 200, 130);
    mouse(SDL_MOUSEBUTTONUP, 200, 130);
    host->pass(0);
    EXPECT_EQ(taps, 1);
    EXPECT_GT(host->painter().framesDrawn(), 0u);

    mouse(SDL_MOUSEBUTTONDOWN, 150, 320);
    mouse(SDL_MOUSEBUTTONUP, 150, 320);
    host->pass(0);
    text("好 ok");
    key(SDLK_BACKSPACE);
    host->pass(0);
    EXPECT_EQ(field->text(), "好 o");

    auto& app = kit::Application::shared();
    app.fireDidFinishLaunching();
    key(SDLK_ESCAPE);
    host->pass(0);
    EXPECT_EQ(app.applicationState(), kit::ApplicationState::Background);
    key(SDLK_ESCAPE);
    host->pass(0);
    EXPECT_EQ(app.applicationState(), kit::ApplicationState::Active);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(host->run(), 0);
    EXPECT_TRUE(app.isTerminated());
}

// A picture of the window (`shot`) draws with the same painter as the screen: the frame it drew
// is still owed to the screen, or the screen keeps showing what was there before, say panels
// that have long moved away.
TEST_F(DesktopHostTest, AFrameDrawnForAPictureStillReachesTheScreen) {
    auto untilPresented = [&](std::uint64_t after) {
        const auto deadline = std::chrono::steady_clock::now() + kit::testing::hangLimit();
        while (host->framesPresented() <= after && std::chrono::steady_clock::now() < deadline)
            host->pass(0.01);
        return host->framesPresented() > after;
    };
    ASSERT_TRUE(untilPresented(0));
    const auto shown = host->framesPresented();
    button->setFrame({300, 400, 200, 60});
    std::string why;
    ASSERT_TRUE(host->saveShot(path("moved.png"), &why)) << why;
    EXPECT_TRUE(untilPresented(shown)) << "the moved button never reached the screen";
}

TEST_F(DesktopHostTest, AWheelNotchScrollsAFewLinesAndATouchpadScrollGlidesOn) {
    auto list = std::make_shared<ScrollView>(Rect(500, 0, 400, 700));
    list->setContentSize({400, 20000});
    window->addSubview(list);

    // Two quick notches towards the user: the list moves down by a few lines a notch...
    wheel(700, 300, -1);
    host->pass(0);
    const double notch = list->contentOffset().y;
    EXPECT_GE(notch, 40);
    EXPECT_LE(notch, 60);
    advance(0.01);
    wheel(700, 300, -1);
    host->pass(0);
    EXPECT_DOUBLE_EQ(list->contentOffset().y, 2 * notch);
    // ...and stays there once the wheel rests: no glide to the end of the list.
    advance(0.5);
    host->pass(0);
    advance(3);
    host->pass(0);
    EXPECT_DOUBLE_EQ(list->contentOffset().y, 2 * notch);
    EXPECT_FALSE(list->isDecelerating());

    // A touchpad scrolls in fractions of a notch and glides on after the fingers lift.
    const double before = list->contentOffset().y;
    for (int i = 0; i < 10; ++i) {
        advance(0.01);
        wheel(700, 300, -0.25f);
        host->pass(0);
    }
    const double moved = list->contentOffset().y - before;
    EXPECT_NEAR(moved, 10 * 0.25 * notch, 1);
    advance(0.5);
    host->pass(0);
    advance(3);
    host->pass(0);
    EXPECT_GT(list->contentOffset().y - before, moved * 2);
}
