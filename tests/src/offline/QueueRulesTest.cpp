// The queue's rules: queueing answers, the mobile-network prompt, disk space, the network
// table, the address choice and the order records run in.

#include "tests/src/offline/OfflineFixture.h"

#include "src/player/PlayListManager.h"

#include "kit/base/Config.h"
#include "kit/base/Strings.h"
#include "kit/storage/Home.h"
#include "kit/ui/Label.h"

namespace offline_test {
namespace {

using kit::Value;
using qelu::StorageTools;

// A record put straight into the store, as an earlier run of the app left it.
DownloadRecordRef stored(qelu::DownloadRecordStore& store, const DownloadItem& base, DownloadState s,
                         double date) {
    // The record goes straight to the store and not through the engine, so no toast, prompt or
    // transfer follows; a test that wants the queue to move calls startDownload or relaunches.
    DownloadItem i = base;
    i.state = s;
    // The status text is derived from the state, so a caller can't store a record in which the two
    // disagree.
    i.status = s == DownloadState::Finished ? qelu::kDownloadStatusComplete : qelu::kDownloadStatusIncomplete;
    i.date = kit::Date{date};
    auto r = store.insertObject(i);
    // Saved at once, because a relaunch would find just what has reached the disk.
    store.save();
    return r;
}

TEST_F(OfflineTest, QueueingAnswers) {
    // One finished, one paused by the user.
    stored(store(), item(1), DownloadState::Finished, 1);
    // The finished record needs its file as well: without it, queueing the MV again would be taken
    // as a new download.
    kit::writeFileAtomically(finishedFile(id(1)), std::string_view("whole"));
    stored(store(), item(2), DownloadState::PausedByUser, 2);

    DownloadItem noId = item(0);
    noId.flvid.reset();
    DownloadItem emptyId = item(0);
    emptyId.flvid = "";
    DownloadItem unsafe = item(0);
    // The id becomes part of a file name, and this one would climb out of the download directory.
    // The check after the loop makes sure that no file appeared there.
    unsafe.flvid = "../../Library/x";
    struct Case {
        const char* name;
        DownloadItem item;
        const char* toast;
    };
    // The order matters for the last two: "new" creates the record that "new, again" then runs
    // into. A record paused by the user gets the same answer as one that is running, and is not
    // resumed by it.
    const std::vector<Case> cases = {
        {"no id", noId, "添加失败"},
        {"empty id", emptyId, "添加失败"},
        {"unsafe id", unsafe, "添加失败"},
        {"complete", item(1), "该视频已下载"},
        {"queued, paused by the user", item(2), "正在下载中..."},
        {"new", item(0), "已成功添加到缓存队列"},
        {"new, again", item(0), "正在下载中..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dm_->insertDownloadItem(c.item);
        EXPECT_EQ(toast(), c.toast);
    }
    // The two stored records and the one new MV; the rejected ids and the repeats add nothing.
    EXPECT_EQ(store().records().size(), 3u);
    EXPECT_FALSE(kit::Files::exists(kit::Home::documents() + "/Library/x.mp4"));

    // The player's download button queues the MV that plays.
    auto queueList = qelu::PlayListManager::sharedInstance();
    // Nothing is in the play list yet, so there is no playing MV to queue and the call gives the
    // failure toast.
    dm_->insertPlayingVideo();
    EXPECT_EQ(toast(), "添加失败");
    queueList->playList().push_back(
        qelu::Video::videoWithDictionary(server_->catalogue().videoJson(mv(3), server_->baseUrl())));
    // The index selects the entry just added as the one that plays; the call below takes its MV
    // from there.
    queueList->setPlayingItemIndex(0);
    dm_->insertPlayingVideo();
    EXPECT_EQ(toast(), "已成功添加到缓存队列");
    ASSERT_TRUE(record(id(3)));
    EXPECT_EQ(record(id(3))->item().type, 0);
    EXPECT_EQ(record(id(3))->item().title, mv(3).title);
}

TEST_F(OfflineTest, MobileNetworkPromptBeforeQueueing) {
    // The prompt needs this setting and a mobile network together, so both are set before the
    // first MV is queued.
    StorageTools::saveValueWithKey("net_control", Value("on"));
    setReachability(1);
    env_->settle();
    struct Case {
        int button;
        bool inserted;
    };
    // Each round takes the next MV, so that no earlier record interferes: MV 0 is cancelled, MV 1
    // confirmed, and MV 2 is left for the check after the loop.
    std::size_t n = 0;
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.button);
        // Either answer turns this flag "on", which silences the prompt, so it is set back to
        // "off" for each case.
        StorageTools::saveValueWithKey("player_networkChange", Value("off"));
        dm_->insertDownloadItem(item(n));
        auto alert = dialog();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->textLabel()->text(), "温馨提示:检测到您正在使用2G/3G网络下载");
        // The MV is not recorded while the question is open; the insertion waits for the confirm
        // button.
        EXPECT_FALSE(record(id(n)));
        c.button == 1 ? alert->confirmButtonPressed() : alert->cancelButtonPressed();
        env_->settle();
        EXPECT_EQ(StorageTools::stringForKey("player_networkChange"), "on");
        EXPECT_EQ(record(id(n)) != nullptr, c.inserted);
        ++n;
    }
    // Answered once, the prompt stays away.
    dm_->insertDownloadItem(item(n));
    EXPECT_FALSE(dialog());
    EXPECT_TRUE(record(id(n)));

