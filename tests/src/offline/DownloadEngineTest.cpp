// Downloads over the devserver: order, whole files, resumes, refused answers, restarts and
// deletion while a transfer writes.

#include "tests/src/offline/OfflineFixture.h"

#include "src/app/AppDelegate.h"

#include "kit/base/Strings.h"
#include "kit/net/HttpRequest.h"
#include "kit/runtime/Application.h"

namespace offline_test {
namespace {

using kit::Value;

TEST_F(OfflineTest, ThreeQueuedMVsDownloadOneAtATimeInQueueOrder) {
    // Every save is watched: never two records running, and the order they start in.
    auto watcher = std::make_shared<int>(0);
    std::vector<std::string> started;
    int mostRunning = 0;
    store().addObserver(watcher, [&] {
        int running = 0;
        for (const auto& r : store().objects()) {
            if (r->state() != DownloadState::Downloading) continue;
            ++running;
            if (started.empty() || started.back() != *r->flvid()) started.push_back(*r->flvid());
        }
        mostRunning = std::max(mostRunning, running);
    });

    const std::vector<std::string> ids = {id(0), id(1), id(2)};
    for (std::size_t i = 0; i < 3; ++i) {
        queue(item(i));
        EXPECT_EQ(toast(), "已成功添加到缓存队列");
    }
    ASSERT_TRUE(until([&] {
        return state(ids[0]) == DownloadState::Finished && state(ids[1]) == DownloadState::Finished &&
               state(ids[2]) == DownloadState::Finished;
    }));

    EXPECT_EQ(started, ids);
    EXPECT_EQ(mostRunning, 1);
    std::uint64_t lastSeq = 0;
    for (const auto& flvid : ids) {
        auto r = record(flvid)->item();
        EXPECT_EQ(r.status, "已完成");
        EXPECT_EQ(r.progress, 1.0);
        EXPECT_EQ(r.size, double(source(flvid).size()));
        EXPECT_EQ(r.duration, std::to_string(server_->catalogue().findMV(flvid)->durationMs));
        EXPECT_TRUE(contents(finishedFile(flvid)) == source(flvid)) << flvid;
        // Each file was asked for once, after the one before it.
        auto got = media(flvid);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_GT(got[0].seq, lastSeq);
        lastSeq = got[0].seq;
    }
    EXPECT_EQ(filesIn(qelu::Tools::downloadTmpPath()), 0u);
    EXPECT_FALSE(dm_->currentManagedObject());
    EXPECT_FALSE(dm_->downloadNetTools()->ishave());
    EXPECT_GT(tips_->spaceUpdates, 0);

    // The records are on disk as they are in memory.
    qelu::DownloadRecordStore reopened(store().path());
    ASSERT_EQ(reopened.records().size(), 3u);
    for (const auto& r : reopened.records())
        EXPECT_EQ(r.state, DownloadState::Finished);
}

// A connection reset leaves half a file; a resume-all (by either trigger) asks for the rest.
TEST_F(OfflineTest, ResetMidFilePausesAndResumeAllFinishesWithARange) {
    struct Case {
        const char* trigger;
        std::function<void()> resume;
    };
    auto toWifi = [this] {
        setReachability(0);
        env_->settle();
        setReachability(2);
    };
    auto becomeActive = [] {
        auto d = qelu::AppDelegate::install();
        d->applicationDidBecomeActive(kit::Application::shared());
    };
    const std::vector<Case> cases = {{"network back to Wi-Fi", toWifi},
                                     {"becoming active on Wi-Fi", becomeActive}};
    std::size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        const std::string flvid = id(n++);
        const std::string whole = source(flvid);
        server_->setFaultForPath(mediaPath(flvid), devserver::Fault::reset().once());
        queue(item(n - 1));
        ASSERT_TRUE(untilState(flvid, DownloadState::PausedBySystem));
        EXPECT_FALSE(kit::Files::exists(finishedFile(flvid)));
        const auto partial = kit::Files::size(tmpFile(flvid));
        ASSERT_TRUE(partial);
        EXPECT_GT(*partial, 0u);
        EXPECT_LT(*partial, whole.size());
        EXPECT_EQ(record(flvid)->item().status, "未完成");

        c.resume();
        ASSERT_TRUE(untilState(flvid, DownloadState::Finished));
        auto got = media(flvid);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_FALSE(got[0].header("Range"));
        EXPECT_EQ(got[1].header("Range"), "bytes=" + std::to_string(*partial) + "-");
        EXPECT_EQ(got[1].status, 206);
        EXPECT_TRUE(contents(finishedFile(flvid)) == whole);
        EXPECT_FALSE(kit::Files::exists(tmpFile(flvid)));
    }
}

TEST_F(OfflineTest, ErrorStatusOrHtmlBodyNeverCountsAsDownloaded) {
    struct Case {
        const char* name;
        devserver::Fault fault;
    };
    const std::vector<Case> cases = {
        {"404 page", devserver::Fault::htmlPage(404)},
        {"403 with a body", devserver::Fault::httpStatus(403, std::string("forbidden"))},
        {"500", devserver::Fault::httpStatus(500, std::string("{\"error\":1}"))},
        {"HTML with 200", devserver::Fault::notJson()},
        // Whole answers, but not the file the lookup announced: nothing to resume from either.
        {"empty 200", devserver::Fault::httpStatus(200, std::string())},
        {"11 bytes with 200", devserver::Fault::httpStatus(200, std::string("hello world"))},
    };
    std::size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string flvid = id(n);
        server_->setFaultForPath(mediaPath(flvid), c.fault);
        queue(item(n++));
        ASSERT_TRUE(untilState(flvid, DownloadState::PausedBySystem));
        EXPECT_EQ(record(flvid)->item().status, "未完成");
        EXPECT_FALSE(kit::Files::exists(finishedFile(flvid)));
        EXPECT_FALSE(dm_->isVideoAlreadyDownload(flvid));
        EXPECT_EQ(kit::Files::size(tmpFile(flvid)).value_or(0), 0u);
    }
    EXPECT_EQ(filesIn(qelu::Tools::downloadFinishedPath()), 0u);

