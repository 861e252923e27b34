// home_cold_start: from process start to the first rendered frame of the home page with its
// tiles filled from the devserver. Each run starts the real app binary headless over a fresh
// home, with the script `settle` (every answer and picture in, the first-appearance animations
// done) then `shot`; the frame is there when the shot file lands. Peak memory is the process's
// maximum resident set. Goal: median under 300 ms, peak under 150 MB.
//
// The devserver runs in this process (started once); a warm-up run first lets it draw and cache
// its pictures, so the runs measure the app, not the server's drawing.
//
//   build/bench/bench/home_cold_start                        # 7 runs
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
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
    bool ok = false;
    std::string problem;
    double toFrame = 0; // seconds from spawn to the shot file
    double toExit = 0;  // seconds from spawn to the process's end
    double peakMB = 0;
    std::size_t pictures = 0; // picture requests the devserver answered during the run
};

struct Driver {
    std::string app;
    std::string dir;
    std::string config;
    std::string script;
    devserver::Server server;
    std::vector<Run> runs;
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

    Run once() {
        Run run;
        const std::string home = dir + "/home-" + std::to_string(++homes);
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
        for (const auto& r : server.requests())
            if (r.path.rfind("/pic/", 0) == 0) ++run.pictures;
        if (!exit.ok())
            run.problem = "the app did not end well";
        else if (run.toFrame == 0)
            run.problem = "no frame was written";
        else if (run.pictures == 0)
            run.problem = "the home page fetched no pictures";
        run.ok = run.problem.empty();
        std::error_code ec;
        fs::remove_all(home, ec);
        return run;
    }
};

Driver* driver = nullptr;

void coldStart(benchmark::State& state) {
    for (auto _ : state) {
        Run run = driver->once();
        if (!run.ok) {
            state.SkipWithError(run.problem.c_str());
            break;
        }
        state.SetIterationTime(run.toFrame);
        state.counters["exit_ms"] = run.toExit * 1000;
        state.counters["peak_MB"] = run.peakMB;
        state.counters["pictures"] = double(run.pictures);
        driver->runs.push_back(run);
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
    const Run warmUp = d.once();
    std::printf("app: %s\nwarm-up run: %s, %.0f ms to the frame, %.0f MB\n", d.app.c_str(),
                warmUp.ok ? "ok" : warmUp.problem.c_str(), warmUp.toFrame * 1000, warmUp.peakMB);
    benchmark::RegisterBenchmark("coldStart", coldStart)
        ->Iterations(1)
        ->Repetitions(runs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (!d.runs.empty()) {
        std::vector<double> frame, exit;
        double peak = 0;
        for (const Run& r : d.runs) {
            frame.push_back(r.toFrame * 1000);
            exit.push_back(r.toExit * 1000);
            peak = std::max(peak, r.peakMB);
        }
        const double m = median(frame);
        std::printf("\n%zu runs: median %.0f ms to the first frame with tiles (%.0f ms to exit), peak %.0f MB"
                    " — goals 300 ms %s, 150 MB %s\n",
                    d.runs.size(), m, median(exit), peak, m < 300 ? "met" : "missed",
                    peak < 150 ? "met" : "missed");
    }
    driver = nullptr;
    return 0;
}
