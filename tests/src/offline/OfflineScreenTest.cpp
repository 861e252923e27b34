// The offline cache screen over real downloads from the devserver: the two tabs, progress
// rows, playing the finished MVs, pause and resume with the mobile-network prompt, deleting
// by a swipe and in edit mode, the disk line and the download lock.

#include "tests/src/offline/OfflineScreenFixture.h"

#include "src/player/VideoSource.h"
#include "tests/support/InkHeight.h"

#include "kit/base/Text.h"
#include "kit/render/Painter.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Slider.h"

namespace offline_test {
namespace {

using kit::Value;
using qelu::OfflineViewController;
using qelu::Tools;

// The ull suffix makes the whole product 64-bit; a value such as 5 * kGiB, 5368709120, would not
// fit in 32 bits.
constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// Builds the expected text from the same Tools calls at the moment it is asked. Call it after any
// free-space override and compare it at once, because a stored copy would go stale when the
// override changes.
std::string diskLine() {
    return "设备总容量" + Tools::totalDiskSpace() + "，已用" + Tools::usedDiskSpace() + "，剩余" +
           Tools::availableDiskSpace();
}

// ---- Opening, the disk line and the lock

TEST_F(OfflineScreenTest, OpensOnTheFinishedTabWithEachTabsEmptyPictureAndTheDiskLine) {
    // The override has to be in place before the screen opens, since the disk line is compared
    // without any download having refreshed it.
    kit::Files::overrideFreeSpace(5 * kGiB);
    open();
    EXPECT_EQ(offline_->offlineViewControllerType(), qelu::OfflineViewControllerTypeDownloaded);
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(offline_->noCotentView()->isHidden());
    EXPECT_EQ(imageName(offline_->noCotentView()->image()), "download_prompt_none");
    EXPECT_EQ(imageName(offline_->downloadingButton()->backgroundImageForState(0)), "btn_downloading_normal");
    EXPECT_EQ(imageName(offline_->downloadedButton()->backgroundImageForState(0)), "btn_done_pressed");
    EXPECT_EQ(imageName(offline_->memory1()->image()), "bottom_bg");
    EXPECT_TRUE(offline_->chooseAllButton()->isHidden());
    EXPECT_TRUE(offline_->deleteAllButton()->isHidden());
    // The home volume's total, used (total - free) and free space.
    EXPECT_EQ(Tools::availableDiskSpace(), "5.0 GB");
    // The override fixes only the free figure. The total and used figures depend on the machine
    // that runs the test, so the line is compared with rebuilt text and not with a literal.
    EXPECT_EQ(offline_->totalSizeLabel()->text(), diskLine());

    // The edit button does nothing on an empty tab.
    tapView(*offline_->editButton());
    EXPECT_FALSE(table().isEditing());

    // Tab 0 is the downloading tab. The same picture view serves both tabs, so its image has to
    // change with the tab, and the pressed and normal button pictures trade places.
    showTab(0);
    EXPECT_EQ(offline_->offlineViewControllerType(), qelu::OfflineViewControllerTypeDownloading);
    EXPECT_EQ(imageName(offline_->noCotentView()->image()), "download_prompt2_none");
    EXPECT_EQ(imageName(offline_->downloadingButton()->backgroundImageForState(0)),
              "btn_downloading_pressed");
    EXPECT_EQ(imageName(offline_->downloadedButton()->backgroundImageForState(0)), "btn_done_normal");
}

TEST_F(OfflineScreenTest, TheLockBoxesSaveLock) {
    struct Case {
        std::optional<std::string> stored;
        bool lockShownAtOpening;
    };
    // Each round opens a new controller on a different stored value. An unset lock has to look the
    // same as "true". The unset case comes first, before any tap in this test has stored a value.
    for (const Case& c : {Case{std::nullopt, true}, Case{"true", true}, Case{"false", false}}) {
        SCOPED_TRACE(c.stored.value_or("unset"));
        qelu::StorageTools::saveValueWithKey("lock", c.stored ? std::optional<Value>(Value(*c.stored))
                                                              : std::nullopt);
        open();
        // These are lambdas because the taps below change the pictures; each call reads the
        // button's current image.
        auto lockPicture = [&] { return imageName(offline_->lockButton()->imageForState(0)); };
        auto unlockPicture = [&] { return imageName(offline_->unlockButton()->imageForState(0)); };
        EXPECT_EQ(lockPicture(), c.lockShownAtOpening ? "checkbox_selected" : "checkbox_normal");
        EXPECT_EQ(unlockPicture(), c.lockShownAtOpening ? "checkbox_normal" : "checkbox_selected");

        // This tap stores "false" and the later one on the lock box stores "true". In the last
        // round "false" is already stored, so the tap also shows that choosing the same answer
        // twice does not toggle it back.
        tapView(*offline_->noButton());
        EXPECT_EQ(qelu::StorageTools::stringForKey("lock"), "false");
        EXPECT_EQ(lockPicture(), "checkbox_normal");
        EXPECT_EQ(unlockPicture(), "checkbox_selected");
        tapView(*offline_->lockButton());
        EXPECT_EQ(qelu::StorageTools::stringForKey("lock"), "true");
        EXPECT_EQ(lockPicture(), "checkbox_selected");
        EXPECT_EQ(unlockPicture(), "checkbox_normal");
        // Closing ends this round's screen, so the next one shows its boxes from what is stored
        // and not from what was tapped here.
        close();
    }
}

// ---- Progress and the move to the finished tab

TEST_F(OfflineScreenTest, ProgressRedrawsOnlyTheRunningRowAndTheFinishedMVMovesToTheFinishedTab) {
    // Date 0 is earlier than the time at which the running MV is queued. That puts this record
    // above it once both are on the finished tab.
    insertFinished(2, 0);
    const std::string running = id(0), waiting = id(1);
    // The slow body keeps the first MV running through several progress reports. It must be set
    // before the MV is queued, because queueing can start the transfer.
    server_->setFaultForPath(mediaPath(running), devserver::Fault::slowBody(0.05, 4096));
    queue(item(0));
    queue(item(1));
    open();
    showTab(0);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(rowFlvid(0), running);
    EXPECT_EQ(rowFlvid(1), waiting);
    EXPECT_EQ(cell(1)->progress()->text(), "0％");
    EXPECT_EQ(cell(1)->fileSizeLabel()->text(), "");
    EXPECT_FALSE(cell(0)->downloadingView()->isHidden());
    EXPECT_TRUE(cell(0)->downloadedView()->isHidden());
    EXPECT_TRUE(cell(0)->playIconView()->isHidden());

    // Other rows are not redrawn by progress: the waiting row keeps what is written over it.
    cell(1)->progress()->setText("untouched");
    ASSERT_TRUE(until([&] { return cell(0)->progress()->text() != "0％"; }));
    // The free space changes in the middle of the download, so the 3.0 GB expected below can reach
    // the label only through a redraw made after this point.
    kit::Files::overrideFreeSpace(3 * kGiB);
    // Waiting until the progress passes this mark guarantees at least one report after the
    // override was set.
    const double reached = record(running)->item().progress;
    ASSERT_TRUE(until([&] { return record(running)->item().progress > reached; }));
    // The row shows the progress last saved.
    qelu::DownloadRecordStore onDisk(store().path());
    // The cast cuts the fraction off, as the row has to: a progress of 0.137 gives 13 and not 14.
    // Rounding on either side would make this comparison fail now and then.
    const int saved = int(onDisk.record(running)->progress * 100);
    EXPECT_GT(saved, 0);
    EXPECT_EQ(cell(0)->progress()->text(), kit::text::format("%d％", saved));
    EXPECT_EQ(cell(0)->slider()->value(), saved);
    EXPECT_EQ(cell(0)->fileSizeLabel()->text(),
              Tools::fileSizeStringValue(Value(record(running)->item().size)));
    // The comparison above would also hold if both texts were empty, which is what a row without a
    // known size shows, so the empty text is ruled out here.
    EXPECT_NE(cell(0)->fileSizeLabel()->text(), "");
    EXPECT_EQ(cell(1)->progress()->text(), "untouched");
    // Each progress report refreshes the disk line.
    EXPECT_EQ(Tools::availableDiskSpace(), "3.0 GB");
    EXPECT_EQ(offline_->totalSizeLabel()->text(), diskLine());

    // The finished tab is not redrawn by progress.
    showTab(1);
    ASSERT_EQ(rows(), 1);
    // The label is overwritten with a marker that no redraw would produce. If it is still there
    // after a further progress report, the row was left alone.
    cell(0)->singerLabel()->setText("untouched");
    const double before = record(running)->item().progress;
    ASSERT_TRUE(until([&] { return record(running)->item().progress > before; }));
    EXPECT_EQ(cell(0)->singerLabel()->text(), "untouched");

    // Once complete, the MV leaves the downloading tab for the finished one, at its queueing
    // time (after the one finished before).
    server_->clearFaults();
    ASSERT_TRUE(untilState(running, DownloadState::Finished));
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(rowFlvid(0), id(2));
    EXPECT_EQ(rowFlvid(1), running);
    // The marker that progress left standing is gone now, which shows that the completion did
    // redraw the finished tab.
    EXPECT_NE(cell(0)->singerLabel()->text(), "untouched");
    EXPECT_FALSE(cell(1)->downloadedView()->isHidden());
    EXPECT_FALSE(cell(1)->playIconView()->isHidden());
    EXPECT_EQ(cell(1)->sizeLabel()->text(),
              Tools::fileSizeStringValue(Value(double(source(running).size()))));
    const auto& mv0 = *server_->catalogue().findMV(running);
    // The catalogue keeps milliseconds; the integer division drops the part second before the time
    // is formatted.
    EXPECT_EQ(cell(1)->durationLabel()->text(), Tools::formatTimeDuration(mv0.durationMs / 1000));
    EXPECT_EQ(cell(1)->singerLabel()->text(), mv0.singer);
    showTab(0);
    // The waiting MV starts as soon as the first one completes and may itself finish during the
    // waits above. Both outcomes are accepted: an empty tab, or the second MV in the top row.
    ASSERT_TRUE(until([&] { return rows() == 0 || rowFlvid(0) == waiting; }));
    // rowFlvid gives an empty string where there is no record, so this also holds when the tab is
    // empty.
    EXPECT_NE(rowFlvid(0), running);
}

TEST_F(OfflineScreenTest, FinishedRowsShowTheSingerOrUnknownAndWholeSeconds) {
    struct Case {
        std::optional<std::string> singer;
        std::optional<std::string> durationMs;
        std::string singerText, durationText;
    };
    // Durations are cut to whole seconds: 62999 ms is 62 s and reads 01:02, where rounding would
    // give 01:03, and 999 ms reads 00:00. A missing singer and an empty one both show the unknown
    // text, and a missing duration counts as zero.
    const std::vector<Case> cases = {
        {"林晓岚", "62999", "林晓岚", "01:02"},
        {std::nullopt, "999", "未知", "00:00"},
        {"", std::nullopt, "未知", "00:00"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The index doubles as the date, and finished rows are ordered by date, so row i shows
        // case i.
        insertFinished(i, double(i));
        // insertFinished fills the record from the catalogue, so the values under test are written
        // over it afterwards. This happens before the screen opens, so the rows are drawn from the
        // changed records.
        store().update(record(id(i)), [&](DownloadItem& r) {
            r.singer = cases[i].singer;
            r.duration = cases[i].durationMs;
        });
    }
    store().save();
    open();
    ASSERT_EQ(rows(), int(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cell(int(i))->singerLabel()->text(), cases[i].singerText);
        EXPECT_EQ(cell(int(i))->durationLabel()->text(), cases[i].durationText);
        // insertFinished gives each record a size of 8192 bytes, and 8192 / 1024 is 8.0.
        EXPECT_EQ(cell(int(i))->sizeLabel()->text(), "8.0 KB");
    }
}

// ---- Playing

TEST_F(OfflineScreenTest, ATapOnAFinishedRowPlaysEveryFinishedMVFromThatRow) {
    queue(item(0));
    queue(item(1));
    ASSERT_TRUE(untilState(id(0), DownloadState::Finished));
    ASSERT_TRUE(untilState(id(1), DownloadState::Finished));
    // A third, unfinished record is in the store during the tap. The count of 2 below shows that
    // it stays out of the play list.
    queueHeld(2);
    open();
    ASSERT_EQ(rows(), 2);
    // The second row is tapped, because an index of 1 can't be mistaken for a start from the top.
    // The presenter set in SetUp copies the play list's state into entries_ at the moment the
    // player would come up.
    tapRow(1);
    ASSERT_EQ(entries_.size(), 1u);
    const auto& e = entries_[0];
    EXPECT_EQ(e.source, qelu::VideoSourceOffline);
    EXPECT_EQ(e.totalcount, 2);
    EXPECT_EQ(e.index, 1);
    ASSERT_EQ(e.list.size(), 2u);
    // Entries follow the row order. A missing playURL becomes an empty text, in which the path is
    // not found, so it fails the check instead of throwing.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(e.list[i]->flvid, id(i));
        // The local file plays.
        EXPECT_NE(e.list[i]->playURL.value_or("").find(finishedFile(id(i))), std::string::npos);
    }
    // Compared by address: the player has to be presented from the offline screen and not from the
    // host screen beneath it.
    EXPECT_EQ(presentedFrom_, offline_.get());
}

// ---- Pause and resume

TEST_F(OfflineScreenTest, ATapOnAnUnfinishedRowPausesAndResumesIt) {
    // The held first MV keeps the engine occupied. That is why the second one stays waiting here,
    // and why resuming it leads back to Waiting and not to Downloading.
    queueHeld(0);
    queue(item(1));
    open();
    showTab(0);
    ASSERT_EQ(rows(), 2);
    const std::string waiting = id(1);
    // The icon tells the state the row is in: the play picture while it waits or runs, the suspend
    // picture once it is paused.
    EXPECT_EQ(imageName(cell(1)->stateButton()->imageForState(0)), "download_icon_play_normal");

    tapRow(1);
    EXPECT_EQ(state(waiting), DownloadState::PausedByUser);
    EXPECT_EQ(imageName(cell(1)->stateButton()->imageForState(0)), "download_icon_suspend_normal");
    tapRow(1);
    EXPECT_EQ(state(waiting), DownloadState::Waiting);
    EXPECT_EQ(imageName(cell(1)->stateButton()->imageForState(0)), "download_icon_play_normal");
    // The row's own button does the same.
    tapView(*cell(1)->stateButton());
    EXPECT_EQ(state(waiting), DownloadState::PausedByUser);

    // Without a network: only the toast.
    setReachability(0);
    // Losing the network shows this same toast by itself. Time moves on before the tap, so that
    // the toast checked below is the one the tap caused.
    env_->advance(3);
    tapRow(1);
    EXPECT_EQ(state(waiting), DownloadState::PausedByUser);
    EXPECT_EQ(toast(), kit::localizedString("nonetwork"));
}

TEST_F(OfflineScreenTest, TheEnginesLostNetworkReportShowsTheNoNetworkToastItsOtherTipsNothing) {
    open();
    // The engine's reports reach the screen on top.
    auto listener = dm_->delegate();
    // The cast yields the address of the delegate base within the controller, which need not be
    // the controller's own address, so the two pointers can be compared.
    ASSERT_EQ(listener.get(), static_cast<qelu::DataManagerDelegate*>(offline_.get()));
    // The silent tips come first: a toast already on the screen would make the empty checks fail.
    for (int tip : {qelu::DownloadTipNoSpace, qelu::DownloadTipMobileNetwork, qelu::DownloadTipWifi}) {
        listener->tipDownloadType(tip);
        EXPECT_EQ(toast(), "") << tip;
    }
    listener->tipDownloadType(qelu::DownloadTipNoNetwork);
    EXPECT_EQ(toast(), kit::localizedString("nonetwork"));
}

TEST_F(OfflineScreenTest, ResumingOnAMobileNetworkAsksOnceUntilTheNetworkTurnsMobileAgain) {
    qelu::StorageTools::saveValueWithKey("net_control", Value("on"));
    // Both files are held, so neither MV can finish before the network change pauses it.
    queueHeld(0);
    queueHeld(1);
    open();
    showTab(0);
    setReachability(1); // the engine pauses everything (5)
    env_->settle();
    ASSERT_EQ(state(id(0)), DownloadState::PausedBySystem);
    ASSERT_EQ(state(id(1)), DownloadState::PausedBySystem);

    // The tap on its own changes nothing: the record stays paused until the dialog is answered.
    tapRow(1);
    auto dialog = screenDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->textLabel()->text(), "温馨提示:检测到您正在使用2G/3G网络下载");
    EXPECT_EQ(state(id(1)), DownloadState::PausedBySystem);
    dialog->confirmButtonPressed();
    // This flag is what keeps the prompt from coming back: "on" means it has been answered, and a
    // change to the mobile network sets it to "off" again.
    EXPECT_EQ(qelu::StorageTools::stringForKey("download_networkChange"), "on");
    // With everything else paused the record may start at once, so the test accepts Waiting as
    // well as Downloading and rules out only the two pauses.
    EXPECT_NE(state(id(1)), DownloadState::PausedBySystem);
    EXPECT_NE(state(id(1)), DownloadState::PausedByUser);