    // Two prompts for one MV, both confirmed, still make one record.
    StorageTools::saveValueWithKey("player_networkChange", Value("off"));
    dm_->insertDownloadItem(item(5));
    auto first = dialog();
    ASSERT_TRUE(first);
    // The first dialog is taken off the screen unanswered, so dialog() finds the second one. The
    // shared pointer keeps the first alive, and it can still be confirmed below.
    first->removeFromSuperview();
    dm_->insertDownloadItem(item(5));
    auto second = dialog();
    ASSERT_TRUE(second);
    // The first confirm makes the record. The second must look for it again at that moment and not
    // rely on what was true when its dialog opened; it then gives the answer for an MV already
    // queued.
    first->confirmButtonPressed();
    second->confirmButtonPressed();
    EXPECT_EQ(toast(), "正在下载中...");
    std::size_t copies = 0;
    // The comparison counts as 1 or 0, so the sum is the number of records with this id.
    for (const auto& r : store().records())
        copies += r.flvid == id(5);
    EXPECT_EQ(copies, 1u);
}

TEST_F(OfflineTest, NotEnoughSpacePausesEverything) {
    struct Case {
        const char* name;
        std::uint64_t freeBytes;
        double recordSize;
    };
    // Two separate limits: 99 MiB is below the 100 MiB that must stay free, even for a record of
    // unknown size, while 300 MiB passes that limit but can't hold a record of 400 MiB.
    const std::vector<Case> cases = {
        {"99 MiB free", 99ull << 20, 0},
        {"the record is larger than what is free", 300ull << 20, double(400ull << 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& r : store().objects())
            store().deleteObject(r);
        store().save();
        tips_->tips.clear();
        kit::Files::overrideFreeSpace(c.freeBytes);
        DownloadItem first = item(0);
        first.size = c.recordSize;
        stored(store(), first, DownloadState::Waiting, 1);
        stored(store(), item(1), DownloadState::Waiting, 2);
        stored(store(), item(2), DownloadState::PausedByUser, 3);
        dm_->startDownload();
        EXPECT_EQ(toast(), "您的剩余空间不足");
        // One tip, though two records were waiting: the first failed check pauses the whole queue
        // instead of trying the records one after another.
        EXPECT_EQ(tips_->tips, std::vector<int>{1});
        EXPECT_EQ(state(id(0)), DownloadState::PausedBySystem);
        EXPECT_EQ(state(id(1)), DownloadState::PausedBySystem);
        // A user's pause is kept apart from the engine's, so that a later automatic resume doesn't
        // start this record.
        EXPECT_EQ(state(id(2)), DownloadState::PausedByUser);
        EXPECT_FALSE(dm_->downloadNetTools()->ishave());
        EXPECT_FALSE(dm_->downloadNetTools()->isExecuting());
    }
    drain();
    // The space check comes before the lookup, so not even a request for an address goes out.
    // Draining first gives a late request the chance to show up.
    EXPECT_TRUE(server_->requests().empty());
}

// A size no real MV has, stored by an earlier run or announced by a lookup, counts as unknown:
// it neither blocks the record nor stands in its size.
TEST_F(OfflineTest, ABogusSizeCountsAsUnknown) {
    // With 300 MiB free, the two huge sizes would stop the record for lack of space if they were
    // taken at their word.
    kit::Files::overrideFreeSpace(300ull << 20);
    const double bogus[] = {1e308, -5, double(65ull << 30)};
    for (double size : bogus) {
        SCOPED_TRACE(size);
        for (const auto& r : store().objects())
            dm_->deleteAllDownloadItemWithArray({r});
        tips_->tips.clear();
        // Cleared each round, so that the single lookup counted below belongs to this round.
        server_->clearRequests();
        DownloadItem left = item(0);
        left.size = size;
        stored(store(), left, DownloadState::Waiting, 1);
        dm_->startDownload();
        EXPECT_TRUE(tips_->tips.empty());
        ASSERT_TRUE(untilState(id(0), DownloadState::Finished));
        EXPECT_EQ(lookups(id(0)).size(), 1u);
    }
    // Announced by the lookup: stored as unknown, and the file is whole.
    for (double size : bogus) {
        SCOPED_TRACE(size);
        for (const auto& r : store().objects())
            dm_->deleteAllDownloadItemWithArray({r});
        const std::string url = server_->baseUrl() + mediaPath(id(0), "vga");
        // The handler runs later, on a request, so it holds its own copies of the address and the
        // size. Its answer has the shape the engine reads: a list "rfiles" inside "info".
        server_->route("POST", "/mobile/*", [url, size](const devserver::Request&) {
            Value entry =
                kit::Dictionary{{"type", Value("vga")}, {"url", Value(url)}, {"filesize", Value(size)}};
            return devserver::Reply::json(Value(
                kit::Dictionary{{"info", Value(kit::Dictionary{{"rfiles", Value(kit::Array{entry})}})}}));
        });
        queue(item(0));
        ASSERT_TRUE(untilState(id(0), DownloadState::Finished));
        // Zero stands for an unknown size. The transfer still has to bring the whole file, as the
        // next check shows.
        EXPECT_EQ(record(id(0))->item().size, 0.0);
        EXPECT_TRUE(contents(finishedFile(id(0))) == source(id(0), "vga"));
    }
}

// The free-space check runs again once the lookup has told the size, and the transfer itself
// stops before the file fills the disk.
TEST_F(OfflineTest, FreeSpaceIsCheckedOnceTheSizeIsKnownAndWhileTheFileIsWritten) {
    // Lookups offer the "vga" file; the first MV's announced as 400 MiB.
    const std::string base = server_->baseUrl();
    const std::string big = id(0);
    server_->route("POST", "/mobile/*", [this, base, big](const devserver::Request& r) {
        // The wildcard starts with the MV's id, followed by a slash and the rest of the path:
        // "abc/x" gives "abc". Without a slash the whole text is taken.
        const std::string flvid = r.wildcard.substr(0, r.wildcard.find('/'));
        // Just the first MV is announced too large; the others get the true size of their file, so
        // their downloads can complete.
        const double size = flvid == big ? double(400ull << 20) : double(source(flvid, "vga").size());
        Value entry = kit::Dictionary{{"type", Value("vga")},
                                      {"url", Value(base + mediaPath(flvid, "vga"))},
                                      {"filesize", Value(size)}};
        return devserver::Reply::json(
            Value(kit::Dictionary{{"info", Value(kit::Dictionary{{"rfiles", Value(kit::Array{entry})}})}}));
    });
    // 300 MiB is enough while the size is unknown, so the lookup goes out; its announced 400 MiB
    // then fails the second check.
    kit::Files::overrideFreeSpace(300ull << 20);
    server_->holdAnswers("/mobile/" + big + "/"); // another MV joins the queue during the lookup
    queue(item(0));
    stored(store(), item(1), DownloadState::Waiting, 10);
    server_->releaseAnswers();
    ASSERT_TRUE(untilState(id(0), DownloadState::PausedBySystem));
    EXPECT_EQ(toast(), "您的剩余空间不足");
    EXPECT_EQ(tips_->tips, std::vector<int>{1});
    EXPECT_EQ(record(id(0))->item().size, double(400ull << 20));
    EXPECT_EQ(state(id(1)), DownloadState::PausedBySystem);
    drain();
    // The stop falls between the lookup and the transfer: the file itself was not asked for.
    EXPECT_TRUE(media(id(0), "vga").empty());

    // While writing: the free space falls below 100 MiB under a slowly arriving file.
    for (const auto& r : store().objects())
        dm_->deleteAllDownloadItemWithArray({r});
    tips_->tips.clear();
    // 200 MiB lets the transfer begin, so the later drop to 99 MiB is noticed by the running
    // transfer and not by the check at the start.
    kit::Files::overrideFreeSpace(200ull << 20);
    server_->setFaultForPath(mediaPath(id(2), "vga"), devserver::Fault::slowBody(0.05, 4096));
    queue(item(2));
    // Waits until bytes have arrived, so that there is a partial file when the space runs out.
    ASSERT_TRUE(until([&] { return record(id(2))->item().progress > 0; }));
    kit::Files::overrideFreeSpace(99ull << 20);
    ASSERT_TRUE(untilState(id(2), DownloadState::PausedBySystem));
    EXPECT_EQ(toast(), "您的剩余空间不足");
    EXPECT_EQ(tips_->tips, std::vector<int>{1});
    EXPECT_FALSE(dm_->downloadNetTools()->isExecuting());
    // The partial file stays (the stopped transfer hands its last bytes to it as it closes).
    EXPECT_TRUE(until([&] { return kit::Files::size(tmpFile(id(2))).value_or(0) > 0; }));
    EXPECT_FALSE(kit::Files::exists(finishedFile(id(2))));

    // With room again, a resume finishes the file from where it stopped.
    kit::Files::clearFreeSpaceOverride();
    server_->clearFaults();
    // The lack of space left an engine's pause, which this call lifts; it would not lift a pause
    // by the user.
    dm_->resumeAllDownloadPassivePause();
    ASSERT_TRUE(untilState(id(2), DownloadState::Finished));
    EXPECT_TRUE(contents(finishedFile(id(2))) == source(id(2), "vga"));
    // The first request is the one that was stopped, the second the resumed one. The Range header
    // on the second shows that it asked for the rest and did not start over.
    auto got = media(id(2), "vga");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[1].header("Range"));
}

