#include "kit/render/HostMain.h"

#include "kit/base/Config.h"
#include "kit/media/MoviePlayer.h"
#include "kit/render/DesktopHost.h"
#include "kit/render/HeadlessHost.h"
#include "kit/render/ScriptRunner.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/RunLoop.h"
#include "kit/storage/Home.h"
#include "kit/ui/Image.h"

#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace kit::render {

namespace {

// Standard input as it comes, one line at a time: a script that a person or a test writes while
// the window runs. A thread of its own reads; the lines wait here for the main loop.
class LiveInput {
public:
    static std::shared_ptr<LiveInput> start() {
        auto input = std::make_shared<LiveInput>();
        // Detached: a read that never returns must not hold up the end of the process.
        std::thread([input] { input->read(); }).detach();
        return input;
    }
    // The next whole line, if one has come.
    std::optional<std::string> next() {
        std::lock_guard lock(mutex_);
        if (lines_.empty()) return std::nullopt;
        auto line = std::move(lines_.front());
        lines_.pop_front();
        return line;
    }
    [[nodiscard]] bool ended() {
        std::lock_guard lock(mutex_);
        return ended_ && lines_.empty();
    }

private:
    void read() {
        std::string partial;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            partial.append(buffer, std::size_t(n));
            std::size_t nl;
            while ((nl = partial.find('\n')) != std::string::npos) {
                push(partial.substr(0, nl));
                partial.erase(0, nl + 1);
            }
        }
        if (!partial.empty()) push(std::move(partial));
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    void push(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }

    std::mutex mutex_;
    std::deque<std::string> lines_;
    bool ended_ = false;
};

// How long the window runs between two looks at the live script.
constexpr double kLiveLook = 0.02;

// Runs each line of standard input as it arrives, with the window running in between. The first
// line that does not parse or fails ends it, as in a script file. Returns the script's status.
int runLiveScript(Host& host) {
    auto input = LiveInput::start();
    ScriptRunner runner(host, std::cout, std::cerr);
    int lineNumber = 0;
    while (!host.quitRequested()) {
        while (auto line = input->next()) {
            auto parsed = parseScriptLine(*line, ++lineNumber);
            if (!parsed.error.empty()) {
                std::cerr << "script: " << parsed.error << '\n';
                return 2;
            }
            if (parsed.action && !runner.runAction(*parsed.action)) return 1;
            if (runner.quitRequested() || host.quitRequested()) return 0;
        }
        if (input->ended()) return 0;
        host.pass(kLiveLook);
    }
    return 0;
}

} // namespace

HostOptions parseHostArguments(int argc, const char* const* argv) {
    HostOptions o;
    if (argc > 0 && argv[0]) o.program = std::filesystem::path(argv[0]).filename().string();
    auto setError = [&](std::string e) {
        if (o.error.empty()) o.error = std::move(e);
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        std::string value;
        bool inlineValue = false;
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inlineValue = true;
            }
        }
        auto takeValue = [&](std::string& into) {
            if (inlineValue) {
                into = value;
            } else if (i + 1 < argc && argv[i + 1]) {
                into = argv[++i];
            } else {
                setError(arg + " needs a value");
                return;
            }
            if (into.empty()) setError(arg + " needs a value");
        };
        if (arg == "--headless" && !inlineValue)
            o.headless = true;
        else if ((arg == "--help" || arg == "-h") && !inlineValue)
            o.help = true;
        else if (arg == "--home")
            takeValue(o.home);
        else if (arg == "--config")
            takeValue(o.config);
        else if (arg == "--script")
            takeValue(o.script);
        else if (arg == "--shot")
            takeValue(o.shot);
        else if (arg == "--scale") {
            std::string s;
            takeValue(s);
            if (s == "1")
                o.scale = 1;
            else if (s == "2")
                o.scale = 2;
            else if (!s.empty())
                setError("--scale takes 1 or 2, not '" + s + "'");
        } else {
            setError("unknown argument '" + arg + "'");
        }
    }
    return o;
}

