// The process entry: the command line, the home folder and the settings, then the app on
// the platform's host (a desktop window, or headless with an automation script).

#include "src/app/AppDelegate.h"

#if __has_include("kit/render/HostMain.h")
#include "kit/render/HostMain.h"

int main(int argc, char** argv) {
    const auto options = kit::render::parseHostArguments(argc, argv);
    return kit::render::runHost(options, [] { qelu::AppDelegate::install(); });
}

#else
// SEAM(window host): without the kit's host the app starts headless on the run loop, settles
// and ends through its life cycle. The command line is the host's.

#include "kit/base/Config.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/RunLoop.h"
#include "kit/storage/Home.h"

#include <iostream>
#include <memory>
#include <string>
#include <string_view>

namespace {
constexpr const char* kUsage = "usage: qelulyrio [--headless] [--home DIR] [--config FILE] [--script FILE|-] "
                               "[--shot FILE] [--scale 1|2] [--help]\n";
}

int main(int argc, char** argv) {
    std::string home, config;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--headless") {
        } else if (arg == "--home" || arg == "--config" || arg == "--script" || arg == "--shot" ||
                   arg == "--scale") {
            const char* v = value();
            if (!v) {
                std::cerr << "qelulyrio: " << arg << " needs a value\n" << kUsage;
                return 2;
            }
            if (arg == "--home") home = v;
            if (arg == "--config") config = v;
        } else {
            std::cerr << "qelulyrio: unknown option " << arg << '\n' << kUsage;
            return 2;
        }
    }
    if (!home.empty() && !kit::Home::setRoot(home)) {
        std::cerr << "qelulyrio: cannot use " << home << " as the home folder\n";
        return 1;
    }
    if (!config.empty()) {
        std::string why;
        if (!kit::Config::load(config, &why)) {
            std::cerr << "qelulyrio: cannot read the settings " << config << ": " << why << '\n';
            return 1;
        }
        kit::Config::setCommandLinePath(config);
    }
    kit::RunLoop::setMain(std::make_shared<kit::RunLoop>(std::make_shared<kit::ManualClock>()));
    qelu::AppDelegate::install();
    auto& app = kit::Application::shared();
    app.fireDidFinishLaunching();
    kit::RunLoop::main().settle();
    app.terminate();
    kit::RunLoop::main().settle();
    return 0;
}
#endif