    // Once the server behaves, a resume brings the whole file.
    server_->clearFaults();
    dm_->resumeAllDownloadPassivePause();
    ASSERT_TRUE(until([&] {
        for (std::size_t i = 0; i < n; ++i)
            if (state(id(i)) != DownloadState::Finished) return false;
        return true;
    }));
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_TRUE(contents(finishedFile(id(i))) == source(id(i)));
}

TEST_F(OfflineTest, KilledMidDownloadResumesFromTheTemporaryFileAfterRelaunch) {
    const std::string flvid = id(0);
    const std::string whole = source(flvid);
    server_->setFaultForPath(mediaPath(flvid), devserver::Fault::slowBody(0.05, 4096));
    queue(item(0));
    ASSERT_TRUE(until([&] { return record(flvid)->item().progress > 0; }));
    {
        // Progress is on disk while the file downloads.
        qelu::DownloadRecordStore onDisk(store().path());
        ASSERT_TRUE(onDisk.record(flvid));
        EXPECT_EQ(onDisk.record(flvid)->state, DownloadState::Downloading);
        EXPECT_GT(onDisk.record(flvid)->progress, 0.0);
    }

    server_->clearFaults();
    killAndRelaunch();
    ASSERT_TRUE(untilState(flvid, DownloadState::Finished));
    auto got = media(flvid);
    ASSERT_EQ(got.size(), 2u);
    auto range = got[1].header("Range");
    ASSERT_TRUE(range);
    EXPECT_NE(*range, "bytes=0-");
    EXPECT_TRUE(contents(finishedFile(flvid)) == whole);
    EXPECT_EQ(store().records().size(), 1u);
    EXPECT_EQ(filesIn(qelu::Tools::downloadTmpPath()), 0u);
    EXPECT_EQ(filesIn(qelu::Tools::downloadFinishedPath()), 1u);
}

