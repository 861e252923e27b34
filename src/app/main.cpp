// The process entry: the command line, the home folder and the settings, then the app on
// the platform's host (a desktop window, or headless with an automation script).

#include "src/app/AppDelegate.h"

#include "kit/render/HostMain.h"

int main(int argc, char** argv) {
    const auto options = kit::render::parseHostArguments(argc, argv);
    return kit::render::runHost(options, [] { qelu::AppDelegate::install(); });
}
