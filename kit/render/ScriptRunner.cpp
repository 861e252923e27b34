/*
 * Plays a parsed script against a Host and the kit's shared services, one action after another in
 * script order. run() turns away a script with parse errors before anything happens, then feeds
 * the actions to runAction(), which sends touches through gesture() and calls the host, the
 * Application or a ScriptHooks function for the rest. Many branches end with host_.pass(0), giving
 * the host a turn before the next action looks at the result. Failures go through fail(), whose
 * false travels back to run() and ends the script with code 1.
 */
#include "kit/render/ScriptRunner.h"

#include "kit/base/Json.h"
#include "kit/base/Shared.h"
#include "kit/media/AudioSession.h"
#include "kit/media/MusicPlayer.h"
#include "kit/net/Reachability.h"
#include "kit/render/Host.h"
#include "kit/runtime/Application.h"
#include "kit/services/SocialPolicy.h"
#include "kit/ui/ViewDump.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>

namespace kit::render {

namespace {
// Shortens the six decimals of std::to_string: 12.500000 becomes 12.5. The loop stops once the
// point itself is removed, so zeros of the whole part stay and 100.000000 becomes 100, not 1.
std::string num(double d) {
    std::string s = std::to_string(d);
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
        const bool dot = s.back() == '.';
        s.pop_back();
        if (dot) break;
    }
    return s;
}
} // namespace

ScriptHooks::ScriptHooks() {
    setVolume = [](double volume, std::string*) {
        kit::MusicPlayer::applicationMusicPlayer().hardwareVolumeChange(float(volume));
        return true;
    };
    routeUnplug = [](std::string*) {
        kit::AudioSession::shared().headphonesUnplugged();
        return true;
    };
    // The name is checked first so that an unknown kit gets a message of its own. When a known kit
    // refuses the outcome, why is left untouched and the runner falls back to "refused".
    social = [](const std::string& kitName, const std::string& outcome, std::string* why) {
        if (kit::socialKitNamed(kitName))
            return kit::SocialPolicy::shared().applyScriptCommand(kitName, outcome);
        if (why) *why = "unknown kit '" + kitName + "' (qq, wechat, sina, renren)";
        return false;
    };
}

ScriptHooks& ScriptHooks::shared() {
    return *kit::shared<ScriptHooks>();
}

ScriptRunner::ScriptRunner(Host& host, std::ostream& out, std::ostream& err)
    : host_(host), out_(out), err_(err) {}

int ScriptRunner::runText(std::string_view script) {
    return run(parseScript(script));
}

int ScriptRunner::run(const ScriptParse& script) {
    if (!script.ok()) {
        // All the parse errors are listed, not just the first, so a script can be corrected in one
        // go.
        for (const auto& e : script.errors)
            err_ << "script: " << e << '\n';
        err_.flush();
        return 2;
    }
    for (const auto& a : script.actions) {
        if (!runAction(a)) return 1;
        // Checked after the action, because the action itself may have set quit_ or led the host
        // to ask for an end. The remaining actions are skipped and the result is still 0.
        if (quit_ || host_.quitRequested()) break;
    }
    return 0;
}

// The result is false in all cases, so a caller can report and give up in one statement: return
// fail(a, why).
bool ScriptRunner::fail(const ScriptAction& a, const std::string& why) {
    err_ << "script: line " << a.line << ": " << a.command << ": " << why << '\n';
    err_.flush();
    return false;
}

