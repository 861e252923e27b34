/*
 * Shows the app in an SDL window and turns desktop input into touches, text and keys. Everything
 * happens in turn(): it waits for input or due work, handles all queued events, lets the main run
 * loop settle, then presents a frame if one is owed and the frame interval has passed. run(),
 * pass() and settle() only differ in when they stop calling it. Two clocks are in use: frame
 * pacing follows the real clock, while the wheel's release follows the run loop's.
 */
#include "kit/render/DesktopHost.h"

#include "kit/base/Config.h"
#include "kit/base/Log.h"
#include "kit/render/Painter.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/AuthorizationSheet.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kit::render {

namespace {

constexpr double kFrameInterval = 1.0 / 60;
// How long after the last wheel event the wheel's finger lifts.
constexpr double kWheelRelease = 0.12;
// Points the finger moves per wheel notch: a few lines, as desktop lists scroll.
constexpr double kWheelStep = 48;
// SDL cannot wait on the run loop's cross-thread posts: look at them at least this often.
constexpr double kMaxIdleWait = 0.02;

double realNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Null for every other key; printable characters arrive as SDL_TEXTINPUT events instead.
const char* keyName(SDL_Keycode k) {
    switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return "return";
    case SDLK_BACKSPACE:
        return "backspace";
    case SDLK_DELETE:
        return "delete";
    case SDLK_TAB:
        return "tab";
    case SDLK_LEFT:
        return "left";
    case SDLK_RIGHT:
        return "right";
    case SDLK_UP:
        return "up";
    case SDLK_DOWN:
        return "down";
    default:
        return nullptr;
    }
}

// What the screen shows while the app is in the background.
std::shared_ptr<ui::View> makeHomeScreen(const ui::Rect& bounds, const std::string& appName) {
    auto home = std::make_shared<ui::View>(bounds);
    home->setBackgroundColor(ui::Color::rgb255(38, 44, 58));
    // On a 768 point high screen the title spans 344 to 384 and the hint below it 394 to 418.
    auto title = std::make_shared<ui::Label>(ui::Rect(0, bounds.height() / 2 - 40, bounds.width(), 40));
    title->setText(appName);
    title->setFont(ui::Font::boldSystemFont(28));
    title->setTextColor(ui::Color::whiteColor());
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setBackgroundColor(ui::Color::clear());
    home->addSubview(title);
    auto hint = std::make_shared<ui::Label>(ui::Rect(0, bounds.height() / 2 + 10, bounds.width(), 24));
    hint->setText("In the background. Press Esc to come back.");
    hint->setFont(ui::Font::systemFont(16));
    hint->setTextColor(ui::Color::white(0.75));
    hint->setTextAlignment(ui::TextAlignment::Center);
    hint->setBackgroundColor(ui::Color::clear());
    home->addSubview(hint);
    return home;
}

} // namespace

struct DesktopHost::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    bool sdlStarted = false;
    bool mouseDown = false;
    bool wheelActive = false;
    // A touchpad's continuous scroll (fractions of a notch) rather than a mouse wheel's notches.
    bool wheelContinuous = false;
    ui::Point wheelPoint;
    double wheelEnd = 0; // run-loop time
    // In realNow() seconds, unlike wheelEnd; the two must not be compared with each other.
    double nextFrame = 0;
    bool showingHome = false;
    // Starts true so that the first turn puts something on the screen.
    bool needsPresent = true;
    // The painter's frames that reached the screen: one drawn for a picture (a `shot`) is still
    // owed to the screen.
    std::uint64_t framesShown = 0;
    std::uint64_t presents = 0;
    std::string title;

    // The order matters: destroying a renderer also frees its textures, and the renderer draws
    // into the window, so each goes before what it depends on.
    ~Impl() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (sdlStarted) SDL_Quit(); // also lets go of what video brought up (input methods, D-Bus)
    }

    void upload(const std::uint8_t* data, int w, int h, int stride) {
        // The texture is reused between frames and made again only when the frame size changes.
        if (!texture || textureWidth != w || textureHeight != h) {
            if (texture) SDL_DestroyTexture(texture);
            // cairo's ARGB32 is SDL's ARGB8888 on every machine we build for.
            texture =
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
            textureWidth = w;
            textureHeight = h;
        }
        // Without a texture or pixels the old picture stays and the frame is not counted.
        if (!texture || !data) return;
        SDL_UpdateTexture(texture, nullptr, data, stride);
        SDL_RenderClear(renderer);
        // Null rectangles stretch the whole texture over the whole drawing area, so a frame
        // rendered at a scale of 2 still fills the same window.
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        ++presents;
    }
};

DesktopHost::DesktopHost(double scale) : Host(scale), impl_(std::make_unique<Impl>()) {}

DesktopHost::~DesktopHost() = default;

std::uint64_t DesktopHost::framesPresented() const {
    return impl_->presents;
}

bool DesktopHost::isOpen() const {
    return impl_->window != nullptr;
}

