// responsiveness: what a user feels — how long each turn of the main loop takes while the app
// works. The app runs headless in this process over the devserver (on its own threads) and every
// turn of the main loop that runs something is timed, through four scenes:
//   home      the home list flung through all its pages, pictures loading where each fling stops
//   download  a 256 MiB MV downloaded by the offline engine to the end, its progress saved
//   player    a tile opens the full-screen player, which plays while the queue panel scrolls
//   songlists a user whose song-list answer holds 33,000 lists (the service keeps nine): the
//             player's song-list popup rises, then the personal page (我的) opens, each
//             fetching that answer
// Each scene prints its longest turn and 99th percentile; the last line sums them up as
// `responsiveness: longest turn L ms, p99 P ms`. Goal: no turn over 16 ms, p99 under 4 ms.
//
//   build/bench/bench/responsiveness
//   QELU_BENCH_MIB=32 build/bench/bench/responsiveness   # a smaller download

#include "bench/LargeMV.h"

#include "src/app/AppDelegate.h"
#include "src/model/DownloadItem.h"
#include "src/offline/DataManager.h"
#include "src/offline/DownloadRecordStore.h"
#include "src/protocol/StorageTools.h"
#include "src/songlists/MyViewController.h"
#include "src/songlists/SongListManager.h"

#include "devserver/Server.h"

#include "kit/base/Config.h"
#include "kit/render/HeadlessHost.h"
#include "kit/render/ScriptRunner.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/Clock.h"
#include "kit/runtime/RunLoop.h"
#include "kit/storage/Home.h"
#include "kit/ui/Image.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Scene {
    std::string name;
    std::vector<double> turns; // milliseconds
    [[nodiscard]] double longest() const {
        return turns.empty() ? 0 : *std::max_element(turns.begin(), turns.end());
    }
    [[nodiscard]] double p99() const {
        if (turns.empty()) return 0;
        auto v = turns;
        const auto at = std::min(v.size() - 1, std::size_t(double(v.size()) * 0.99));
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(at), v.end());
        return v[at];
    }
};

std::vector<Scene> scenes;

void record(const std::string& name, const std::function<void()>& body) {
    scenes.push_back({name, {}});
    auto& loop = kit::RunLoop::main();
    loop.setTurnObserver([](double seconds) { scenes.back().turns.push_back(seconds * 1000); });
    body();
    loop.setTurnObserver(nullptr);
    const Scene& s = scenes.back();
    std::printf("%-9s %6zu turns, longest %6.1f ms, p99 %5.2f ms\n", s.name.c_str(), s.turns.size(),
                s.longest(), s.p99());
    std::fflush(stdout);
}

} // namespace

int main() {
    const char* mibText = std::getenv("QELU_BENCH_MIB");
    const std::uint64_t size = std::uint64_t(mibText && std::atoi(mibText) > 0 ? std::atoi(mibText) : 256)
                               << 20;
    std::string dir = (fs::temp_directory_path() / "qelu-responsiveness-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return 1;
    devserver::Server server;
    if (!server.start(0)) return 1;
    kit::Config settings = kit::Config::current();
    settings.setAllHosts(server.baseUrl());
    kit::Config::setCurrent(std::move(settings));
    if (!kit::Home::setRoot(dir + "/home")) return 1;

    // As `qelulyrio --headless` starts: a manual clock, the host, the app's own start-up.
    kit::RunLoop::setMain(std::make_shared<kit::RunLoop>(std::make_shared<kit::ManualClock>()));
    kit::ui::Image::setPreferredScale(1);
    kit::render::HeadlessHost host(1);
    qelu::AppDelegate::install();
    if (!kit::Application::shared().hasFinishedLaunching())
        kit::Application::shared().fireDidFinishLaunching();
    host.pass(0);
    std::ostringstream quiet;
    kit::render::ScriptRunner runner(host, quiet, std::cerr);
    runner.runText("settle\n");

    bool ok = true;
    record("home", [&] {
        std::string script;
        for (int i = 0; i < 30; ++i)
            script += "drag 512 700 512 100 0.1\nwait 3\n";
        ok = runner.runText(script + "settle\n") == 0 && ok;
    });

    record("download", [&] {
        auto& store = *qelu::DownloadRecordStore::sharedStore();
        const qelu::DownloadItem item = bench::largeMV(server, 100, size);
        const std::string flvid = *item.flvid;
        qelu::DataManager::sharedInstance()->insertDownloadItem(item);
        kit::RunLoop::main().runUntil(
            [&] {
                auto r = store.object(flvid);
                return !r || (r->state() != qelu::DownloadState::Downloading &&
                              r->state() != qelu::DownloadState::Waiting);
            },
            900);
        auto r = store.object(flvid);
        if (!r || r->state() != qelu::DownloadState::Finished) {
            std::fprintf(stderr, "the download did not finish\n");
            ok = false;
        }
    });

    record("player", [&] {
        // Back to the top, a tile opens the player; the queue panel opens and scrolls.
        std::string script = "swipe down\nwait 1\nsettle\ntap 500 670\nwait 5\ntap 984 30\nwait 1\n";
        for (int i = 0; i < 10; ++i)
            script += "drag 900 650 900 150 0.2\nwait 1\ndrag 900 150 900 650 0.2\nwait 1\n";
        ok = runner.runText(script + "wait 5\n") == 0 && ok;
    });

    record("songlists", [&] {
        constexpr int kLists = 33000;
        const devserver::User me = server.catalogue().users.at(0);
        server.withCatalogue([&](devserver::Catalogue& c) {
            kit::Array described; // newest first, the default list last, as the answer lists them
            for (int i = kLists - 1; i >= 1; --i)
                described.push_back(kit::Dictionary{{"id", std::to_string(100000 + i)},
                                                    {"songlist_name", "歌单" + std::to_string(i)},
                                                    {"is_share", 1}});
            described.push_back(kit::Dictionary{{"id", "-1"}, {"songlist_name", "默认歌单"}});
            if (!c.extras["songlists"].isDictionary()) c.extras["songlists"] = kit::Dictionary{};
            c.extras["songlists"][me.userid] = std::move(described);
        });
        qelu::StorageTools::saveValueWithKey("userid", kit::Value(me.userid));
        qelu::StorageTools::saveValueWithKey("user_hex", kit::Value(me.userHex));
        auto top = kit::ui::keyWindow()->rootViewController();
        while (top->presentedViewController())
            top = top->presentedViewController();
        auto store = qelu::SongListManager::sharedInstance();
        store->showSongListView(top->view(), 108);
        ok = runner.runText("settle\nwait 1\n") == 0 && ok;
        store->dismissSongListView();
        auto page = std::make_shared<qelu::MyViewController>();
        top->presentViewController(page, false);
        ok = runner.runText("settle\nwait 1\n") == 0 && ok;
        if (store->songlists().size() != 9 || !page->tile(8) || page->tile(9)) {
            std::fprintf(stderr, "the personal page does not show nine lists\n");
            ok = false;
        }
    });

    double longest = 0, p99 = 0;
    for (const Scene& s : scenes) {
        longest = std::max(longest, s.longest());
        p99 = std::max(p99, s.p99());
    }
    std::printf("goal: no turn over 16 ms (%s), p99 under 4 ms (%s)\n", longest <= 16 ? "met" : "missed",
                p99 < 4 ? "met" : "missed");
    std::printf("responsiveness: longest turn %.1f ms, p99 %.2f ms\n", longest, p99);
    kit::Application::shared().terminate();
    kit::RunLoop::main().settle();
    server.stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return ok ? 0 : 1;
}
