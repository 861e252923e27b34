// playback: 60 s of an MV's largest quality played headless at normal speed over the
// devserver by the movie player's real backend, each new frame drawn into a full-screen
// picture as the window would show it; beside it, in the same run, `ffmpeg -i <same URL>
// -f null -` on the same file: the decode floor, what decoding alone costs.
// Goals: no dropped frames, CPU at most 3x the decode floor (scaling and drawing on top of
// decoding), peak RSS under 250 MB. The last line sums it up. Beside it, the first play of an
// MV: the longest of the catalogue, which a devserver with an empty data folder has not made
// yet, from the player's first request to its first frame (goal: under 3 s).
//
//   build/bench/bench/playback                          # 60 s
//   QELU_BENCH_SECONDS=10 build/bench/bench/playback    # a quick run

#include "devserver/Server.h"

#include "kit/base/Config.h"
#include "kit/media/MoviePlayer.h"
#include "kit/render/Painter.h"
#include "kit/runtime/Clock.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/View.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

double seconds() {
    const char* s = std::getenv("QELU_BENCH_SECONDS");
    const double n = s ? std::atof(s) : 0;
    return n > 0 ? n : 60;
}

double cpuOf(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double wallNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU seconds ffmpeg takes to decode `length` seconds of the URL, or a negative number.
double decodeFloor(const std::string& url, double length) {
    const std::string t = std::to_string(length);
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-t", t, "-i", url, "-f", "null", "-"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return cpuOf(usage);
}

// Prints how long a cold clip takes from the player's first request to its first frame.
void printFirstPlay() {
    std::error_code ec;
    std::string folder = (std::filesystem::temp_directory_path() / "qelulyrio-first-play-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::fprintf(stderr, "first play: cannot make an empty data folder\n");
        return;
    }
    devserver::Server server({.dataFolder = folder});
    if (!server.start(0)) {
        std::fprintf(stderr, "first play: the devserver did not start\n");
        std::filesystem::remove_all(folder, ec);
        return;
    }
    std::string flvid;
    std::int64_t durationMs = 0;
    server.withCatalogue([&](devserver::Catalogue& c) {
        for (const auto& mv : c.mvs)
            if (mv.durationMs > durationMs) durationMs = mv.durationMs, flvid = mv.flvid;
    });
    kit::MoviePlayer::setAudioOutput("null");
    auto player = std::make_unique<kit::MoviePlayer>(kit::MovieBackend::Mpv);
    player->view()->setFrame({0, 0, 1024, 768});
    player->setMovieSourceType(kit::MovieSourceType::Streaming);
    player->setContentURL(server.baseUrl() + devserver::Catalogue::mediaPath(flvid, "wvga"));
    const double started = wallNow();
    player->play();
    const bool shown =
        kit::RunLoop::main().runUntil([&] { return player->frameStatistics().shown > 0; }, 120);
    const double ms = (wallNow() - started) * 1000;
    player.reset();
    server.stop();
    std::filesystem::remove_all(folder, ec);
    if (!shown) {
        std::printf("first play: no frame within 120 s\n");
        return;
    }
    std::printf("first play: %.0f ms to the first frame (a %lld:%02lld clip, goal < 3000 ms %s)\n", ms,
                static_cast<long long>(durationMs / 60000), static_cast<long long>(durationMs / 1000 % 60),
                ms < 3000 ? "met" : "missed");
}

} // namespace

int main() {
    const double length = seconds();
    kit::RunLoop::setMain(std::make_shared<kit::RunLoop>(std::make_shared<kit::SystemClock>()));
    auto& loop = kit::RunLoop::main();
    auto config = kit::Config::load(kit::Config::defaultPath());
    if (config) kit::Config::setCurrent(*config);

    devserver::Server server;
    if (!server.start(0)) {
        std::fprintf(stderr, "playback: the devserver did not start\n");
        return 1;
    }
    std::string flvid;
    server.withCatalogue([&](devserver::Catalogue& c) {
        auto& mv = c.mvs.at(0);
        mv.durationMs = std::int64_t(std::llround((length + 2) * 1000));
        flvid = mv.flvid;
    });
    const std::string url = server.baseUrl() + devserver::Catalogue::mediaPath(flvid, "wvga");
    std::printf("clip: %s (%.0f s, made or found in %s)\n", url.c_str(), length + 2, "the devserver's data folder");
    if (!server.mediaFile(flvid, "wvga")) {
        std::fprintf(stderr, "playback: the clip could not be made (is ffmpeg installed?)\n");
        return 1;
    }

    const double floor = decodeFloor(url, length);
    if (floor < 0) {
        std::fprintf(stderr, "playback: ffmpeg could not decode %s\n", url.c_str());
        return 1;
    }

    kit::MoviePlayer::setAudioOutput("null");
    auto player = std::make_unique<kit::MoviePlayer>(kit::MovieBackend::Mpv);
    auto view = player->view();
    view->setFrame({0, 0, 1024, 768});
    player->setMovieSourceType(kit::MovieSourceType::Streaming);
    player->setContentURL(url);

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    player->play();
    const double started = wallNow();
    std::uint64_t drawn = 0;
    double drawSeconds = 0;
    bool finished = false;
    while (!finished && wallNow() - started < length + 60) {
        loop.runUntil([&] { return player->frameStatistics().shown > drawn; }, 0.05);
        if (player->frameStatistics().shown > drawn) {
            // What the screen does with each new frame: the full-screen picture drawn anew.
            const double t0 = wallNow();
            auto picture = kit::render::Painter::renderView(*view);
            drawSeconds += wallNow() - t0;
            drawn = player->frameStatistics().shown;
        }
        const double at = player->currentPlaybackTime();
        finished = !std::isnan(at) && at >= length;
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const auto stats = player->frameStatistics();
    const double played = player->currentPlaybackTime();
    player.reset();
    server.stop();
    printFirstPlay();

    const double cpu = cpuOf(after) - cpuOf(before);
    const double peakMB = double(after.ru_maxrss) / 1024;
    const double perFrameMs = stats.shown ? (stats.convertSeconds + drawSeconds) / double(stats.shown) * 1000 : 0;
    std::printf("played: %.1f s of video, %llu frames shown, %llu dropped\n", played,
                static_cast<unsigned long long>(stats.shown), static_cast<unsigned long long>(stats.dropped));
    std::printf("CPU: %.3f s per second of video (decode floor, ffmpeg alone: %.3f)\n", cpu / length, floor / length);
    std::printf("decode to screen: %.2f ms per frame (conversion %.2f, drawing %.2f)\n", perFrameMs,
                stats.shown ? stats.convertSeconds / double(stats.shown) * 1000 : 0,
                stats.shown ? drawSeconds / double(stats.shown) * 1000 : 0);
    std::printf("peak RSS: %.0f MB\n", peakMB);
    std::printf("goals: no dropped frames %s, CPU <= 3x floor %s, peak RSS < 250 MB %s\n",
                stats.dropped == 0 ? "met" : "missed", cpu <= 3 * floor ? "met" : "missed",
                peakMB < 250 ? "met" : "missed");
    std::printf("playback: dropped %llu frames, CPU %.1fx the decode floor, peak %.0f MB\n",
                static_cast<unsigned long long>(stats.dropped), floor > 0 ? cpu / floor : 0.0, peakMB);
    return 0;
}
