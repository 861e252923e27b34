// download_throughput: one large file from the devserver on loopback, fetched three ways in one
// run, each into a file on the same disk:
//   curl    the `curl` command line (its own transfer time, process start left out)
//   kit     a kit file download: HttpRequest into a temporary file, moved into place at the end,
//           resumable, as the app sets it up
//   engine  the offline engine: an MV queued in DataManager (address lookup, the transfer,
//           progress saved to the record until it is finished)
// Goal: kit and engine at >= 0.9 of curl's rate. The summary at the end gives the ratios of
// the medians.
//
//   build/bench/bench/download_throughput                  # 256 MiB, 5 runs of each
//   QELU_BENCH_MIB=32 build/bench/bench/download_throughput  # a quick run

#include "bench/LargeMV.h"

#include "src/model/DownloadItem.h"
#include "src/model/VideoId.h"
#include "src/offline/DataManager.h"
#include "src/offline/DownloadNetTools.h"
#include "src/offline/DownloadRecordStore.h"
#include "src/protocol/Tools.h"

#include "devserver/LargeFile.h"
#include "devserver/Server.h"

#include "kit/base/Config.h"
#include "kit/base/Shared.h"
#include "kit/net/HttpRequest.h"
#include "kit/runtime/Clock.h"
#include "kit/runtime/RunLoop.h"
#include "kit/storage/Home.h"
#include "kit/ui/Window.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kRuns = 5;

std::uint64_t fileSize() {
    const char* mib = std::getenv("QELU_BENCH_MIB");
    const long n = mib ? std::atol(mib) : 0;
    return std::uint64_t(n > 0 ? n : 256) << 20;
}

// The app's world on a real clock: a temporary home, the settings pointing every host at an
// in-process devserver, Wi-Fi, and a key window for the engine's toasts.
struct World {
    std::string home;
    std::unique_ptr<devserver::Server> server;
    std::shared_ptr<kit::ui::Window> window;
    std::uint64_t size = fileSize();
    std::map<std::string, std::vector<double>> rates; // MiB/s per way, one per run

    World() {
        kit::resetSharedInstances();
        home = (fs::temp_directory_path() / "qelu-bench-XXXXXX").string();
        if (!::mkdtemp(home.data()) || !kit::Home::setRoot(home)) std::abort();
        kit::RunLoop::setMain(std::make_shared<kit::RunLoop>(std::make_shared<kit::SystemClock>()));
        kit::Config config = kit::Config::current();
        config.root()["reachability"] = "wifi";
        server = std::make_unique<devserver::Server>(
            devserver::ServerConfig{.signingText = config.text("signing_text")});
        if (!server->start(0)) std::abort();
        config.setAllHosts(server->baseUrl());
        kit::Config::setCurrent(std::move(config));
        window = std::make_shared<kit::ui::Window>();
        window->makeKeyAndVisible();
    }
    ~World() {
        window.reset();
        kit::resetSharedInstances();
        server->stop();
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    [[nodiscard]] std::string url() const { return server->baseUrl() + devserver::largeFilePath(size); }
    [[nodiscard]] std::string path(const std::string& name) const { return home + "/" + name; }
};

World* world = nullptr;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whether the file holds exactly the bytes the devserver generates.
bool sameAsServed(const std::string& path, std::uint64_t size) {
    std::error_code ec;
    if (fs::file_size(path, ec) != size || ec) return false;
    std::ifstream in(path, std::ios::binary);
    std::string got(1 << 20, '\0'), want;
    for (std::uint64_t at = 0; at < size; at += got.size()) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(got.size(), size - at));
        if (!in.read(got.data(), std::streamsize(n))) return false;
        want.clear();
        devserver::appendLargeFileBytes(at, n, want);
        if (got.compare(0, n, want) != 0) return false;
    }
    return true;
}

// Starts a run on a quiet disk: no run pays for writing out the pages of the one before.
void quietDisk() {
    ::sync();
}

// Ends a run: checks the file, records the rate, removes the file.
void finishRun(benchmark::State& state, const char* way, const std::string& path, double seconds) {
    if (!sameAsServed(path, world->size)) state.SkipWithError("the file differs from what was served");
    fs::remove(path);
    state.SetIterationTime(seconds);
    state.SetBytesProcessed(std::int64_t(world->size));
    world->rates[way].push_back(double(world->size) / kMiB / seconds);
}