    // Asked once: the next resume goes through at once; a pause never asks.
    tapRow(0);
    EXPECT_FALSE(screenDialog());
    EXPECT_EQ(state(id(0)), DownloadState::Waiting);
    tapRow(0);
    EXPECT_FALSE(screenDialog());
    EXPECT_EQ(state(id(0)), DownloadState::PausedByUser);

    // A cancel leaves the record paused and disarms the prompt too.
    setReachability(2);
    env_->settle();
    // Wi-Fi came in between, so this counts as a new change to the mobile network and arms the
    // prompt again.
    setReachability(1);
    env_->settle();
    tapRow(0);
    dialog = screenDialog();
    ASSERT_TRUE(dialog);
    dialog->cancelButtonPressed();
    // The user had paused this record before the network changed twice. Neither the pause for
    // mobile nor the resume for Wi-Fi touches a user's pause, so a cancel finds it and leaves it
    // as it was.
    EXPECT_EQ(state(id(0)), DownloadState::PausedByUser);
    EXPECT_EQ(qelu::StorageTools::stringForKey("download_networkChange"), "on");
    tapRow(0);
    EXPECT_FALSE(screenDialog());
    // Nothing else runs (the change to mobile paused it): it starts at once.
    EXPECT_EQ(state(id(0)), DownloadState::Downloading);
}

// ---- Deleting

TEST_F(OfflineScreenTest, ASwipeDeleteOfAnUnfinishedRowPausesEverythingWhileItAsks) {
    // The cancelled round runs first, so the single analytics event counted in the confirmed round
    // also shows that cancelling records none.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirm" : "cancel");
        queueHeld(0);
        queue(item(1));
        open();
        showTab(0);
        swipeDelete(1);
        auto dialog = screenDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->textLabel()->text(), "确定删除当前未完成任务？");
        // The running record and the waiting one are both held back while the question is open;
        // this is the engine's pause, which can be lifted without the user.
        EXPECT_EQ(state(id(0)), DownloadState::PausedBySystem);
        EXPECT_EQ(state(id(1)), DownloadState::PausedBySystem);
        if (confirm)
            dialog->confirmButtonPressed();
        else
            dialog->cancelButtonPressed();
        // Either answer lets the queue go on, and the first record runs again.
        EXPECT_EQ(state(id(0)), DownloadState::Downloading);
        if (confirm) {
            EXPECT_FALSE(record(id(1)));
            EXPECT_EQ(kit::Analytics::shared().events("downloadingitemDelete").size(), 1u);
        } else {
            EXPECT_EQ(state(id(1)), DownloadState::Waiting);
        }
        close();
        // The held answer is released before the records are deleted and the remaining work is
        // drained, so the next round queues the same two MVs from a clean start.
        server_->releaseAnswers();
        dm_->deleteAllDownloadItemWithArray(store().objects());
        drain();
    }
}

