#pragma once
// The process entry's half that belongs to the platform: the command line every build of the
// app understands, and running the app in a window or headless (with a script) around the
// app's own start-up.
//
//   int main(int argc, char** argv) {
//       const auto options = kit::render::parseHostArguments(argc, argv);
//       return kit::render::runHost(options, [] { /* make the delegate and the window */ });
//   }

#include <functional>
#include <string>
#include <string_view>

namespace kit::render {

struct HostOptions {
    bool headless = false;
    std::string home;   // --home DIR
    std::string config; // --config FILE
    std::string script; // --script FILE, or "-" for standard input (live in a window)
    std::string shot;   // --shot FILE: a picture of the window at the end (after the script)
    double scale = 1;   // --scale 1|2
    bool help = false;
    std::string error; // a bad command line: what is wrong
    std::string program = "qelulyrio";
};

[[nodiscard]] HostOptions parseHostArguments(int argc, const char* const* argv);
[[nodiscard]] std::string hostUsage(std::string_view program);

// Applies the options (home folder, settings file, clock), opens the host, calls `startApp`
// (which sets the application delegate and makes the key window; launching is fired after it
// unless it fired it itself), runs the script and then, in a window, the app until it closes.
// Returns the process exit status: 0, 1 when something failed, 2 for a bad command line or
// script.
int runHost(const HostOptions& options, const std::function<void()>& startApp);

} // namespace kit::render
