// The process entry: the command line, the home folder and the settings, then the app on
// the platform's host (a desktop window, or headless with an automation script).

#include "src/app/AppDelegate.h"

#include "kit/render/HostMain.h"

int main(int argc, char** argv) {
    const auto options = kit::render::parseHostArguments(argc, argv);
    return kit::render::runHost(options, [] { qelu::AppDelegate::install(); });
}

// The sanitizer build keeps every library it loads until the process ends. SDL loads D-Bus
// and unloads it at exit; what D-Bus keeps in its globals then looks leaked from a module the
// leak checker can no longer name, so the system-library suppressions cannot match it.
#ifdef QELU_KEEP_LIBRARIES
extern "C" int dlclose(void* /*library*/) { return 0; }
#endif