TEST_F(OfflineScreenTest, DeletingWhileADownloadFinishesDeletesTheRecordTheUserChose) {
    // The running MV was queued before the finished one: when it completes it lands above it.
    server_->holdAnswers(mediaPath(id(0)));
    queue(item(0));
    insertFinished(1, kit::RunLoop::main().now() + 10);
    open();
    ASSERT_EQ(rows(), 1);
    ASSERT_EQ(rowFlvid(0), id(1));
    swipeDelete(0);
    auto dialog = screenDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->textLabel()->text(), "确定删除当前已完成任务？");
    EXPECT_EQ(state(id(0)), DownloadState::Downloading) << "the finished tab pauses nothing";

    server_->releaseAnswers();
    ASSERT_TRUE(untilState(id(0), DownloadState::Finished));
    ASSERT_EQ(rowFlvid(0), id(0)) << "the rows moved under the dialog";
    dialog->confirmButtonPressed();

    // Row 0 held id(1) when the dialog opened and holds id(0) now. The deletion has to follow the
    // record remembered at the swipe; going by row number would remove the MV that has just
    // finished.
    EXPECT_FALSE(record(id(1)));
    EXPECT_FALSE(kit::Files::exists(finishedFile(id(1))));
    ASSERT_TRUE(record(id(0)));
    // The MV that moved into the chosen row keeps its file, byte for byte what the server sent.
    EXPECT_TRUE(contents(finishedFile(id(0))) == source(id(0)));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(kit::Analytics::shared().events("downloadItemDelete").size(), 1u);
}