bool DesktopHost::open(std::string* error) {
    if (impl_->window) return true;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("no display: ") + SDL_GetError());
    // Set right after the start, so that SDL is shut down by the destructor even when a later step
    // here fails.
    impl_->sdlStarted = true;
    impl_->title = Config::current().text("bundle.display_name", "QeluLyrio");
    ui::Rect bounds(0, 0, 1024, 768);
    // The app window's size in points becomes both the initial window size and the logical size
    // for input.
    if (auto w = window()) bounds = w->bounds();
    const int w = int(bounds.width()), h = int(bounds.height());
    impl_->window = SDL_CreateWindow(impl_->title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                     h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!impl_->window) return fail(std::string("cannot open a window: ") + SDL_GetError());
    impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_ACCELERATED);
    // Falls back to software drawing when no accelerated renderer can be made.
    if (!impl_->renderer) impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl_->renderer) return fail(std::string("cannot draw in the window: ") + SDL_GetError());
    // SDL reads this hint when a texture is created, so it has to come before the first upload().
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // Input comes in window points whatever size the window is dragged to.
    SDL_RenderSetLogicalSize(impl_->renderer, w, h);
    SDL_StartTextInput();
    // With a person at the window, a social kit set to "ask" shows its sheet here.
    kit::AuthorizationSheet::install();
    return true;
}

void DesktopHost::turn(double maxWait) {
    auto& loop = RunLoop::main();
    auto& im = *impl_;
    double now = realNow();
    auto win = window();
    // A frame is owed for one of three reasons: the window must be repainted, the painter has
    // drawn a frame not yet shown, or the view tree has changes to draw.
    const bool frameWanted = im.needsPresent || painter_->framesDrawn() != im.framesShown ||
                             (win && painter_->needsFrame(*win));
    // The wait is the shortest of all limits: with maxWait 0.02, a timer due in 0.005 and a wanted
    // frame due in 0.012, it is 0.005, so SDL waits 5 ms.
    double wait = std::clamp(maxWait, 0.0, kMaxIdleWait);
    wait = std::min(wait, std::max(0.0, loop.nextFireDate() - loop.now()));
    // Applied only when a frame is wanted; while idle nextFrame lies in the past, which would make
    // every wait 0 and keep the loop spinning.
    if (frameWanted) wait = std::min(wait, std::max(0.0, im.nextFrame - now));
    if (im.wheelActive) wait = std::min(wait, std::max(0.0, im.wheelEnd - loop.now()));

    SDL_Event e;
    bool got = SDL_WaitEventTimeout(&e, int(std::lround(wait * 1000))) != 0;
    // Empties the whole queue before drawing, so a burst of mouse moves costs one frame.
    while (got) {
        switch (e.type) {
        case SDL_QUIT:
            requestQuit();
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                requestQuit();
            else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                     e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                im.needsPresent = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT && !im.showingHome) {
                // The wheel's finger is lifted first, so the mouse press does not start a second
                // touch on top of it.
                if (im.wheelActive) liftWheelFinger();
                im.mouseDown = true;
                touchDown({double(e.button.x), double(e.button.y)});
            }
            break;
        case SDL_MOUSEMOTION:
            if (im.mouseDown) touchMove({double(e.motion.x), double(e.motion.y)});
            break;
        case SDL_MOUSEBUTTONUP:
            // Tests mouseDown and not showingHome, so a press begun before Escape still gets its
            // release.
            if (e.button.button == SDL_BUTTON_LEFT && im.mouseDown) {
                im.mouseDown = false;
                touchUp({double(e.button.x), double(e.button.y)});
            }
            break;
        case SDL_MOUSEWHEEL: {
            if (im.mouseDown || im.showingHome) break;
            // Where the pointer was when the wheel turned.
            const int mx = e.wheel.mouseX, my = e.wheel.mouseY;
            float lx = 0, ly = 0;
            // Converted to logical points so that the wheel's touch uses the same coordinates as
            // the app's views at any window size.
            SDL_RenderWindowToLogical(im.renderer, mx, my, &lx, &ly);
            // A notch is a whole step; a touchpad scrolls in fractions of one.
            const double dx = e.wheel.preciseX, dy = e.wheel.preciseY;
            // 1.0 or -2.0 counts as notches, 0.25 as a touchpad.
            const bool notch = dx == std::round(dx) && dy == std::round(dy);
            if (!im.wheelActive) {
                // With nothing under the pointer to take the touch, no finger goes down and the
                // event is dropped.
                if (!hasTargetAt({lx, ly})) break;
                im.wheelActive = true;
                im.wheelContinuous = false;
                im.wheelPoint = {lx, ly};
                touchDown(im.wheelPoint);
            }
            // One fractional event marks the whole gesture as continuous; the flag is reset only
            // when the next gesture begins.
            if (!notch) im.wheelContinuous = true;
            // The finger moves the way the content should: wheel down pulls the page up.
            const double dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            // With the normal direction, dy -1 moves the finger up 48 points and dx 1 moves it
            // left 48; a flipped direction reverses both.
            im.wheelPoint.x += dx * kWheelStep * dir * -1;
            im.wheelPoint.y += dy * kWheelStep * dir;
            touchMove(im.wheelPoint);
            // Each event pushes the release back, so wheel events less than 0.12 seconds apart
            // form a single drag.
            im.wheelEnd = loop.now() + kWheelRelease;
            break;
        }
        case SDL_TEXTINPUT:
            if (!im.showingHome) typeText(e.text.text);
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_ESCAPE) {
                // Not blocked by the home screen, since Escape is also the way back from it.
                homeGesture();
            } else if (const char* k = keyName(e.key.keysym.sym); k && !im.showingHome) {
                pressKey(k);
            }
            break;
        default:
            break;
        }
        got = SDL_PollEvent(&e) != 0;
    }
    // Checked after the events, so a wheel event that has just come in prolongs the drag before
    // its end is judged.
    if (im.wheelActive && loop.now() >= im.wheelEnd) liftWheelFinger();

    // Runs before the drawing so that the frame can already show what the input caused.
    loop.settle();

    // Read again because the wait and the work above took time.
    now = realNow();
    const bool home = kit::Application::shared().applicationState() == kit::ApplicationState::Background;
    if (home != im.showingHome) {
        im.showingHome = home;
        // Forces a repaint on the switch: on coming back the painter may have nothing new to draw
        // while the screen still shows the home view.
        im.needsPresent = true;
    }
    // Too early for a frame: needsPresent and the frame counts stay as they are, so a later turn
    // still presents it.
    if (now < im.nextFrame) return;
    win = window();
    if (im.showingHome) {
        // The home view is static, so it is built and drawn only on a switch or when the window
        // needs repainting.
        if (!im.needsPresent) return;
        ui::Rect b = win ? win->bounds() : ui::Rect(0, 0, 1024, 768);
        auto screen = makeHomeScreen(b, im.title);
        const auto px = Painter::renderView(*screen, scale());
        im.upload(px.bytes.data(), px.width, px.height, px.stride);
    } else if (win) {
        const bool drew = painter_->renderWindow(*win);
        // Even when nothing was drawn now, the painter's last frame is uploaded again if the
        // window was exposed or a frame drawn elsewhere has not been shown.
        if (!drew && !im.needsPresent && painter_->framesDrawn() == im.framesShown) return;
        im.upload(painter_->frameData(), painter_->frameWidth(), painter_->frameHeight(),
                  painter_->frameStride());
        im.framesShown = painter_->framesDrawn();
    } else {
        // Without an app window the screen is simply filled with black.
        if (!im.needsPresent) return;
        SDL_SetRenderDrawColor(im.renderer, 0, 0, 0, 255);
        SDL_RenderClear(im.renderer);
        SDL_RenderPresent(im.renderer);
    }
    im.needsPresent = false;
    // Counted from now and not from the previous due time, so a slow frame is not followed by a
    // burst to catch up.
    im.nextFrame = now + kFrameInterval;
}

