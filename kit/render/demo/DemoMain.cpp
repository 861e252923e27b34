// kit-render-demo: the hosts with a small demo screen, taking the app's command line.

#include "kit/render/HostMain.h"
#include "kit/render/demo/DemoScreen.h"

int main(int argc, char** argv) {
    auto options = kit::render::parseHostArguments(argc, argv);
    options.program = "kit-render-demo";
    std::shared_ptr<kit::render::demo::DemoScreen> screen;
    return kit::render::runHost(options, [&] { screen = kit::render::demo::makeDemoScreen(); });
}