// ---- Edit mode

TEST_F(OfflineScreenTest, EditModeStopsTheQueueHalfASecondLaterAndLeavingItResumes) {
    struct Case {
        const char* leave;
        std::function<void()> act;
    };
    // The tab button is tapped directly, because showTab also waits a second and would run past
    // the half-second mark checked below. The last case closes the screen itself.
    const std::vector<Case> cases = {
        {"edit button", [this] { tapView(*offline_->editButton()); }},
        {"tab switch", [this] { tapView(*offline_->downloadedButton()); }},
        {"closing the screen", [this] { offline_->back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leave);
        queueHeld(0);
        queue(item(1));
        open();
        showTab(0);
        tapView(*offline_->editButton());
        ASSERT_TRUE(table().isEditing());
        EXPECT_FALSE(offline_->chooseAllButton()->isHidden());
        EXPECT_FALSE(offline_->deleteAllButton()->isHidden());
        EXPECT_TRUE(offline_->yesButton()->isHidden());
        EXPECT_TRUE(offline_->offlineDescriptionLabel()->isHidden());
        EXPECT_EQ(offline_->editButton()->frame().size, (kit::ui::Size{69, 35}));
        EXPECT_EQ(imageName(offline_->editButton()->backgroundImageForState(0)),
                  "download_icon_complete_normal");
        // The two steps stand on either side of the half second: after 0.4 the first MV still
        // runs, and after 0.6 in all the queue is paused.
        env_->advance(0.4);
        EXPECT_EQ(state(id(0)), DownloadState::Downloading);
        env_->advance(0.2);
        EXPECT_EQ(state(id(0)), DownloadState::PausedBySystem);
        EXPECT_EQ(state(id(1)), DownloadState::PausedBySystem);
        // The application resuming downloads as it becomes active doesn't move them either.
        dm_->resumeAllDownloadPassivePause();
        kit::NotificationCenter::defaultCenter().post(kit::ApplicationDidBecomeActiveNotification);
        EXPECT_EQ(state(id(0)), DownloadState::PausedBySystem);

        // Leaving has the same delay as entering, so the queue is still paused after 0.4 and moves
        // by 0.6. The record that ran before runs again, and the other one waits.
        c.act();
        env_->advance(0.4);
        EXPECT_EQ(state(id(0)), DownloadState::PausedBySystem);
        env_->advance(0.2);
        EXPECT_EQ(state(id(0)), DownloadState::Downloading);
        EXPECT_EQ(state(id(1)), DownloadState::Waiting);
        // The case that closes the screen has no presenter left, so the restored controls are
        // checked, and the screen closed, just in the other two.
        if (offline_->presentingViewController()) {
            EXPECT_FALSE(table().isEditing());
            EXPECT_TRUE(offline_->chooseAllButton()->isHidden());
            EXPECT_FALSE(offline_->yesButton()->isHidden());
            EXPECT_EQ(offline_->editButton()->frame().size, (kit::ui::Size{30, 31}));
            close();
        }
        env_->settle();
        server_->releaseAnswers();
        dm_->deleteAllDownloadItemWithArray(store().objects());
        drain();
    }
}

TEST_F(OfflineScreenTest, ChooseAllMarksEveryRowAndDeleteTakesTheMarkedRecords) {
    // Dates 0, 1 and 2 fix the row order, so row r is MV r throughout the test.
    for (std::size_t i = 0; i < 3; ++i)
        insertFinished(i, double(i));
    open();
    ASSERT_EQ(rows(), 3);
    tapView(*offline_->editButton());
    ASSERT_TRUE(table().isEditing());
    env_->advance(1);
    ASSERT_TRUE(cell(0)->checkImageView());
    EXPECT_EQ(cell(0)->checkImageView()->center().x, qelu::OfflineCell::kCheckCenterX);

    // Nothing marked: only a toast on the screen.
    tapView(*offline_->deleteAllButton());
    EXPECT_FALSE(screenDialog());
    // Earlier toasts may still be attached to the view, so the last one is read.
    auto huds = kit::ui::ProgressHUD::allHUDsForView(*offline_->view());
    ASSERT_FALSE(huds.empty());
    EXPECT_EQ(huds.back()->labelText(), "请勾选您要编辑的曲目！");

    // Reads the marks from the cells in row order. cell() scrolls each row into view first, so a
    // row that was off the screen is read as well.
    auto marks = [&] {
        std::vector<bool> out;
        for (int r = 0; r < rows(); ++r)
            out.push_back(cell(r)->isChecked());
        return out;
    };
    tapView(*offline_->chooseAllButton());
    EXPECT_EQ(marks(), (std::vector<bool>{true, true, true}));
    // With every row already marked, the same button clears all the marks.
    tapView(*offline_->chooseAllButton());
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));
    // One tap marks a row and a second tap clears it: rows 0 and 1 are tapped once, row 2 twice,
    // which gives true, true, false.
    tapRow(0);
    tapRow(2);
    tapRow(2);
    tapRow(1);
    EXPECT_EQ(marks(), (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(entries_.empty()) << "a tap in edit mode only marks";

    tapView(*offline_->deleteAllButton());
    auto dialog = screenDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->textLabel()->text(), "确定删除当前已完成任务？");
    dialog->confirmButtonPressed();
    EXPECT_FALSE(record(id(0)));
    EXPECT_FALSE(record(id(1)));
    EXPECT_TRUE(record(id(2)));
    EXPECT_FALSE(kit::Files::exists(finishedFile(id(0))));
    EXPECT_TRUE(kit::Files::exists(finishedFile(id(2))));
    // The deletion also leaves edit mode and empties the selection, so no mark points at a deleted
    // record.
    EXPECT_FALSE(table().isEditing());
    EXPECT_TRUE(offline_->selectedArray().empty());
    EXPECT_EQ(rows(), 1);
    // One event covers the whole batch of two records, under a different name from the one a swipe
    // records.
    EXPECT_EQ(kit::Analytics::shared().events("downloadItemDeleteAll").size(), 1u);
}

