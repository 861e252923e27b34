// home_cold_start: from process start to the first rendered frame, for the two launches a user
// meets. The first launch, over a fresh home, opens the first-run guide (the home page loads
// its tiles beneath it); a later launch, over a home that has been through both guides, shows
// the launch pictures and then the home page with its tiles. Each run starts the real app
// binary headless with the script `settle` (every answer and picture in, the first-appearance
// animations done) then `shot`; the frame is there when the shot file lands. Peak memory is the
// process's maximum resident set, CPU its user and system time. Goal for each launch: median
// under 300 ms, peak under 150 MB.
//
// The devserver runs in this process (started once); a warm-up run first lets it draw and cache
// its pictures, so the runs measure the app, not the server's drawing. The later launches each
// start from a copy of one home that a first launch left after going through the guides.
//
//   build/bench/bench/home_cold_start                        # 7 runs of each launch
//   QELU_BENCH_RUNS=15 build/bench/bench/home_cold_start
//   QELU_APP=/path/to/qelulyrio build/bench/bench/home_cold_start

#include "bench/HeadlessApp.h"

#include "devserver/Server.h"

#include "kit/base/Config.h"
#include "kit/base/Json.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
    bool ok = false;
    std::string problem;
    double toFrame = 0; // seconds from spawn to the shot file
    double toExit = 0;  // seconds from spawn to the process's end
    double peakMB = 0;
    double cpu = 0;            // seconds of user and system time
    std::size_t pictures = 0;  // picture requests the devserver answered during the run
    std::size_t homePages = 0; // first pages of the home list asked for
};

enum class Launch { First, Later };

struct Driver {
    std::string app;
    std::string dir;
    std::string config;
    std::string script;
    std::string usedHome; // a home that has been through both guides (Later launches copy it)
    devserver::Server server;
    std::vector<Run> runs[2];
    int homes = 0;

    Driver() {
        const char* override = std::getenv("QELU_APP");
        app = override ? override : QELU_APP_BINARY;
        dir = (fs::temp_directory_path() / "qelu-cold-XXXXXX").string();
        if (!::mkdtemp(dir.data()) || !server.start(0)) std::abort();
        kit::Config settings = kit::Config::current();
        settings.setAllHosts(server.baseUrl());
        config = dir + "/config.json";
        script = dir + "/script";
        std::ofstream(config) << kit::json::write(settings.root()) << "\n";
        std::ofstream(script) << "settle\nshot " << dir << "/shot.png\n";
    }
    ~Driver() {
        server.stop();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A first launch that swipes through the first-run guide, enters, taps away the home
    // page's three guide pictures and quits: the home a later launch starts from.
    bool prepareUsedHome() {
        usedHome = dir + "/used-home";
        fs::create_directory(usedHome);
        const std::string prep = dir + "/prepare";
        std::ofstream(prep) << bench::kThroughTheGuides << "quit\n";
        const bench::AppExit exit =
            bench::runHeadlessApp(app, usedHome, config, prep, dir, [](const std::string&, pid_t) {});
        std::ifstream in(usedHome + "/Library/Preferences/qelulyrio.plist", std::ios::binary);
        const std::string defaults((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return exit.ok() && defaults.find("applicationFirstCome") != std::string::npos &&
               defaults.find("showNavView") != std::string::npos;
    }

    Run once(Launch launch) {
        Run run;
        const std::string home = dir + "/home-" + std::to_string(++homes);
        if (launch == Launch::Later)
            fs::copy(usedHome, home, fs::copy_options::recursive);
        else
            fs::create_directory(home);
        fs::remove(dir + "/shot.png");
        server.clearRequests();

        const auto start = std::chrono::steady_clock::now();
        const bench::AppExit exit =
            bench::runHeadlessApp(app, home, config, script, dir, [&](const std::string& name, pid_t) {
                if (name == "shot.png" && run.toFrame == 0)
                    run.toFrame =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            });
        run.toExit = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!exit.started) {
            run.problem = "cannot start " + app;
            return run;
        }

        run.peakMB = double(exit.usage.ru_maxrss) / 1024.0; // kilobytes on Linux
        auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        run.cpu = seconds(exit.usage.ru_utime) + seconds(exit.usage.ru_stime);
        for (const auto& r : server.requests()) {
            if (r.path.rfind("/pic/", 0) == 0) ++run.pictures;
            if (r.type == "get_recommend_videos") ++run.homePages;
        }
        if (!exit.ok())
            run.problem = "the app did not end well";
        else if (run.toFrame == 0)
            run.problem = "no frame was written";
        else if (run.homePages == 0)
            run.problem = "the home page asked for no tiles";
        else if (launch == Launch::First && run.pictures == 0)
            // A later launch finds its tile pictures in the disk cache the first one filled.
            run.problem = "the home page fetched no pictures";
        run.ok = run.problem.empty();
        std::error_code ec;
        fs::remove_all(home, ec);
        return run;
    }
};

Driver* driver = nullptr;

void coldStart(benchmark::State& state, Launch launch) {
    for (auto _ : state) {
        Run run = driver->once(launch);
        if (!run.ok) {
            state.SkipWithError(run.problem.c_str());
            break;
        }
        state.SetIterationTime(run.toFrame);
        state.counters["exit_ms"] = run.toExit * 1000;
        state.counters["peak_MB"] = run.peakMB;
        state.counters["cpu_ms"] = run.cpu * 1000;
        state.counters["pictures"] = double(run.pictures);
        driver->runs[int(launch)].push_back(run);
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const char* runsText = std::getenv("QELU_BENCH_RUNS");
    const int runs = std::max(1, runsText ? std::atoi(runsText) : 7);

    Driver d;
    driver = &d;
    const Run warmUp = d.once(Launch::First);
    std::printf("app: %s\nwarm-up run: %s, %.0f ms to the frame, %.0f MB\n", d.app.c_str(),
                warmUp.ok ? "ok" : warmUp.problem.c_str(), warmUp.toFrame * 1000, warmUp.peakMB);
    const bool used = d.prepareUsedHome();
    if (!used) std::printf("the used home could not be prepared: no later launches\n");
    const std::pair<const char*, Launch> launches[] = {{"firstLaunch", Launch::First},
                                                       {"laterLaunch", Launch::Later}};
    for (const auto& [name, launch] : launches) {
        if (launch == Launch::Later && !used) continue;
        benchmark::RegisterBenchmark(name, coldStart, launch)
            ->Iterations(1)
            ->Repetitions(runs)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const char* what[] = {"first launch (the first-run guide)",
                          "later launch (the home page with its tiles)"};
    std::printf("\n");
    for (int launch = 0; launch < 2; ++launch) {
        const auto& list = d.runs[launch];
        if (list.empty()) continue;
        std::vector<double> frame, exit, cpu;
        double peak = 0;
        for (const Run& r : list) {
            frame.push_back(r.toFrame * 1000);
            exit.push_back(r.toExit * 1000);
            cpu.push_back(r.cpu * 1000);
            peak = std::max(peak, r.peakMB);
        }
        const double m = median(frame);
        std::printf("%s: %zu runs, median %.0f ms to the first frame (%.0f ms to exit, %.0f ms of CPU), peak "
                    "%.0f MB — goals 300 ms %s, 150 MB %s\n",
                    what[launch], list.size(), m, median(exit), median(cpu), peak, m < 300 ? "met" : "missed",
                    peak < 150 ? "met" : "missed");
    }
    driver = nullptr;
    return 0;
}