TEST_F(OfflineTest, DeletingTheRunningDownloadStopsItBeforeItsFilesGo) {
    const std::string a = id(0), b = id(1);
    server_->setFaultForPath(mediaPath(a), devserver::Fault::slowBody(0.05, 4096));
    queue(item(0));
    queue(item(1));
    ASSERT_TRUE(until([&] { return record(a)->item().progress > 0; }));

    // When the deletion is saved (its files already gone), the transfer has already stopped.
    auto transfer = dm_->downloadNetTools()->downloadRequest();
    ASSERT_TRUE(transfer && transfer->isExecuting());
    std::optional<bool> stoppedWhenSaved;
    auto watcher = std::make_shared<int>(0);
    store().addObserver(watcher, [&] {
        if (!record(a) && !stoppedWhenSaved) stoppedWhenSaved = transfer->isCancelled();
    });
    auto path = dm_->fetchedResultsController()->indexPathForObject(record(a));
    ASSERT_TRUE(path);
    dm_->deleteDownloadItem(*path);
    EXPECT_EQ(stoppedWhenSaved, true);
    EXPECT_FALSE(record(a));
    EXPECT_FALSE(kit::Files::exists(tmpFile(a)));
    EXPECT_EQ(state(b), DownloadState::Downloading);
    ASSERT_TRUE(untilState(b, DownloadState::Finished));
    drain();
    // Nothing of the deleted record came back afterwards.
    EXPECT_FALSE(kit::Files::exists(tmpFile(a)));
    EXPECT_FALSE(kit::Files::exists(finishedFile(a)));
    EXPECT_EQ(filesIn(qelu::Tools::downloadFinishedPath()), 1u);

    // Deleting a finished one removes its file too.
    dm_->deleteAllDownloadItemWithArray({record(b)});
    EXPECT_EQ(filesIn(qelu::Tools::downloadFinishedPath()), 0u);
    EXPECT_TRUE(store().records().empty());
}

// A lookup answer that arrives after its record was paused changes nothing and starts nothing.
TEST_F(OfflineTest, LateAnswersForARecordThatMovedOnAreDropped) {
    const std::string a = id(0), b = id(1);
    server_->holdAnswers("/mobile/" + a + "/", 1);
    queue(item(0));
    ASSERT_EQ(state(a), DownloadState::Downloading);
    dm_->updateDownloadItemWithNSManagedObject(record(a), Value(3), "state");
    ASSERT_TRUE(until([&] { return lookups(a).size() == 1; }));
    server_->releaseAnswers();
    drain();
    EXPECT_EQ(state(a), DownloadState::PausedByUser);
    EXPECT_EQ(record(a)->item().size, 0.0);
    EXPECT_TRUE(media(a).empty());
    EXPECT_FALSE(kit::Files::exists(tmpFile(a)));

    // The queue goes on with the next one.
    queue(item(1));
    ASSERT_TRUE(untilState(b, DownloadState::Finished));
    EXPECT_EQ(state(a), DownloadState::PausedByUser);

    // Only the record the queue runs takes answers: another one marked running (an earlier
    // run left two so) gets none, even a lookup answer that reaches the engine for it.
    const std::string c = id(2), d = id(3);
    for (const auto& [i, date] : {std::pair{std::size_t(3), 100.0}, std::pair{std::size_t(2), 200.0}}) {
        DownloadItem left = item(i);
        left.state = DownloadState::Downloading;
        left.date = kit::Date{date};
        store().insertObject(left);
    }
    store().save();
    server_->setFaultForPath(mediaPath(d), devserver::Fault::slowBody(0.05, 4096));
    dm_->startDownload();
    ASSERT_EQ(dm_->currentManagedObject(), record(d));
    ASSERT_TRUE(until([&] { return dm_->downloadNetTools()->isExecuting(); }));

    Value entry = kit::Dictionary{{"type", Value("vga")},
                                  {"url", Value(server_->baseUrl() + mediaPath(c, "vga"))},
                                  {"filesize", Value(1234)}};
    Value info = kit::Dictionary{{"rfiles", Value(kit::Array{entry})}};
    dm_->downloadNetTools()->protocolFinish(
        kit::Dictionary{{"protocol", Value("getDownloadUrl")},
                        {"video", Value(record(c))},
                        {"result", Value(kit::Dictionary{{"info", info}})}});
    // Whatever the stray answer set off lands; d's slow body goes on meanwhile.
    EXPECT_TRUE(env_->settleNetwork());
    EXPECT_EQ(record(c)->item().size, 0.0);
    EXPECT_TRUE(media(c, "vga").empty());
    EXPECT_EQ(dm_->currentManagedObject(), record(d));
    EXPECT_TRUE(dm_->downloadNetTools()->isWorkingOn(record(d)));
}