// ---- Pictures

// The edit button, small as it is, reads as large as the tab titles beside it.
TEST_F(OfflineScreenTest, TheEditButtonReadsAsLargeAsTheTabs) {
    open();
    const int edit = kit::ui::testing::inkHeight(*offline_->editButton());
    for (const auto& tab : {offline_->downloadingButton(), offline_->downloadedButton()}) {
        const int height = kit::ui::testing::inkHeight(*tab);
        // A tab with no ink at all would make the comparison below pass for nothing.
        ASSERT_GT(height, 0);
        // A fifth less is allowed: tab titles 20 pixels high ask for at least 16 from the edit
        // button.
        EXPECT_GE(edit, 0.8 * height);
    }
}

// Both tabs drawn headless, for a look: written to $QELU_OFFLINE_SHOTS when set, else into
// the test's home.
TEST_F(OfflineScreenTest, RendersBothTabs) {
    kit::Files::overrideFreeSpace(12 * kGiB + 300 * 1024 * 1024);
    insertFinished(3, 0);
    insertFinished(4, 1);
    queueHeld(0);
    queue(item(1));
    queue(item(2));
    // The figures are written by hand. The held answer keeps the transfer from reporting progress
    // of its own over them.
    store().update(record(id(0)), [](DownloadItem& r) {
        r.progress = 0.42;
        r.size = 23.5 * 1024 * 1024;
    });
    // State 3 is a pause by the user, so the downloading tab shows a running, a waiting and a
    // paused row together.
    dm_->updateDownloadItemWithNSManagedObject(record(id(2)), Value(3), "state");
    store().save();
    open();
    EXPECT_TRUE(env_->settleNetwork());
    const char* dir = std::getenv("QELU_OFFLINE_SHOTS");
    const std::string out = dir ? dir : env_->home() + "/shots";
    kit::Files::createDirectories(out);
    std::string why;
    kit::ui::TouchDriver::wait(1);
    ASSERT_TRUE(kit::render::saveWindowPng(*window_, out + "/offline-finished.png", 1, &why)) << why;
    showTab(0);
    EXPECT_TRUE(env_->settleNetwork());
    kit::ui::TouchDriver::wait(1);
    ASSERT_TRUE(kit::render::saveWindowPng(*window_, out + "/offline-downloading.png", 1, &why)) << why;
    // The third picture shows edit mode with the waiting row marked.
    tapView(*offline_->editButton());
    tapRow(1);
    kit::ui::TouchDriver::wait(1);
    ASSERT_TRUE(kit::render::saveWindowPng(*window_, out + "/offline-editing.png", 1, &why)) << why;
}

} // namespace
} // namespace offline_test
