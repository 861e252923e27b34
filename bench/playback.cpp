// playback: 60 s of an MV's largest quality played headless at normal speed over the
// devserver by the movie player's real backend, each new frame drawn into a full-screen window
// the way the desktop host draws it (its painter, its surface kept between frames); beside it,
// in the same run, `ffmpeg -i <same URL> -f null -` on the same file: the decode floor, what
// decoding alone costs (the middle of three runs). Then 100 players opened one after another in
// the same process, each closed once its first picture is on screen, as a user going from MV to
// MV does.
// Goals: no dropped frames, CPU at most 3x the decode floor (scaling and drawing on top of
// decoding), peak RSS under 250 MB, also after the openings. The last line sums it up. Beside
// it, the first play of an MV: the longest of the catalogue, which a devserver with an empty
// data folder has not made yet, from the player's first request to its first frame (goal:
// under 3 s).
//
//   build/bench/bench/playback                                               # 60 s, 100 openings
//   QELU_BENCH_SECONDS=10 QELU_BENCH_OPENINGS=10 build/bench/bench/playback  # a quick run

#include "devserver/Server.h"

#include "kit/base/Config.h"
#include "kit/media/MoviePlayer.h"
#include "kit/render/Painter.h"
#include "kit/runtime/Clock.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

int openingsWanted() {
    const char* s = std::getenv("QELU_BENCH_OPENINGS");
    return s ? std::max(0, std::atoi(s)) : 100;
}

double residentMB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

double cpuOf(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The calling thread's CPU time: what drawing costs, however busy the machine is.
double threadCpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double wallNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU seconds ffmpeg takes to decode `length` seconds of the URL, or a negative number.
double decodeOnce(const std::string& url, double length) {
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

// The decode floor: the middle of three ffmpeg runs, as one run on a shared machine can come out
// well above or below what decoding costs.
double decodeFloor(const std::string& url, double length) {
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const double cpu = decodeOnce(url, length);
        if (cpu < 0) return cpu;
        runs.push_back(cpu);
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

// A streaming player of `url`, its view filling the window, as the app opens one.
std::unique_ptr<kit::MoviePlayer> openPlayer(kit::ui::Window& window, const std::string& url) {
    auto player = std::make_unique<kit::MoviePlayer>(kit::MovieBackend::Mpv);
    auto view = player->view();
    view->setFrame(window.bounds());
    window.addSubview(view);
    player->setMovieSourceType(kit::MovieSourceType::Streaming);
    player->setContentURL(url);
    return player;
}

// Draws the window as the desktop host does until the player's first picture is on screen.
bool untilFirstPicture(const kit::MoviePlayer& player, kit::ui::Window& window, kit::render::Painter& painter,
                       double limitSeconds) {
    const double deadline = wallNow() + limitSeconds;
    while (wallNow() < deadline) {
        kit::RunLoop::main().runUntil([&] { return painter.needsFrame(window); }, 0.05);
        painter.renderWindow(window);
        if (player.isPreparedToPlay() && player.frameStatistics().shown > 0) return true;
    }
    return false;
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
    auto window = std::make_shared<kit::ui::Window>();
    kit::render::Painter painter;
    const double started = wallNow();
    auto player = openPlayer(*window, server.baseUrl() + devserver::Catalogue::mediaPath(flvid, "wvga"));
    player->play();
    const bool shown = untilFirstPicture(*player, *window, painter, 120);
    const double ms = (wallNow() - started) * 1000;
    player->view()->removeFromSuperview();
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
    kit::MoviePlayer::setAudioOutput("null");
    printFirstPlay();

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

    auto window = std::make_shared<kit::ui::Window>();
    kit::render::Painter painter;
    auto player = openPlayer(*window, url);
    auto view = player->view();

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    player->play();
    const double started = wallNow();
    double drawSeconds = 0;
    bool finished = false;
    while (!finished && wallNow() - started < length + 60) {
        // As the desktop host does: the window drawn anew whenever its tree changed, here when
        // a new picture came. (Asking the player for its statistics here would cost a round
        // trip to mpv's thread each time.)
        loop.runUntil([&] { return painter.needsFrame(*window); }, 0.05);
        const double t0 = threadCpuNow();
        if (painter.renderWindow(*window)) drawSeconds += threadCpuNow() - t0;
        const double at = player->currentPlaybackTime();
        finished = !std::isnan(at) && at >= length;
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const auto stats = player->frameStatistics();
    const double played = player->currentPlaybackTime();
    view->removeFromSuperview();
    player.reset();

    const int openings = openingsWanted();
    const double rssBefore = residentMB();
    double rssMost = rssBefore;
    int showed = 0;
    for (int i = 0; i < openings; ++i) {
        auto p = openPlayer(*window, url);
        p->play();
        const bool shown = untilFirstPicture(*p, *window, painter, 30);
        showed += shown ? 1 : 0;
        rssMost = std::max(rssMost, residentMB());
        p->view()->removeFromSuperview();
        p.reset();
        loop.runUntil([] { return false; }, 0); // what the closed player had posted
    }
    const double rssAfter = residentMB();
    rusage end{};
    getrusage(RUSAGE_SELF, &end);
    server.stop();

    const double cpu = cpuOf(after) - cpuOf(before);
    const double playingPeakMB = double(after.ru_maxrss) / 1024;
    const double peakMB = double(end.ru_maxrss) / 1024;
    const double painted = double(std::max<std::uint64_t>(1, painter.framesDrawn()));
    const double convertMs = stats.shown ? stats.convertSeconds / double(stats.shown) * 1000 : 0;
    // Frames are converted straight onto the screen while the window is drawn, so the drawing
    // time holds the conversions but for the few made outside a draw (the first picture).
    const double drawMs = std::max(0.0, drawSeconds - stats.convertSeconds) / painted * 1000;
    std::printf("played: %.1f s of video, %llu frames shown, %llu dropped\n", played,
                static_cast<unsigned long long>(stats.shown), static_cast<unsigned long long>(stats.dropped));
    std::printf("CPU: %.3f s per second of video (decode floor, ffmpeg alone: %.3f)\n", cpu / length, floor / length);
    std::printf("decode to screen: %.2f ms CPU per frame (conversion and scaling %.2f, drawing %.2f)\n",
                convertMs + drawMs, convertMs, drawMs);
    std::printf("peak RSS: %.0f MB while playing\n", playingPeakMB);
    std::printf("openings: %d players opened and closed (%d showed a picture): RSS %.0f MB before, %.0f MB "
                "after, at most %.0f MB; peak RSS %.0f MB\n",
                openings, showed, rssBefore, rssAfter, rssMost, peakMB);
    std::printf("goals: no dropped frames %s, CPU <= 3x floor %s, peak RSS < 250 MB %s, every opening "
                "showed a picture %s\n",
                stats.dropped == 0 ? "met" : "missed", cpu <= 3 * floor ? "met" : "missed",
                peakMB < 250 ? "met" : "missed", showed == openings ? "met" : "missed");
    std::printf("playback: dropped %llu frames, CPU %.1fx the decode floor, peak %.0f MB\n",
                static_cast<unsigned long long>(stats.dropped), floor > 0 ? cpu / floor : 0.0, peakMB);
    return 0;
}