// Plays one finger from down to up. Both checks come before the first touch, so a gesture that
// cannot land fails without leaving a finger down. Equal start and end points mean a hold of the
// given seconds; otherwise the time is split evenly over the moves.
bool ScriptRunner::gesture(const ScriptAction& a, double x1, double y1, double x2, double y2, double seconds,
                           int steps) {
    if (!host_.window()) return fail(a, "there is no window");
    if (!host_.hasTargetAt({x1, y1}))
        return fail(a, "nothing at (" + num(x1) + "," + num(y1) + ") takes a touch");
    host_.pass(0);
    host_.touchDown({x1, y1});
    if (x1 == x2 && y1 == y2) {
        host_.pass(seconds);
    } else {
        // At least one step keeps the division below defined and still takes the finger to its end
        // point.
        steps = std::max(steps, 1);
        const double dt = seconds / steps;
        for (int i = 1; i <= steps; ++i) {
            host_.pass(dt);
            // t runs from 1/steps up to 1, so the last move is at the end point, where touchUp
            // follows. A left swipe from x 512 with 5 steps in 0.1 seconds moves to 472, 432, 392,
            // 352 and 312, with 0.02 seconds before each.
            const double t = double(i) / steps;
            host_.touchMove({x1 + (x2 - x1) * t, y1 + (y2 - y1) * t});
        }
    }
    host_.touchUp({x2, y2});
    host_.pass(0);
    return true;
}