// Finished is final: nothing but a deletion (or queueing it again once its file is gone)
// takes a record out of it.
TEST_F(OfflineTest, AFinishedRecordStaysFinished) {
    stored(store(), item(0), DownloadState::Finished, 1);
    kit::writeFileAtomically(finishedFile(id(0)), std::string_view("whole"));
    // A second record that can be paused and resumed gives the calls below something to act on
    // while the finished one has to stay put.
    stored(store(), item(1), DownloadState::PausedBySystem, 2);
    const auto finished = record(id(0));
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    // All the cases act on the same record one after another, so a state changed by one would also
    // show in those after it. Written to "state", 3 is the user's pause, 4 the user's resume, 5
    // the engine's pause and 1 running.
    const Case cases[] = {
        {"pause all", [&] { dm_->pauseAllDownload(); }},
        {"resume all", [&] { dm_->resumeAllDownloadPassivePause(); }},
        {"paused by the user",
         [&] { dm_->updateDownloadItemWithNSManagedObject(finished, Value(3), "state"); }},
        {"resumed by the user",
         [&] { dm_->updateDownloadItemWithNSManagedObject(finished, Value(4), "state"); }},
        {"paused by the engine",
         [&] { dm_->updateDownloadItemWithNSManagedObject(finished, Value(5), "state"); }},
        {"set running", [&] { dm_->updateDownloadItemWithNSManagedObject(finished, Value(1), "state"); }},
        {"mobile network", [&] { dm_->networkChange(1); }},
        {"Wi-Fi", [&] { dm_->networkChange(2); }},
        {"a failure report", [&] { dm_->downloadFailed(finished); }},
        {"queued again", [&] { dm_->insertDownloadItem(item(0)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(state(id(0)), DownloadState::Finished);
        EXPECT_EQ(record(id(0))->item().status, "已完成");
    }
    drain();
    // Once the remaining work is drained, no address has been looked up for this MV, so it was not
    // fetched again behind an unchanged state.
    EXPECT_TRUE(lookups(id(0)).empty());
}

TEST_F(OfflineTest, NetworkRules) {
    // Running (held by a slow body), waiting, paused by the user, finished, paused by the engine.
    server_->setFaultForPath(mediaPath(id(0)), devserver::Fault::slowBody(0.05, 1024));
    stored(store(), item(0), DownloadState::Waiting, 1);
    stored(store(), item(1), DownloadState::Waiting, 2);
    stored(store(), item(2), DownloadState::PausedByUser, 3);
    stored(store(), item(3), DownloadState::Finished, 4);
    stored(store(), item(4), DownloadState::PausedBySystem, 5);
    dm_->startDownload();
    // The network change below has to interrupt a transfer that is really under way, not one still
    // looking up its address.
    ASSERT_TRUE(until([&] { return dm_->downloadNetTools()->isExecuting(); }));
    // The two prompt flags start at "on", so finding them "off" later proves that the change to
    // mobile reset them.
    StorageTools::saveValueWithKey("net_control", Value("off"));
    StorageTools::saveValueWithKey("player_networkChange", Value("on"));
    StorageTools::saveValueWithKey("download_networkChange", Value("on"));

    // Mobile: running and waiting pause, whatever "net_control" says.
    setReachability(1);
    env_->settle();
    EXPECT_EQ(state(id(0)), DownloadState::PausedBySystem);
    EXPECT_EQ(state(id(1)), DownloadState::PausedBySystem);
    EXPECT_EQ(state(id(2)), DownloadState::PausedByUser);
    EXPECT_EQ(state(id(3)), DownloadState::Finished);
    EXPECT_EQ(state(id(4)), DownloadState::PausedBySystem);
    EXPECT_FALSE(dm_->downloadNetTools()->isExecuting());
    EXPECT_FALSE(dm_->downloadNetTools()->ishave());
    // Resetting both flags lets the player's prompt and the offline screen's prompt ask again on
    // this mobile connection.
    EXPECT_EQ(StorageTools::stringForKey("player_networkChange"), "off");
    EXPECT_EQ(StorageTools::stringForKey("download_networkChange"), "off");
    EXPECT_EQ(toast(), kit::localizedString("3gwetwork"));
    // The tips are not cleared between the steps, so the list grows by one with each change: 2 for
    // mobile, then 3 for no network, then 4 for Wi-Fi.
    EXPECT_EQ(tips_->tips, std::vector<int>{2});

    // None: the queue is left as it is.
    setReachability(0);
    env_->settle();
    EXPECT_EQ(toast(), kit::localizedString("nonetwork"));
    EXPECT_EQ(tips_->tips, (std::vector<int>{2, 3}));
    EXPECT_EQ(state(id(0)), DownloadState::PausedBySystem);

    // Wi-Fi: the engine's pauses wait again and the oldest starts.
    StorageTools::saveValueWithKey("wwan_alert_in_player_showed", Value("yes"));
    // Without the slow body the resumed records can run to their end in the last checks.
    server_->clearFaults();
    setReachability(2);
    env_->settle();
    EXPECT_EQ(tips_->tips, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(StorageTools::stringForKey("wwan_alert_in_player_showed"), "no");
    EXPECT_EQ(state(id(0)), DownloadState::Downloading);
    EXPECT_EQ(state(id(1)), DownloadState::Waiting);
    EXPECT_EQ(state(id(2)), DownloadState::PausedByUser);
    EXPECT_EQ(state(id(3)), DownloadState::Finished);
    EXPECT_EQ(state(id(4)), DownloadState::Waiting);
    // This record has the latest date, and waiting records run oldest first, so once it is
    // finished the second one must be finished too.
    ASSERT_TRUE(until([&] { return state(id(4)) == DownloadState::Finished; }));
    EXPECT_EQ(state(id(1)), DownloadState::Finished);
    EXPECT_EQ(state(id(2)), DownloadState::PausedByUser);
}

TEST_F(OfflineTest, LostNetworkFailsTheRunningTransferAndTheLookupsAfterIt) {
    server_->setFaultForPath(mediaPath(id(0)), devserver::Fault::slowBody(0.05, 1024));
    queue(item(0));
    queue(item(1));
    ASSERT_TRUE(until([&] { return record(id(0))->item().progress > 0; }));
    setReachability(0);
    env_->settle();
    EXPECT_EQ(toast(), kit::localizedString("nonetwork"));
    EXPECT_EQ(tips_->tips, std::vector<int>{3});
    // The report by itself pauses nothing; the transfer stays the running one until its connection
    // fails.
    EXPECT_EQ(state(id(0)), DownloadState::Downloading);
    // The connection goes down with the network: the transfer fails by itself, and the next
    // record's lookup can't be sent.
    server_->stop();
    ASSERT_TRUE(untilState(id(0), DownloadState::PausedBySystem));
    // After the failure the queue moves on to this record, whose lookup fails as well, so it ends
    // in the same pause.
    EXPECT_EQ(state(id(1)), DownloadState::PausedBySystem);
    EXPECT_TRUE(lookups(id(1)).empty());
    // The partial file is kept, so a later resume can go on from it.
    EXPECT_TRUE(kit::Files::exists(tmpFile(id(0))));
}

TEST_F(OfflineTest, AddressChoice) {
    const std::string flvid = id(0);
    const std::string base = server_->baseUrl();
    // Builds one entry of the lookup's list. Without a url the key is left out altogether, not set
    // to an empty text. The default size matches the default that Case expects.
    auto entry = [&](Value type, std::optional<std::string> url, Value size = Value(1000)) {
        Value e = kit::Dictionary{};
        e["type"] = std::move(type);
        if (url) e["url"] = *url;
        e["filesize"] = std::move(size);
        e["totaltime"] = "201000";
        return e;
    };
    auto file = [&](const char* q) { return base + mediaPath(flvid, q); };
    // Wraps the list in the layers the engine unpacks, an "info" dictionary with "rfiles" in it.
    // The argument may be any value, so the cases can also pass something that is not a list.
    auto reply = [](Value rfiles) {
        Value info = kit::Dictionary{};
        info["rfiles"] = std::move(rfiles);
        Value r = kit::Dictionary{};
        r["info"] = std::move(info);
        return r;
    };
    struct Case {
        const char* name;
        Value reply;
        std::optional<std::string> quality; // the stream fetched, none: the record fails
        double size = 1000;
    };
    // The first usable entry in list order is taken. Where an entry has to be passed over but
    // carries a url, that url names a different stream, so a wrong choice shows in which file was
    // fetched. The entry with a file URL is chosen and its size of 1000 kept, but nothing is
    // fetched from it; the other failing cases leave the size at 0.
    const std::vector<Case> cases = {
        {"first of the four wins", reply(kit::Array{entry("vga", file("vga")), entry("wvga", file("wvga"))}),
         "vga"},
        {"other types are passed over",
         reply(kit::Array{entry("mp4", file("wvga")), entry("qvga", file("qvga"))}), "qvga"},
        {"no url: the next entry",
         reply(kit::Array{entry("vga", std::nullopt), entry("qqvga", file("qqvga"))}), "qqvga"},
        {"size as text", reply(kit::Array{entry("qvga", file("qvga"), Value("12345"))}), "qvga", 12345},
        {"non-object entries skipped", reply(kit::Array{Value("vga"), Value(3), entry("vga", file("vga"))}),
         "vga"},
        {"only other types", reply(kit::Array{entry("hd2", file("wvga"))}), std::nullopt, 0},
        {"empty list", reply(kit::Array{}), std::nullopt, 0},
        {"rfiles not a list", reply(Value("x")), std::nullopt, 0},
        {"info not a dictionary", kit::Dictionary{{"info", Value(kit::Array{})}}, std::nullopt, 0},
        {"a file URL", reply(kit::Array{entry("vga", std::string("file:///etc/passwd"))}), std::nullopt,
         1000},
        {"not JSON at all", Value("<html>"), std::nullopt, 0},
    };
    // The user's preferred quality is set to "qvga", yet the first case expects "vga": the choice
    // goes by the list and not by this setting.
    StorageTools::saveValueWithKey("user_select_quality", Value("qvga"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& r : store().objects())
            dm_->deleteAllDownloadItemWithArray({r});
        server_->clearRequests();
        Value body = c.reply;
        server_->route("POST", "/mobile/*", [body](const devserver::Request&) {
            // A plain text as the reply stands for a page that is not JSON, sent with status 200,
            // so the failure has to come from reading the body and not from the status.
            if (body.isString()) return devserver::Reply::htmlErrorPage(200);
            return devserver::Reply::json(body);
        });
        queue(item(0));
        const auto end = c.quality ? DownloadState::Finished : DownloadState::PausedBySystem;
        ASSERT_TRUE(untilState(flvid, end));
        EXPECT_EQ(record(flvid)->item().size, c.size);
        if (c.quality) {
            // The entry's "totaltime" has become the record's duration, still as text.
            EXPECT_EQ(record(flvid)->item().duration, "201000");
            // Exactly one request for the expected stream: no second try.
            EXPECT_EQ(media(flvid, *c.quality).size(), 1u);
            EXPECT_TRUE(contents(finishedFile(flvid)) == source(flvid, *c.quality));
        } else {
            EXPECT_FALSE(kit::Files::exists(finishedFile(flvid)));
            EXPECT_FALSE(kit::Files::exists(tmpFile(flvid)));
        }
    }
}

TEST_F(OfflineTest, ALeftOverRunningRecordGoesFirstAndAUserPauseStartsTheNext) {
    stored(store(), item(0), DownloadState::Waiting, 1);
    stored(store(), item(1), DownloadState::Waiting, 2);
    // This record has the latest date, so by age it would run last. Its stored Downloading state
    // is what puts it first after the relaunch.
    stored(store(), item(2), DownloadState::Downloading, 3);
    // Set before the relaunch, because the engine starts this download by itself as it comes up.
    server_->setFaultForPath(mediaPath(id(2)), devserver::Fault::slowBody(0.05, 1024));
    killAndRelaunch();
    EXPECT_EQ(state(id(2)), DownloadState::Downloading);
    EXPECT_EQ(state(id(0)), DownloadState::Waiting);
    // The lookup is the evidence that the record really runs and does not merely carry the state;
    // the check below shows that the oldest waiting one was not asked for before it.
    ASSERT_TRUE(until([&] { return !lookups(id(2)).empty(); }));
    EXPECT_TRUE(lookups(id(0)).empty());

    // A pause by the user frees the engine, which takes the oldest waiting record within the same
    // call; the state is checked without any waiting.
    dm_->updateDownloadItemWithNSManagedObject(record(id(2)), Value(3), "state");
    EXPECT_EQ(state(id(2)), DownloadState::PausedByUser);
    EXPECT_EQ(state(id(0)), DownloadState::Downloading);
    EXPECT_EQ(dm_->currentManagedObject(), record(id(0)));
    // This MV is the later of the two still waiting, so its end implies that the first has
    // finished. The user's pause has to outlast both.
    ASSERT_TRUE(until([&] { return state(id(1)) == DownloadState::Finished; }));
    EXPECT_EQ(state(id(0)), DownloadState::Finished);
    EXPECT_EQ(state(id(2)), DownloadState::PausedByUser);

    // Resumed by the user, it waits, then finishes from where it stopped.
    server_->clearFaults();
    // State 4 is the user's resume. Nothing else is left to run, so the record gets its turn and
    // goes on with its partial file.
    dm_->updateDownloadItemWithNSManagedObject(record(id(2)), Value(4), "state");
    ASSERT_TRUE(untilState(id(2), DownloadState::Finished));
    EXPECT_TRUE(contents(finishedFile(id(2))) == source(id(2)));
}

} // namespace
} // namespace offline_test