std::string hostUsage(std::string_view program) {
    std::string p(program);
    return "usage: " + p +
           " [options]\n"
           "  --headless        run without a window, on a manual clock\n"
           "  --home DIR        the app's home folder (Documents, Library, tmp)\n"
           "  --config FILE     the settings of the build (default: config/default.json)\n"
           "  --script FILE|-   run an automation script (\"-\": standard input; in a window, each line\n"
           "                    runs as it arrives while the window goes on)\n"
           "  --shot FILE       write a picture of the window at the end (after the script)\n"
           "  --scale 1|2       pixels per point of pictures and of the window (default 1)\n"
           "  --help            this text\n"
           "Script lines: tap X Y | press X Y SECONDS | drag X1 Y1 X2 Y2 SECONDS |\n"
           "  swipe left|right|up|down [X Y] | type TEXT | key NAME | wait SECONDS | settle |\n"
           "  shot FILE | dump | echo TEXT | net none|wwan|wifi | background | foreground | memory-warning |\n"
           "  open-url URL | push JSON | volume X | route-unplug | social KIT approve|cancel|fail |\n"
           "  quit        (# starts a comment line)\n";
}

int runHost(const HostOptions& o, const std::function<void()>& startApp) {
    const std::string& prog = o.program;
    if (o.help) {
        std::cout << hostUsage(prog);
        return 0;
    }
    if (!o.error.empty()) {
        std::cerr << prog << ": " << o.error << '\n' << hostUsage(prog);
        return 2;
    }

    // The script is read and checked before anything starts: a typo costs no start-up.
    ScriptParse script;
    // In a window, a script on standard input runs as it is written.
    const bool live = o.script == "-" && !o.headless;
    const bool hasScript = !o.script.empty() && !live;
    if (hasScript) {
        std::string text;
        if (o.script == "-") {
            text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        } else {
            std::ifstream in(o.script, std::ios::binary);
            if (!in) {
                std::cerr << prog << ": cannot read the script " << o.script << '\n';
                return 2;
            }
            std::ostringstream ss;
            ss << in.rdbuf();
            text = ss.str();
        }
        script = parseScript(text);
        if (!script.ok()) {
            for (const auto& e : script.errors)
                std::cerr << prog << ": script: " << e << '\n';
            return 2;
        }
    }

    // The default home is made like a given one: on a fresh machine it doesn't exist yet.
    const std::string home = o.home.empty() ? kit::Home::root() : o.home;
    if (!kit::Home::setRoot(home)) {
        std::cerr << prog << ": cannot use " << home << " as the home folder\n";
        return 1;
    }
    if (!o.config.empty()) {
        std::string why;
        auto loaded = kit::Config::load(o.config, &why);
        if (!loaded) {
            std::cerr << prog << ": cannot read the settings " << o.config << ": " << why << '\n';
            return 1;
        }
        // Later reloads (a fresh set of shared instances) read the same file.
        kit::Config::setCommandLinePath(o.config);
        kit::Config::setCurrent(std::move(*loaded));
    }
    ui::Image::setPreferredScale(o.scale);

    // The app plays real movies: sound in a window, none headless.
    MoviePlayer::setDefaultBackend(MovieBackend::Mpv);
    MoviePlayer::setAudioOutput(o.headless ? "null" : "auto");

    std::unique_ptr<Host> host;
    if (o.headless) {
        if (!RunLoop::main().clock().isManual())
            RunLoop::setMain(std::make_shared<RunLoop>(std::make_shared<ManualClock>()));
        host = std::make_unique<HeadlessHost>(o.scale);
    } else {
        auto desktop = std::make_unique<DesktopHost>(o.scale);
        std::string why;
        if (!desktop->open(&why)) {
            std::cerr << prog << ": " << why << " (use --headless to run without a display)\n";
            return 1;
        }
        host = std::move(desktop);
    }

    try {
        if (startApp) startApp();
        auto& app = kit::Application::shared();
        if (!app.hasFinishedLaunching()) app.fireDidFinishLaunching();
    } catch (const std::exception& e) {
        std::cerr << prog << ": the app failed to start: " << e.what() << '\n';
        return 1;
    } catch (...) {
        std::cerr << prog << ": the app failed to start\n";
        return 1;
    }
    host->pass(0);

    int status = 0;
    if (hasScript) {
        ScriptRunner runner(*host, std::cout, std::cerr);
        status = runner.run(script);
    } else if (live) {
        status = runLiveScript(*host);
    }
    if (!o.shot.empty() && !host->quitRequested()) {
        host->settle();
        std::string why;
        if (!host->saveShot(o.shot, &why)) {
            std::cerr << prog << ": --shot: " << why << '\n';
            status = status ? status : 1;
        }
    }
    if (!o.headless && status == 0 && !host->quitRequested()) status = host->run();
    // Ending without `quit` still ends through the life cycle, so the app saves what it keeps.
    host->requestQuit();
    RunLoop::main().settle();
    return status;
}

} // namespace kit::render
