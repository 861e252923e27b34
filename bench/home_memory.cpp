// home_memory: what the home page keeps in memory. The real app binary runs headless over a fresh
// home, goes through the two first-run guides as a new user does, and flings the home list
// through all its pages, pictures loading wherever a fling stops;
// then the app gets a memory warning. Resident memory is read at three points: after launch,
// after the fling (with the peak so far) and after the warning. Goals: peak after the fling
// under 120 MB, and back within 20 MB of the start after the warning.
//
// The devserver runs in this process; the app signals each point with a `shot` file and then
// idles on its manual clock (`wait`) while its memory is read from /proc.
//
//   build/bench/bench/home_memory
//   QELU_APP=/path/to/qelulyrio build/bench/bench/home_memory

#include "bench/HeadlessApp.h"

#include "devserver/Server.h"

#include "kit/base/Config.h"
#include "kit/base/Json.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFlings = 30;

// "VmRSS" / "VmHWM" of a process, in MB; 0 when gone.
double statusMB(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size()) / 1024.0;
    return 0;
}

} // namespace

int main() {
    const char* override = std::getenv("QELU_APP");
    const std::string app = override ? override : QELU_APP_BINARY;
    std::string dir = (fs::temp_directory_path() / "qelu-memory-XXXXXX").string();
    devserver::Server server;
    if (!::mkdtemp(dir.data()) || !server.start(0)) return 1;
    kit::Config settings = kit::Config::current();
    settings.setAllHosts(server.baseUrl());
    const std::string config = dir + "/config.json", script = dir + "/script", home = dir + "/home";
    std::ofstream(config) << kit::json::write(settings.root()) << "\n";
    {
        std::ofstream s(script);
        // A fresh home opens the first-run guide: the flings start on the home page behind it.
        s << bench::kThroughTheGuides;
        s << "settle\nshot " << dir << "/start.png\nwait 60\n";
        for (int i = 0; i < kFlings; ++i)
            s << "drag 512 700 512 100 0.1\nwait 3\n";
        s << "settle\nshot " << dir << "/flung.png\nwait 60\n";
        s << "memory-warning\nsettle\nshot " << dir << "/warned.png\nwait 60\n";
    }
    fs::create_directory(home);

    std::map<std::string, std::pair<double, double>> at; // shot -> (resident, peak)
    const bench::AppExit exit =
        bench::runHeadlessApp(app, home, config, script, dir, [&](const std::string& name, pid_t pid) {
            if (name.size() > 4 && name.ends_with(".png") && !at.contains(name))
                at[name] = {statusMB(pid, "VmRSS"), statusMB(pid, "VmHWM")};
        });
    if (!exit.started) {
        std::fprintf(stderr, "cannot start %s\n", app.c_str());
        return 1;
    }

    std::size_t pictures = 0, pages = 0;
    for (const auto& r : server.requests()) {
        pictures += r.path.rfind("/pic/", 0) == 0;
        pages += r.type == "get_recommend_videos";
    }
    server.stop();
    std::error_code ec;
    fs::remove_all(dir, ec);

    if (!exit.ok() || at.size() != 3) {
        std::fprintf(stderr, "the app did not run the script through (%zu of 3 points seen)\n", at.size());
        return 1;
    }
    const auto [start, startPeak] = at["start.png"];
    const auto [flung, flungPeak] = at["flung.png"];
    const auto [warned, warnedPeak] = at["warned.png"];
    std::printf("app: %s\n%d flings: %zu pages asked for, %zu pictures loaded\n", app.c_str(), kFlings, pages,
                pictures);
    std::printf(
        "resident after launch %.1f MB, after the fling %.1f MB (peak %.1f MB), after the memory warning "
        "%.1f MB\n",
        start, flung, flungPeak, warned);
    const bool peakMet = flungPeak < 120, backMet = warned - start < 20;
    std::printf("home_memory: peak %.1f MB (goal < 120 MB %s), %.1f MB above the start after the warning "
                "(goal < 20 MB %s)\n",
                flungPeak, peakMet ? "met" : "missed", warned - start, backMet ? "met" : "missed");
    (void)startPeak;
    (void)warnedPeak;
    return 0;
}
