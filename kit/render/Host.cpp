/*
 * Feeds touches, text and keys to the running app, photographs its window and ends it. The key
 * window is looked up afresh on each call, so without one touches are dropped and saveShot fails.
 * A separate registry of named counters reports work still under way. While a host lives, it also
 * supplies the pictures that layer transitions start from.
 */
#include "kit/render/Host.h"

#include "kit/base/Shared.h"
#include "kit/net/HttpEngine.h"
#include "kit/render/Painter.h"
#include "kit/render/TextInputBridge.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Image.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Window.h"

namespace kit::render {

// --- pending work ---

PendingWork::PendingWork() {
    // Answers arrive in real time while a headless clock stands still: waiting for them is
    // what makes `settle` and `wait` see the screen the answers build.
    addProbe("HTTP transfers", [] { return HttpEngine::shared()->activeTransferCount(); });
}

PendingWork& PendingWork::shared() {
    return *kit::shared<PendingWork>();
}

void PendingWork::addProbe(std::string name, Probe probe) {
    // Dropping the old entry first keeps names unique, and means an empty probe simply unregisters
    // the name.
    removeProbe(name);
    if (probe) probes_.emplace_back(std::move(name), std::move(probe));
}

void PendingWork::removeProbe(const std::string& name) {
    std::erase_if(probes_, [&](const auto& p) { return p.first == name; });
}

std::string PendingWork::describe() const {
    std::string out;
    for (const auto& [name, probe] : probes_) {
        std::size_t n = 0;
        try {
            n = probe();
        } catch (...) {
            n = 0; // a broken probe must not stop the host
        }
        // Skipping zero counts keeps the text empty when idle, which is what busy() tests. Counts
        // of 2 and 0 give just the first entry, with no comma.
        if (n == 0) continue;
        if (!out.empty()) out += ", ";
        out += std::to_string(n) + " " + name;
    }
    return out;
}

// --- host ---

Host::Host(double scale) : painter_(std::make_unique<Painter>(scale)) {
    // Transitions start from a picture of the view as drawn at the window's scale.
    ui::Layer::setTransitionSnapshotter([scale](ui::View& v) {
        return std::make_shared<const ui::PixelBuffer>(Painter::renderView(v, scale));
    });
}

Host::~Host() {
    // The hook is static, so this clears it for every layer, not just this host's window.
    ui::Layer::setTransitionSnapshotter(nullptr);
}

double Host::scale() const {
    return painter_->scale();
}

std::shared_ptr<ui::Window> Host::window() const {
    return ui::keyWindow();
}

void Host::touchDown(ui::Point p) {
    if (auto w = window()) w->touchDown(p);
}
void Host::touchMove(ui::Point p) {
    if (auto w = window()) w->touchMove(p);
}
void Host::touchUp(ui::Point p) {
    if (auto w = window()) w->touchUp(p);
}

bool Host::hasTargetAt(ui::Point p) const {
    auto w = window();
    if (!w || w->isHidden()) return false;
    // Hit testing reads view frames, so pending layout has to be applied first.
    w->layoutTree();
    ui::View* hit = w->hitTest(w->pointFromSuperview(p));
    return hit && hit != w.get();
}

bool Host::typeText(std::string_view text, std::string* why) {
    return insertTextIntoFirstResponder(text, why);
}

bool Host::pressKey(std::string_view name, std::string* why) {
    if (name == "escape" || name == "home") {
        homeGesture();
        return true;
    }
    return sendKeyToFirstResponder(name, why);
}

void Host::homeGesture() {
    auto& app = kit::Application::shared();
    if (app.applicationState() == kit::ApplicationState::Background)
        app.enterForeground();
    else
        app.enterBackground();
    // Asks for a new frame even if the switch itself changed no view.
    ui::markRenderDirty();
}

bool Host::saveShot(const std::string& path, std::string* error) {
    auto w = window();
    if (!w) {
        if (error) *error = "there is no window to take a picture of";
        return false;
    }
    // Forced, because renderWindow otherwise skips drawing when it sees no change since the last
    // frame.
    painter_->renderWindow(*w, true);
    return writePng(painter_->frame(), path, error);
}

void Host::requestQuit() {
    if (quit_) return;
    // Set before terminating, so a nested or later call, such as the one at the end of runHost,
    // returns at once.
    quit_ = true;
    kit::Application::shared().terminate();
    kit::RunLoop::main().stop();
}

} // namespace kit::render