// At launch a record shows what its partial file holds, whatever progress an earlier run saved
// (the transfer writes through a buffer, so a crash loses what was counted but not written).
TEST_F(OfflineTest, AtLaunchProgressIsWhatThePartialFileHolds) {
    struct Case {
        double size;
        std::size_t partialBytes; // 0: no partial file
        double saved;
        double shown;
    };
    const Case cases[] = {
        {1000, 250, 0.9, 0.25}, {1000, 0, 0.33, 0},
        {1000, 4000, 0.5, 1},   {0, 100, 0.4, 0.4}, // size unknown: the saved value stands
        {1e308, 0, 0.5, 0},                         // a bogus size counts as unknown
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        DownloadItem r = item(i);
        r.state = DownloadState::PausedByUser;
        r.size = cases[i].size;
        r.progress = cases[i].saved;
        r.date = kit::Date{double(i)};
        store().insertObject(r);
        if (cases[i].partialBytes) {
            ASSERT_TRUE(kit::writeFileAtomically(tmpFile(id(i)), std::string(cases[i].partialBytes, 'x')));
        }
    }
    DownloadItem finished = item(5);
    finished.state = DownloadState::Finished;
    finished.status = qelu::kDownloadStatusComplete;
    finished.progress = 1;
    store().insertObject(finished);
    store().save();

    killAndRelaunch();
    qelu::DownloadRecordStore onDisk(store().path());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(record(id(i))->item().progress, cases[i].shown);
        EXPECT_DOUBLE_EQ(onDisk.record(id(i))->progress, cases[i].shown);
    }
    EXPECT_DOUBLE_EQ(record(id(5))->item().progress, 1);
}

TEST_F(OfflineTest, DownloadedMVsAnswerThePlayersQuestionAndPlayTheirFile) {
    const std::string flvid = id(0);
    queue(item(0));
    ASSERT_TRUE(untilState(flvid, DownloadState::Finished));

    auto video = qelu::Video::videoWithDictionary(server_->catalogue().videoJson(mv(0), server_->baseUrl()));
    video->cid.reset();
    video->textid.reset();
    EXPECT_TRUE(dm_->isVideoAlreadyDownloadByVideo(*video));
    EXPECT_EQ(video->cid, record(flvid)->item().cid);

    auto other = qelu::Video::videoWithDictionary(server_->catalogue().videoJson(mv(1), server_->baseUrl()));
    EXPECT_FALSE(dm_->isVideoAlreadyDownloadByVideo(*other));

    // A finished record whose file went missing streams instead of playing nothing, and
    // queueing the MV again downloads it again.
    kit::Files::remove(finishedFile(flvid));
    EXPECT_FALSE(dm_->isVideoAlreadyDownload(flvid));
    server_->holdAnswers(mediaPath(flvid)); // the new download stays on its way while we look
    queue(item(0));
    EXPECT_EQ(toast(), "已成功添加到缓存队列");
    EXPECT_NE(state(flvid), DownloadState::Finished);
    EXPECT_EQ(record(flvid)->item().status, "未完成");
    server_->releaseAnswers();
    ASSERT_TRUE(untilState(flvid, DownloadState::Finished));
    EXPECT_TRUE(contents(finishedFile(flvid)) == source(flvid));
    EXPECT_EQ(media(flvid).size(), 2u);
    EXPECT_EQ(store().records().size(), 1u);
    dm_->insertDownloadItem(item(0));
    EXPECT_EQ(toast(), "该视频已下载");
}

} // namespace
} // namespace offline_test