// Call only while wheelActive is set; otherwise touchUp() would have no matching touchDown().
void DesktopHost::liftWheelFinger() {
    auto& im = *impl_;
    im.wheelActive = false;
    // Notches scroll by their steps and stop: the finger rests before it lifts, so the list
    // keeps no speed. A touchpad's scroll lifts moving and the list glides on.
    if (!im.wheelContinuous) touchMove(im.wheelPoint);
    touchUp(im.wheelPoint);
}

void DesktopHost::pass(double seconds) {
    const double end = realNow() + std::max(0.0, seconds);
    // At least one turn runs, even for 0 or negative seconds; a remainder below zero is clamped to
    // 0 inside turn().
    do {
        turn(end - realNow());
    } while (!quit_ && realNow() < end);
}

bool DesktopHost::settle(double realSecondsLimit) {
    const double end = realNow() + realSecondsLimit;
    for (;;) {
        turn(0);
        // Quitting counts as settled, since there is nothing left to wait for.
        if (quit_) return true;
        RunLoop::main().settle();
        if (!ui::ViewAnimation::hasRunningAnimations() && !PendingWork::shared().busy()) return true;
        // Tested after a full round, so a limit of 0 still gives the app one chance to settle.
        if (realNow() >= end) return false;
        // Waits up to one frame, about 17 ms, so animations and pending work can move on without a
        // busy loop.
        turn(kFrameInterval);
    }
}

// Opens the window if the caller has not, and returns 1 when that fails; otherwise it turns until
// quit_ is set and returns 0.
int DesktopHost::run() {
    if (!impl_->window) {
        std::string why;
        if (!open(&why)) {
            kit::logError("host", why);
            return 1;
        }
    }
    while (!quit_)
        turn(kMaxIdleWait);
    return 0;
}

} // namespace kit::render
