// qelulyrio-devserver: the stand-in for every server the app talks to, on one loopback port.
//
//   qelulyrio-devserver [--port N] [--seed S] [--host 127.0.0.1] [--config FILE]
//                       [--port-file FILE] [--config-out FILE] [--data DIR]
//
// --data keeps the media files made on first request (default: the temporary folder's
// "qelulyrio-devserver-media");
// --port 0 picks a free port; --port-file receives the port once it listens; --config-out
// receives the settings of the build with every host pointing at this server (for the app).

#include "devserver/Server.h"

#include "kit/base/Config.h"
#include "kit/base/Json.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// This is the type a signal handler may portably write; volatile makes the main loop read it again
// on each pass.
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) {
    gStop = 1;
}

// A null message prints the usage text alone. The result is the exit code for a bad command line;
// --help discards it and returns 0.
int usage(const char* message) {
    if (message) std::cerr << "qelulyrio-devserver: " << message << "\n";
    std::cerr << "usage: qelulyrio-devserver [--port N] [--seed S] [--host 127.0.0.1] [--config FILE]\n"
                 "                           [--port-file FILE] [--config-out FILE] [--data DIR]\n";
    return 2;
}

// Writes beside the target and then renames, so a program polling for the path does not meet a
// half-written file.
bool writeText(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp";
    {
        // The inner block closes the stream, and so flushes the text, before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!(out << text)) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    int port = 8765;
    std::uint64_t seed = 1;
    std::string host = "127.0.0.1";
    std::string configPath, portFile, configOut, dataFolder;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Steps i onto the option's value, so the loop does not take it for an option. Gives null
        // at the end of the line.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (arg == "--help" || arg == "-h") return usage(nullptr), 0;
        // Checked before a value is taken, so a mistyped last option is reported as unknown and
        // not as lacking a value.
        if (arg != "--port" && arg != "--seed" && arg != "--host" && arg != "--config" &&
            arg != "--port-file" && arg != "--config-out" && arg != "--data")
            return usage(("unknown option " + arg).c_str());
        if (!(v = value())) return usage(("missing value for " + arg).c_str());
        // Text that is no number and a number too large for the type both throw, and both end
        // here. A port such as 70000 converts well and is caught by the range check after the
        // loop.
        try {
            if (arg == "--port") port = std::stoi(v);
            if (arg == "--seed") seed = std::stoull(v);
        } catch (const std::exception&) {
            return usage(("bad number for " + arg).c_str());
        }
        if (arg == "--host") host = v;
        if (arg == "--config") configPath = v;
        if (arg == "--port-file") portFile = v;
        if (arg == "--config-out") configOut = v;
        if (arg == "--data") dataFolder = v;
    }
    if (port < 0 || port > 65535) return usage("port out of range");

    std::string error;
    std::string path = configPath.empty() ? kit::Config::defaultPath() : configPath;
    auto config = kit::Config::load(path, &error);
    if (!config) {
        std::cerr << "qelulyrio-devserver: cannot read settings " << path << ": " << error << "\n";
        return 1;
    }
    // Made current before the server is built, so code reading the current settings from then on
    // sees these.
    kit::Config::setCurrent(*config);

    devserver::Server server({.seed = seed, .host = host, .settings = *config, .dataFolder = dataFolder});
    if (!server.start(port)) {
        std::cerr << "qelulyrio-devserver: cannot listen on " << host << ":" << port << "\n";
        return 1;
    }
    // The files come after start because with --port 0 the port is known only then. The settings
    // go first, so whoever waits for the port file finds them already written.
    if (!configOut.empty()) {
        // A copy, so pointing the hosts at this server leaves the loaded settings as they were.
        kit::Config appConfig = *config;
        appConfig.setAllHosts(server.baseUrl());
        if (!writeText(configOut, kit::json::write(appConfig.root()) + "\n")) {
            std::cerr << "qelulyrio-devserver: cannot write " << configOut << "\n";
            return 1;
        }
    }
    if (!portFile.empty() && !writeText(portFile, std::to_string(server.port()) + "\n")) {
        std::cerr << "qelulyrio-devserver: cannot write " << portFile << "\n";
        return 1;
    }
    std::cout << "qelulyrio-devserver: serving " << server.baseUrl() << " (seed " << seed << ", "
              << server.catalogue().mvs.size() << " MVs)" << std::endl;

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The handler only sets the flag; stopping happens here, outside signal context. The flag is
    // looked at every 100 milliseconds, so a stop request waits about that long at most.
    while (!gStop) {
        struct timespec pause = {0, 100 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    server.stop();
    std::cout << "qelulyrio-devserver: stopped" << std::endl;
    return 0;
}