void curlDownload(benchmark::State& state) {
    for (auto _ : state) {
        const std::string path = world->path("curl.bin");
        quietDisk();
        const std::string command =
            "curl -sS -o '" + path + "' -w '%{http_code} %{time_total}' '" + world->url() + "'";
        FILE* out = ::popen(command.c_str(), "r");
        int status = 0;
        double seconds = 0;
        const bool read = out && std::fscanf(out, "%d %lf", &status, &seconds) == 2;
        const int exit = out ? ::pclose(out) : -1;
        if (!read || exit != 0 || status != 200 || seconds <= 0) {
            state.SkipWithError("curl failed (is the curl package installed?)");
            break;
        }
        finishRun(state, "curl", path, seconds);
    }
}

void kitDownload(benchmark::State& state) {
    for (auto _ : state) {
        const std::string path = world->path("kit.bin");
        bool done = false, finished = false;
        int progressReports = 0;
        quietDisk();
        auto request = kit::HttpRequest::make(world->url());
        request->setDownloadDestinationPath(path);
        request->setTemporaryFileDownloadPath(world->path("kit.bin.download"));
        request->setAllowResumeForFileDownloads(true);
        request->setRetriesOnTimeout(kit::HttpRequest::kDownloadRetries);
        request->setProgressHandler([&](double) { ++progressReports; });
        request->setFinishedHandler([&](kit::HttpRequest& r) {
            done = true;
            finished = r.responseStatusCode() == 200;
        });
        request->setFailedHandler([&](kit::HttpRequest&) { done = true; });
        const auto start = std::chrono::steady_clock::now();
        request->start();
        kit::RunLoop::main().runUntil([&] { return done; }, 600);
        const double seconds = secondsSince(start);
        if (!finished) {
            state.SkipWithError("the kit download failed");
            break;
        }
        state.counters["progress_reports"] = progressReports;
        finishRun(state, "kit", path, seconds);
    }
}

// Each run queues another catalogue MV whose stream is the large file.
qelu::DownloadItem largeMV(std::size_t index) {
    return bench::largeMV(*world->server, index, world->size);
}

void engineDownload(benchmark::State& state) {
    static std::size_t nextMV = 0;
    auto manager = qelu::DataManager::sharedInstance();
    qelu::DownloadNetTools::sharedInstance()->networkChange();
    auto& store = *qelu::DownloadRecordStore::sharedStore();
    for (auto _ : state) {
        const qelu::DownloadItem item = largeMV(nextMV++);
        const std::string flvid = *item.flvid;
        // Saves that carried a fraction of the way: the progress the offline screen shows.
        auto watcher = std::make_shared<int>(0);
        int progressSaves = 0;
        store.addObserver(watcher, [&] {
            auto r = store.object(flvid);
            if (r && r->state() == qelu::DownloadState::Downloading && r->item().progress > 0 &&
                r->item().progress < 1)
                ++progressSaves;
        });
        quietDisk();
        const auto start = std::chrono::steady_clock::now();
        manager->insertDownloadItem(item);
        kit::RunLoop::main().runUntil(
            [&] {
                auto r = store.object(flvid);
                return !r || (r->state() != qelu::DownloadState::Downloading &&
                              r->state() != qelu::DownloadState::Waiting);
            },
            600);
        const double seconds = secondsSince(start);
        auto record = store.object(flvid);
        if (!record || record->state() != qelu::DownloadState::Finished || record->item().progress != 1) {
            state.SkipWithError("the engine did not finish the download");
            break;
        }
        state.counters["progress_saves"] = progressSaves;
        finishRun(state, "engine", *qelu::videoFilePath(qelu::Tools::downloadFinishedPath(), flvid), seconds);
    }
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

BENCHMARK(curlDownload)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(kitDownload)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(engineDownload)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    World w;
    world = &w;
    std::printf("file: %.0f MiB from %s\n", double(w.size) / kMiB, w.url().c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double curl = median(w.rates["curl"]);
    std::printf("\nmedian rates (MiB/s): curl %.0f", curl);
    for (const char* way : {"kit", "engine"}) {
        if (w.rates[way].empty()) continue;
        const double rate = median(w.rates[way]);
        std::printf(", %s %.0f", way, rate);
        if (curl > 0)
            std::printf(" (%.2f of curl, goal 0.9 %s)", rate / curl, rate / curl >= 0.9 ? "met" : "missed");
    }
    std::printf("\n");
    world = nullptr;
    return 0;
}