// Reads a.numbers by index without checking its size, so the parser must have supplied what each
// operation uses: two for Tap, three for Press, five for Drag. A true result lets the script go
// on, even where a message was written, as for Settle and OpenUrl.
bool ScriptRunner::runAction(const ScriptAction& a) {
    const auto& n = a.numbers;
    try {
        switch (a.op) {
        case ScriptOp::Tap:
            // Start and end are the same, so gesture() takes its hold branch and the step count
            // plays no part.
            return gesture(a, n[0], n[1], n[0], n[1], 0.05, 1);
        case ScriptOp::Press:
            return gesture(a, n[0], n[1], n[0], n[1], n[2], 1);
        case ScriptOp::Drag:
            // Sixty moves per second, rounded up, with a floor of ten so that a short drag still
            // has points in between: 0.5 seconds gives 30 moves, 0.1 seconds gives 10 instead of
            // 6.
            return gesture(a, n[0], n[1], n[2], n[3], n[4], std::max(10, int(std::ceil(n[4] * 60))));
        case ScriptOp::Swipe: {
            // A quick stroke of 200 points, from the window's centre unless a point is given.
            double x = 512, y = 384;
            if (auto w = host_.window()) {
                x = w->bounds().midX();
                y = w->bounds().midY();
            }
            if (n.size() == 2) {
                x = n[0];
                y = n[1];
            }
            // Y grows downwards, so up is negative. Any word other than left, right and up ends in
            // the last branch and swipes down.
            double dx = 0, dy = 0;
            if (a.text == "left")
                dx = -200;
            else if (a.text == "right")
                dx = 200;
            else if (a.text == "up")
                dy = -200;
            else
                dy = 200;
            return gesture(a, x, y, x + dx, y + dy, 0.1, 5);
        }
        case ScriptOp::Type: {
            std::string why;
            if (!host_.typeText(a.text, &why)) return fail(a, why);
            host_.pass(0);
            return true;
        }
        case ScriptOp::Key: {
            std::string why;
            if (!host_.pressKey(a.text, &why)) return fail(a, why);
            host_.pass(0);
            return true;
        }
        case ScriptOp::Wait:
            host_.pass(n[0]);
            return true;
        case ScriptOp::Settle: {
            if (!host_.settle()) {
                // Endless work (a spinner, a stalled transfer) is not the script's fault: say so
                // and go on.
                const std::string busy = PendingWork::shared().describe();
                // With no pending work to name, the message puts the delay down to animations.
                err_ << "script: line " << a.line << ": settle: still busy after the limit"
                     << (busy.empty() ? std::string(" (animations)") : " (" + busy + ")") << '\n';
            }
            return true;
        }
        case ScriptOp::Shot: {
            std::filesystem::path p(a.text);
            // Any relative path goes below the shot folder, including one with folders of its own:
            // with the folder "out", "a/b.png" becomes "out/a/b.png". Absolute paths are kept.
            if (p.is_relative() && !shotFolder_.empty()) p = std::filesystem::path(shotFolder_) / p;
            std::string why;
            if (!host_.saveShot(p.string(), &why)) return fail(a, why);
            if (onShot) onShot(p.string());
            return true;
        }
        case ScriptOp::Dump: {
            const std::string tree = ui::dumpKeyWindow();
            if (tree.empty()) return fail(a, "there is no window");
            out_ << tree;
            out_.flush();
            return true;
        }
        case ScriptOp::Echo:
            out_ << a.text << '\n';
            out_.flush();
            return true;
        case ScriptOp::Net: {
            auto r = kit::Reachability::shared();
            if (!r) return fail(a, "reachability is not available");
            r->setMode(a.text);
            host_.pass(0);
            return true;
        }
        case ScriptOp::Background:
            // enterBackground() returns silently when the app is already there, so the state is
            // tested first to give the script a visible failure. Foreground below does the same
            // for its opposite.
            if (kit::Application::shared().applicationState() == kit::ApplicationState::Background)
                return fail(a, "the app is already in the background");
            kit::Application::shared().enterBackground();
            host_.pass(0);
            return true;
        case ScriptOp::Foreground:
            if (kit::Application::shared().applicationState() != kit::ApplicationState::Background)
                return fail(a, "the app is not in the background");
            kit::Application::shared().enterForeground();
            host_.pass(0);
            return true;
        case ScriptOp::MemoryWarning:
            kit::Application::shared().memoryWarning();
            host_.pass(0);
            return true;
        case ScriptOp::OpenUrl: {
            const bool handled = kit::Application::shared().handOffURL(a.text);
            host_.pass(0);
            // An unhandled URL is reported but does not fail the action, so the script continues.
            if (!handled)
                err_ << "script: line " << a.line << ": open-url: the app did not handle " << a.text << '\n';
            return true;
        }
        case ScriptOp::Push: {
            std::string why;
            auto v = kit::json::parse(a.text, &why);
            if (!v) return fail(a, "not JSON: " + why);
            // Valid JSON of another kind, such as an array, has no dictionary and is refused
            // separately from a syntax error.
            const auto* d = v->dictionary();
            if (!d) return fail(a, "a notification is a JSON object");
            kit::Application::shared().deliverRemoteNotification(*d);
            host_.pass(0);
            return true;
        }
        case ScriptOp::Volume: {
            // The hook is looked up anew for each action, so a replacement takes effect from the
            // next one.
            auto& hook = ScriptHooks::shared().setVolume;
            if (!hook) return fail(a, "not available yet (no system volume in this build)");
            std::string why;
            if (!hook(n[0], &why)) return fail(a, why.empty() ? "refused" : why);
            host_.pass(0);
            return true;
        }
        case ScriptOp::RouteUnplug: {
            auto& hook = ScriptHooks::shared().routeUnplug;
            if (!hook) return fail(a, "not available yet (no audio route in this build)");
            std::string why;
            if (!hook(&why)) return fail(a, why.empty() ? "refused" : why);
            host_.pass(0);
            return true;
        }
        case ScriptOp::Social: {
            auto& hook = ScriptHooks::shared().social;
            if (!hook) return fail(a, "not available yet (no social kits in this build)");
            std::string why;
            if (!hook(a.text, a.outcome, &why)) return fail(a, why.empty() ? "refused" : why);
            host_.pass(0);
            return true;
        }
        case ScriptOp::Quit:
            // quit_ ends the loop in run() and answers quitRequested(); the host is told
            // separately because it has its own quit state.
            quit_ = true;
            host_.requestQuit();
            return true;
        }
    } catch (const std::exception& e) {
        // Exceptions from the host or the app become ordinary failures with the script's line
        // number, so run() returns 1 instead of unwinding into its caller.
        return fail(a, std::string("failed: ") + e.what());
    } catch (...) {
        return fail(a, "failed");
    }
    return fail(a, "not understood");
}

} // namespace kit::render
