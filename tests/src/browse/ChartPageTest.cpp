// The chart over the devserver: rows with rank pictures, the cache shown first and offline,
// answers without rows, the placeholders, playing the chart from a row, the drag to a song
// list and the search toolbar's pulls.

#include "src/account/AccountLogicView.h"
#include "src/browse/TopCell.h"
#include "src/browse/TopViewController.h"
#include "src/model/VideoId.h"
#include "src/player/PlayListManager.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/player/VideoPlayer.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/widgets/MyAlertView.h"

#include "tests/src/browse/BrowseFixture.h"

#include "devserver/Media.h"

#include "kit/base/Json.h"
#include "kit/base/Strings.h"
#include "kit/media/MoviePlayer.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <gtest/gtest.h>

#include <future>

namespace chart_test {
namespace {

using namespace kit::ui;
using kit::Value;
using qelu::StorageTools;
using qelu::TopCell;
using qelu::TopViewController;
using qelu::Video;
using qelu::VideoPtr;

// Nothing is loaded in SetUp: a test first sets the reachability, catalogue, faults or login it
// needs, and only then calls launch(), because the page starts its load as soon as it is shown.
// The fixture shares ownership of the page with the window, so both must let go before a page is
// really gone.
class ChartTest : public browse_test::BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        watchSongLists();
        // The presenter hook is replaced by a recorder, so a started playback only counts up and
        // no player screen opens. The lambda captures this fixture.
        qelu::PlayerEntrySequence::setPresenter([this](const std::shared_ptr<ViewController>& from) {
            presentedFrom = from.get();
            ++presented;
        });
    }
    void TearDown() override {
        // The window gives up its reference before page.reset() drops ours. That way the page can
        // be destroyed while the base fixture's parts still stand, and BrowseTest::TearDown() runs
        // last.
        if (window) window->setRootViewController(nullptr);
        page.reset();
        BrowseTest::TearDown();
    }

    void launch() {
        page = std::make_shared<TopViewController>();
        window->setRootViewController(page);
        env_->settle();
    }
    // Acts out an app restart for the page alone. Both references are dropped and the run loop
    // settles before a new page is built, while the stored values and the server's request log
    // stay. Counts therefore go on: after one online launch and an offline relaunch
    // chartRequests() is still 1.
    void relaunch() {
        window->setRootViewController(nullptr);
        page.reset();
        env_->settle();
        launch();
    }
    // The row count alone is not enough, since rows from the cache or from an earlier answer may
    // already be there while a request is running. Waiting for the overlay to go as well means the
    // load has ended.
    bool waitForRows(std::size_t n) {
        return until([&] { return page->dataArray().size() == n && !hudOnPage(); });
    }
    bool launchAndWait() {
        launch();
        return waitForRows(10);
    }

    // Counts requests that reached the server, whether or not they were answered, since the start
    // or the last clearRequests(). Tests use it to prove that something was asked again or was not
    // asked at all.
    [[nodiscard]] std::size_t chartRequests() const {
        return server_->requestsOfType("get_top_videos").size();
    }
    [[nodiscard]] std::vector<std::string> chart() const {
        return server_->catalogue().findChart("all")->flvids;
    }
    [[nodiscard]] TableView& table() const { return *page->tableV(); }
    // The cell of a row, scrolled into view.
    std::shared_ptr<TopCell> cell(int row) {
        // The result is null when the table has no cell for the row or the cell is no TopCell.
        // Cells are reused, so a pointer kept from one call may stand for another row after the
        // next call scrolls the table.
        table().scrollToRow({0, row}, TableViewScrollPosition::Middle, false);
        return std::dynamic_pointer_cast<TopCell>(table().cellForRow({0, row}));
    }
    [[nodiscard]] static std::vector<std::string> toasts(const View& view) { return toastsOn(view); }
    // Whatever toast lies on the page's own view counts as the overlay, the "nonetwork" toast
    // included. Toasts on the window don't count, so tests of those read toasts(*window) instead.
    [[nodiscard]] bool hudOnPage() const { return !toasts(*page->view()).empty(); }
    // The placeholder view can exist without being on screen, so its superview is checked too.
    [[nodiscard]] bool placeholderShown() const {
        return page->noNetView() && page->noNetView()->superview() == page->view();
    }
    // The data is captured by value because the handler outlives this call and answers later
    // requests with the same data until it is replaced.
    void setTopAnswer(kit::Value data) {
        server_->handle("get_top_videos",
                        [data](const devserver::ApiRequest&) { return devserver::okReply(data, 10); });
    }
    // An event without a label gives an empty string instead of being skipped, so the length of
    // the list is also the number of events.
    static std::vector<std::string> labels(const char* event) {
        std::vector<std::string> out;
        for (const auto& r : kit::Analytics::shared().events(event))
            out.push_back(r.label.value_or(""));
        return out;
    }
    // Being signed in is nothing more here than these two stored values. The page looks at them
    // when it needs them, so a test may also call this after the launch and the next drag is taken
    // as a signed-in user's.
    static void login() {
        StorageTools::saveValueWithKey("userid", Value("8801"));
        StorageTools::saveValueWithKey("user_hex", Value("hex"));
    }

    std::shared_ptr<TopViewController> page;
    int presented = 0;
    // Kept only to compare addresses; it owns nothing and must not be dereferenced.
    ViewController* presentedFrom = nullptr;
};

// ---- Rows and the cache

TEST_F(ChartTest, TenRowsWithRankPicturesFromTheNetworkAndTheAnswerCached) {
    // The chart's answer waits until the loading overlay has been seen.
    std::promise<void> release;
    // A shared future, because the handler that waits on it is copyable and is called through a
    // const reference, which a plain future would not allow.
    auto released = release.get_future().share();
    // A guard made of a null pointer with a deleter: the deleter runs once, either at
    // letGo.reset() or when a failed ASSERT leaves the test early. Without it an early exit would
    // leave the server's handler blocked in wait(). It is declared after the promise and so is
    // destroyed before it.
    auto letGo = std::shared_ptr<void>(nullptr, [&](void*) { release.set_value(); });
    server_->handle("get_top_videos", [released](const devserver::ApiRequest& r) {
        released.wait();
        const auto& c = r.server.catalogue();
        std::vector<const devserver::MV*> top;
        for (const auto& id : c.findChart("all")->flvids)
            if (top.size() < 10) top.push_back(c.findMV(id));
        return devserver::okReply(c.videosJson(top, r.server.baseUrl()), 10);
    });
    launch();
    // The answer is still blocked at this point, so launch() has settled with the overlay up and
    // no rows.
    EXPECT_EQ(toasts(*page->view()), std::vector<std::string>{"加载中，请稍后..."});
    letGo.reset();
    ASSERT_TRUE(waitForRows(10));
    const auto ids = chart();
    const char* ranks[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};
    for (int r = 0; r < 10; ++r) {
        auto c = cell(r);
        ASSERT_TRUE(c) << r;
        // The expected texts come from the server's catalogue in chart order, so a wrong row order
        // fails here as well as a wrong text.
        const auto& mv = *server_->catalogue().findMV(ids[std::size_t(r)]);
        EXPECT_EQ(c->nameL()->text(), mv.title) << r;
        EXPECT_EQ(c->authorL()->text(), mv.singer) << r;
        ASSERT_TRUE(c->lineNumIV()->image()) << r;
        EXPECT_EQ(c->lineNumIV()->image()->name(), ranks[r]);
    }
    EXPECT_EQ(table().rectForRow({0, 3}).height(), 109);

    // The request as the server saw it: numbers, not texts.
    auto r = server_->requestsOfType("get_top_videos").front();
    EXPECT_EQ(r.path, "/api/api.mv.php");
    ASSERT_TRUE(r.params);
    EXPECT_EQ(kit::stringAt(*r.params, "app_type"), "ipad");
    EXPECT_EQ(*kit::find(*r.params, "start"), Value(0));
    EXPECT_EQ(*kit::find(*r.params, "num"), Value(10));

    // The whole answer is stored as JSON text under the protocol's name, not just the rows. A
    // later start has to walk through "result" and "data" to reach them.
    auto text = StorageTools::stringForKey("get_top_videos");
    ASSERT_TRUE(text);
    auto cached = kit::json::parse(*text);
    ASSERT_TRUE(cached && cached->isDictionary());
    EXPECT_EQ(kit::stringAt(*cached->dictionary(), "protocol"), "get_top_videos");
    EXPECT_TRUE(cached->find("finalUrl"));
    EXPECT_EQ(cached->find("result")->find("data")->count(), 10u);
}

TEST_F(ChartTest, RowsPastTheTenthHaveNoRankPicture) {
    // Set before the launch, so that the first answer already has twelve rows and the indexes 10
    // and 11 exist. Index 9 is the tenth place and the last with a picture.
    server_->withCatalogue([](devserver::Catalogue& c) {
        c.extras["top"] = kit::Dictionary{{"count", Value(12)}};
    });
    launch();
    ASSERT_TRUE(waitForRows(12));
    EXPECT_EQ(table().numberOfRows(0), 12);
    EXPECT_EQ(cell(9)->lineNumIV()->image()->name(), "ten");
    EXPECT_EQ(cell(10)->lineNumIV()->image(), nullptr);
    EXPECT_EQ(cell(11)->lineNumIV()->image(), nullptr);
    // A reused cell that showed a rank shows none on row 11.
    table().setContentOffset({0, 0});
    // Row 0 is shown first so that a cell carrying "one" goes back for reuse; row 11 must then
    // clear the picture and not just leave it unset.
    EXPECT_EQ(cell(0)->lineNumIV()->image()->name(), "one");
    EXPECT_EQ(cell(11)->lineNumIV()->image(), nullptr);
}

TEST_F(ChartTest, OfflineRelaunchShowsTheCachedChartWithoutARequest) {
    ASSERT_TRUE(launchAndWait());
    setReachability(0);
    relaunch();
    ASSERT_EQ(page->dataArray().size(), 10u);
    EXPECT_EQ(cell(0)->nameL()->text(), server_->catalogue().findMV(chart()[0])->title);
    // The one request is the online launch's own; the relaunch added none.
    EXPECT_EQ(chartRequests(), 1u);
    EXPECT_FALSE(placeholderShown());
    EXPECT_EQ(toasts(*page->view()), std::vector<std::string>{kit::localizedString("nonetwork")});
}

TEST_F(ChartTest, AnswersWithoutRowsKeepTheRowsAndTheCache) {
    ASSERT_TRUE(launchAndWait());
    const auto goodCache = StorageTools::stringForKey("get_top_videos");
    const auto first = page->dataArray().front();
    // Four answers that are well formed but hold no rows: null, a text, a dictionary of something
    // else and a number.
    const std::vector<kit::Value> bad = {Value(), Value("none"), Value(kit::Dictionary{{"a", Value(1)}}),
                                         Value(7)};
    for (const auto& data : bad) {
        SCOPED_TRACE(kit::json::write(data));
        setTopAnswer(data);
        // The count is taken before the refresh and must rise before the overlay is looked at.
        // Otherwise the wait could end at once, before the request had gone out.
        const auto before = chartRequests();
        page->reFreshData();
        ASSERT_TRUE(until([&] { return chartRequests() > before && !hudOnPage(); }));
        EXPECT_EQ(StorageTools::stringForKey("get_top_videos"), goodCache);
        // The same object as before the refresh, not just an equal one, so the rows were not
        // rebuilt.
        EXPECT_EQ(page->dataArray().front(), first);
        EXPECT_FALSE(placeholderShown());
    }
    // Failures too leave the rows that are shown.
    server_->setFaultForType("get_top_videos", devserver::Fault::htmlPage());
    page->reFreshData();
    ASSERT_TRUE(until([&] { return !hudOnPage(); }));
    EXPECT_EQ(page->dataArray().size(), 10u);
    EXPECT_FALSE(placeholderShown());
    // And an offline start still has the good chart.
    setReachability(0);
    relaunch();
    EXPECT_EQ(page->dataArray().size(), 10u);
}

TEST_F(ChartTest, ACacheThatIsNoChartCountsAsNone) {
    // Offline from the start, so no answer can fill the page and whatever rows appear could only
    // come from the cache.
    setReachability(0);
    // Each entry breaks at another depth: not a text, text that doesn't parse, a list at the top,
    // "result" as a text, "data" as null, rows in a dictionary instead of a list, and last a
    // dictionary stored as it is instead of as JSON text.
    const std::vector<std::optional<Value>> caches = {
        Value(5),
        Value("{not json"),
        Value("[1, 2]"),
        Value(R"({"result": "x"})"),
        Value(R"({"result": {"data": null}})"),
        Value(R"({"result": {"data": {"0": {"title": "a"}}}})"),
        Value(kit::Dictionary{{"result", Value(kit::Dictionary{})}}),
    };
    for (const auto& cache : caches) {
        SCOPED_TRACE(cache ? kit::json::write(*cache) : "none");
        // Stored before the relaunch, because the cache is read when the new page starts.
        StorageTools::saveValueWithKey("get_top_videos", cache);
        relaunch();
        EXPECT_TRUE(page->dataArray().empty());
        EXPECT_TRUE(placeholderShown());
    }
}

// ---- Placeholders

TEST_F(ChartTest, AnOfflineFirstStartSendsNothingAndShowsOnlyRefresh) {
    setReachability(0);
    launch();
    EXPECT_EQ(chartRequests(), 0u);
    ASSERT_TRUE(placeholderShown());
    auto& placeholder = *page->noNetView();
    EXPECT_EQ(placeholder.frame(), Rect(0, 0, 1024, 788));
    EXPECT_TRUE(placeholder.downloadBtn()->isHidden());
    EXPECT_FALSE(placeholder.refreshBtn()->isHidden());
    // With the download button hidden, the refresh button takes over its place exactly.
    EXPECT_EQ(placeholder.refreshBtn()->frame(), placeholder.downloadBtn()->frame());
    EXPECT_EQ(placeholder.contentIV()->image()->name(), "no-content");
    const Size picture = placeholder.contentIV()->image()->size();
    // Centred across and down, then raised by 40 points. A picture of 300 by 200 would stand at x
    // = (1024 - 300) / 2 = 362 and y = (788 - 200) / 2 - 40 = 254.
    EXPECT_EQ(
        placeholder.contentIV()->frame(),
        Rect((1024 - picture.width) / 2, (788 - picture.height) / 2 - 40, picture.width, picture.height));
    EXPECT_EQ(placeholder.titleIV()->image()->name(), "text_title_pop");
    EXPECT_EQ(placeholder.titleIV()->frame(), Rect(36, 35, 267, 55));
    EXPECT_TRUE(page->tableV()->isHidden());
    EXPECT_TRUE(page->isShowNoNet());
    EXPECT_EQ(toasts(*page->view()), std::vector<std::string>{kit::localizedString("nonetwork")});

    // Refresh with the network back: the chart comes, the placeholder goes.
    setReachability(2);
    touches.tap(centerOf(*placeholder.refreshBtn()).x, centerOf(*placeholder.refreshBtn()).y);
    // Checked without waiting: the tap itself removes the placeholder and brings the table back,
    // before the rows have arrived.
    EXPECT_FALSE(placeholderShown());
    EXPECT_FALSE(page->isShowNoNet());
    EXPECT_FALSE(page->tableV()->isHidden());
    ASSERT_TRUE(waitForRows(10));
    EXPECT_EQ(chartRequests(), 1u);
}

TEST_F(ChartTest, FailuresWithoutACacheShowTheirPlaceholder) {
    struct Case {
        const char* name;
        int networkResultType;
        bool bothButtons;
    };
    // Each case starts with the same broken answer, only to get the placeholder up without a
    // cache. The kind of failure under test is then handed straight to protocolError(). A reported
    // type 0 gives both buttons, unlike the offline first start, which shows refresh alone.
    for (const Case& c :
         {Case{"server error", 3, false}, Case{"transport", 2, false}, Case{"no network", 0, true}}) {
        SCOPED_TRACE(c.name);
        // The fault is used up by the relaunch's own request, so it does not carry over into the
        // next case.
        server_->setFaultForType("get_top_videos", devserver::Fault::htmlPage().once());
        relaunch();
        ASSERT_TRUE(until([&] { return placeholderShown(); }));
        // The same placeholder later takes the form this failure calls for.
        page->protocolError(
            {{"protocol", Value("get_top_videos")}, {"NetworkResultType", Value(c.networkResultType)}});
        auto& placeholder = *page->noNetView();
        EXPECT_EQ(placeholder.downloadBtn()->isHidden(), !c.bothButtons);
        // The frames must match exactly when one button is shown and differ when both are, so a
        // placeholder that kept its earlier layout fails.
        EXPECT_EQ(placeholder.refreshBtn()->frame() == placeholder.downloadBtn()->frame(), !c.bothButtons);
        EXPECT_TRUE(page->isShowNoNet());
    }
}

// ---- Play

TEST_F(ChartTest, ATapOnARowPlaysTheWholeChartFromThere) {
    ASSERT_TRUE(launchAndWait());
    // Row 8 comes into view in a reused cell.
    auto c = cell(8);
    ASSERT_TRUE(c);
    // The button's tag carries the row, and the tap handler finds its video through it. A reused
    // cell must get a new tag, or the tap would play the row it showed before.
    EXPECT_EQ(c->backBtn()->tag(), 8);
    const Point p = centerOf(*c->backBtn());
    touches.tap(p.x, p.y);
    ASSERT_EQ(presented, 1);
    EXPECT_EQ(presentedFrom, page.get());
    auto queue = qelu::PlayListManager::sharedInstance();
    // The queue gets the whole chart, not the part from the tapped row on; only playingItemIndex
    // tells where to start.
    EXPECT_EQ(queue->playList(), page->dataArray());
    EXPECT_EQ(queue->videoSource(), 1);
    EXPECT_EQ(queue->totalcount(), 10);
    EXPECT_EQ(queue->playingItemIndex(), 8);
    EXPECT_EQ(popupDismissals(), 1);
    EXPECT_EQ(labels("rankSelect"), std::vector<std::string>{"8"});
    // The picture button plays too.
    const Point pic = centerOf(*cell(2)->picBtn());
    touches.tap(pic.x, pic.y);
    EXPECT_EQ(presented, 2);
    EXPECT_EQ(queue->playingItemIndex(), 2);
    EXPECT_EQ(labels("rankSelect"), (std::vector<std::string>{"8", "2"}));
    // While another screen is up over the page, a row's press is dropped whole.
    page->presentViewController(std::make_shared<kit::ui::ViewController>(), false);
    // Called directly, because the screen on top would keep a real touch from reaching the button.
    page->goToPlayer(*cell(5)->backBtn());
    EXPECT_EQ(presented, 2);
    EXPECT_EQ(queue->playingItemIndex(), 2);
    EXPECT_EQ(labels("rankSelect"), (std::vector<std::string>{"8", "2"}));
}

TEST_F(ChartTest, OfflineOnlyADownloadedMVPlaysFromItsFile) {
    ASSERT_TRUE(launchAndWait());
    // Row 2 is downloaded: a finished record and its file.
    const auto video = page->dataArray()[2];
    const auto file = markDownloaded(*video);
    // Replaces the fixture's recorder for this test. The counting one never calls play(), and the
    // engine's player and its source are examined below.
    qelu::PlayerEntrySequence::setPresenter([this](const std::shared_ptr<ViewController>&) {
        ++presented;
        qelu::VideoPlayer::sharedInstance()->play(); // what the player screen does as it shows
    });
    setReachability(0);
    server_->clearRequests();

    const Point notDownloaded = centerOf(*cell(3)->backBtn());
    touches.tap(notDownloaded.x, notDownloaded.y);
    EXPECT_EQ(presented, 0);
    // This toast is on the window, not on the page's view.
    EXPECT_EQ(toasts(*window), std::vector<std::string>{kit::localizedString("nonetwork")});

    const Point downloaded = centerOf(*cell(2)->backBtn());
    touches.tap(downloaded.x, downloaded.y);
    ASSERT_EQ(presented, 1);
    EXPECT_EQ(qelu::PlayListManager::sharedInstance()->playingItemIndex(), 2);
    auto engine = qelu::VideoPlayer::sharedInstance();
    EXPECT_TRUE(engine->isPlayOffline());
    ASSERT_TRUE(engine->player());
    EXPECT_EQ(engine->player()->contentURL(), qelu::fileURLWithPath(file));
    // The refused tap on row 3 is recorded as well: the selection is logged whether or not
    // playback starts.
    EXPECT_EQ(labels("rankSelect"), (std::vector<std::string>{"3", "2"}));
}

// ---- The search toolbar

TEST_F(ChartTest, APullPastSixtySevenPointsShowsTheToolbarAndALaterDragHidesIt) {
    ASSERT_TRUE(launchAndWait());
    // Places the table as a finger would have left it and reports the end of the drag by hand,
    // without deceleration. The wait lets the toolbar's animation finish, since the frames are
    // read right afterwards.
    auto pull = [&](double y) {
        table().setContentOffset({0, y});
        page->scrollViewDidEndDragging(table(), false);
        TouchDriver::wait(1.5);
    };
    // The limit itself is not enough: 67 points leave the toolbar hidden and 68 show it.
    pull(-67);
    EXPECT_FALSE(page->isShowSearch());
    EXPECT_TRUE(kit::Analytics::shared().events("toolbarShow").empty());
    pull(-68);
    EXPECT_TRUE(page->isShowSearch());
    EXPECT_EQ(labels("toolbarShow"), std::vector<std::string>{"top"});
    // Table, title bar and title picture all move down by the same 87 points: 129 to 216, 0 to 87
    // and 55 to 142. Hiding brings each back to its first value.
    EXPECT_EQ(page->tableV()->frame().y(), 216);
    EXPECT_EQ(page->titleV()->frame().y(), 87);
    EXPECT_EQ(page->titleIV()->frame().y(), 142);
    pull(-10);
    EXPECT_FALSE(page->isShowSearch());
    EXPECT_EQ(page->tableV()->frame().y(), 129);
    EXPECT_EQ(page->titleV()->frame().y(), 0);
    EXPECT_EQ(page->titleIV()->frame().y(), 55);
}

TEST_F(ChartTest, AFingerDragOfSixtyEightPointsOnTheTitleBarShowsTheToolbar) {
    ASSERT_TRUE(launchAndWait());
    const Point start = centerOf(*page->titleV());
    // Here the distance the finger travels counts, not a table offset: from 30 points above the
    // bar's centre to 37 below it is 67, one short of the limit.
    touches.drag(start.x, start.y - 30, start.x, start.y - 30 + 67, 0.3);
    TouchDriver::wait(1.5);
    EXPECT_FALSE(page->isShowSearch());
    touches.drag(start.x, start.y - 30, start.x, start.y - 30 + 68, 0.3);
    TouchDriver::wait(1.5);
    EXPECT_TRUE(page->isShowSearch());
    EXPECT_EQ(labels("toolbarShow"), std::vector<std::string>{"top"});
    // Upwards as far hides it again.
    const Point moved = centerOf(*page->titleV());
    // The centre is read again because the shown toolbar has pushed the bar down; the old point
    // would miss where it is now. The drag runs from 20 below the centre to 48 above it, 68 points
    // in all.
    touches.drag(moved.x, moved.y + 20, moved.x, moved.y + 20 - 68, 0.3);
    TouchDriver::wait(1.5);
    EXPECT_FALSE(page->isShowSearch());
}

TEST_F(ChartTest, PullsDoNothingWhileThePlaceholderShows) {
    setReachability(0);
    launch();
    ASSERT_TRUE(page->isShowNoNet());
    // Both ways to the toolbar are tried well past their limit: a table offset of 120 points and a
    // finger drag of 200.
    table().setContentOffset({0, -120});
    page->scrollViewDidEndDragging(table(), false);
    touches.drag(512, 200, 512, 400, 0.3);
    TouchDriver::wait(1.5);
    EXPECT_FALSE(page->isShowSearch());
    EXPECT_TRUE(kit::Analytics::shared().events("toolbarShow").empty());
    EXPECT_EQ(page->tableV()->frame().y(), 129);
}

// ---- Long press and the drag to a song list

TEST_F(ChartTest, ALongPressOnARowDragsItsMVToAList) {
    login();
    ASSERT_TRUE(launchAndWait());
    auto c = cell(1);
    const auto item = page->dataArray()[1];
    const Point p = centerOf(*c->picBtn());
    touches.down(p.x, p.y);
    // Long enough for the long press to be recognised while the finger is still down, so the
    // drag's state can be examined before it moves.
    TouchDriver::wait(0.35);
    EXPECT_TRUE(page->isDragAccepted());
    EXPECT_EQ(page->longPressVideo(), item);
    // Starting the drag has the pressed MV checked once, by its id.
    EXPECT_EQ(checkedIds(), std::vector<std::string>{*item->flvid});
    EXPECT_TRUE(popupShown());
    EXPECT_EQ(qelu::SongListManager::sharedInstance()->contentView()->superview(), page->view());
    // Touches are given in window coordinates, while the dragged picture's frame is in the page's,
    // so the point is converted first.
    const Point inPage = page->view()->convertPointFrom(p, nullptr);
    EXPECT_FALSE(page->longTouchIV()->isHidden());
    // An 80 by 80 picture centred on the finger. After a move of (50, 20) its corner goes from
    // (-40, -40) to (10, -20), measured from the first touch.
    EXPECT_EQ(page->longTouchIV()->frame(), Rect(inPage.x - 40, inPage.y - 40, 80, 80));
    touches.move(p.x + 50, p.y + 20);
    EXPECT_EQ(page->longTouchIV()->frame().origin, Point(inPage.x + 10, inPage.y - 20));
    touches.up(p.x + 50, p.y + 20);
    EXPECT_EQ(drops(), 1u) << "far above the popup: given up";
    // A long press must not count as a tap when the finger lifts.
    EXPECT_EQ(presented, 0);
}

TEST_F(ChartTest, APressOnARowWithoutItemStartsNothing) {
    login();
    ASSERT_TRUE(launchAndWait());
    // One full press first, so an item is remembered.
    const Point first = centerOf(*cell(0)->backBtn());
    // Held for half a second, so this is a complete drag with its own check and drop. The counts
    // of 1 below are this press's alone.
    touches.press(first.x, first.y, 0.5);
    ASSERT_EQ(drops(), 1u);
    // A row button whose row has no item (the chart got shorter meanwhile).
    auto c = cell(4);
    // The chart has ten rows, so a tag of 40 points past its end, while the button stays where it
    // can be touched.
    c->backBtn()->setTag(40);
    const Point p = centerOf(*c->backBtn());
    touches.down(p.x, p.y);
    TouchDriver::wait(0.35);
    touches.move(p.x + 30, p.y);
    touches.up(p.x + 30, p.y);
    EXPECT_EQ(checkedIds().size(), 1u);
    EXPECT_EQ(drops(), 1u);
    // The item remembered from the first press has to be cleared; otherwise this drag would carry
    // row 0's MV.
    EXPECT_EQ(page->longPressVideo(), nullptr);
    // A tap there plays nothing and records nothing.
    touches.tap(p.x, p.y);
    EXPECT_EQ(presented, 0);
    EXPECT_TRUE(kit::Analytics::shared().events("rankSelect").empty());
}

TEST_F(ChartTest, RefusedDragsAndTheLoginPrompt) {
    ASSERT_TRUE(launchAndWait());
    const auto item = page->dataArray()[0];
    // Logged out: the prompt, whose confirm opens the login sheet over the page.
    page->gestureRecognizerStateBegan(item, {100, 300});
    page->gestureRecognizerStateEnded(item);
    EXPECT_FALSE(page->isDragAccepted());
    EXPECT_TRUE(page->longTouchIV()->isHidden());
    std::shared_ptr<qelu::MyAlertView> prompt;
    for (auto& v : page->view()->subviews())
        if (auto box = std::dynamic_pointer_cast<qelu::MyAlertView>(v)) prompt = box;
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->tagAlert(), TopViewController::kLoginPromptTag);
    auto sheet = qelu::AccountLogicView::sharedInstance();
    page->clickAlert(*prompt, qelu::MyAlertClickCancel);
    // Cancel leaves the login sheet without a parent; only the other button puts it on the page.
    EXPECT_EQ(sheet->superview(), nullptr);
    page->clickAlert(*prompt, qelu::MyAlertClickOther);
    EXPECT_EQ(sheet->superview(), page->view());
    // The sheet is a shared instance, so it is taken off the page here and doesn't lie over the
    // offline part that follows.
    sheet->dismiss();
    // Offline: the toast.
    login();
    setReachability(0);
    page->gestureRecognizerStateBegan(item, {100, 300});
    EXPECT_FALSE(page->isDragAccepted());
    EXPECT_EQ(toasts(*window), std::vector<std::string>{kit::localizedString("nonetwork")});
    EXPECT_FALSE(popupShown());
    // Covers both refusals, signed out and offline: neither got as far as a drop.
    EXPECT_EQ(drops(), 0u);
}

TEST_F(ChartTest, AnAcceptedDragAlwaysEnds) {
    login();
    ASSERT_TRUE(launchAndWait());
    const auto item = page->dataArray()[0];
    page->gestureRecognizerStateBegan(item, {100, 300});
    ASSERT_TRUE(page->isDragAccepted());
    // The network goes away between the start and the end of an accepted drag. The drop is then
    // left out, but the picture must still be hidden and the popup closed, or both would stay on
    // screen.
    setReachability(0);
    page->gestureRecognizerStateEnded(item);
    EXPECT_EQ(drops(), 0u);
    EXPECT_TRUE(page->longTouchIV()->isHidden());
    EXPECT_EQ(popupDismissals(), 1);
    // Going to the background gives it up too.
    setReachability(2);
    page->gestureRecognizerStateBegan(item, {100, 300});
    // No end of the gesture is sent here; the notification alone has to clean up. The dismissals
    // add up, so 2 means exactly one more than above.
    kit::NotificationCenter::defaultCenter().post(kit::ApplicationDidEnterBackgroundNotification, nullptr);
    EXPECT_TRUE(page->longTouchIV()->isHidden());
    EXPECT_FALSE(page->isDragAccepted());
    EXPECT_EQ(popupDismissals(), 2);
}

// ---- Coming and going

TEST_F(ChartTest, AnAnswerDroppedWhileAwayIsAskedAgainOnReturn) {
    // A signed-in user: the chart asks for the song lists while none are loaded.
    login();
    server_->holdAnswers("get_top_videos", 1);
    launch();
    EXPECT_EQ(songListFetches(), 1u);
    // The page's appear and disappear calls are made by hand, so it can be away while its request
    // is still open.
    page->viewWillDisappear(false);
    EXPECT_FALSE(hudOnPage());
    server_->releaseAnswers();
    // No pending request means the released answer has come back to the page's protocol tools.
    // Only then does the empty row list prove that it was dropped and is not merely late.
    ASSERT_TRUE(
        until([&] { return chartRequests() == 1 && page->protocolTools()->pendingRequestCount() == 0; }));
    EXPECT_TRUE(page->dataArray().empty());
    page->viewWillAppear(false);
    EXPECT_EQ(songListFetches(), 1u) << "the lists came in after the first showing";
    ASSERT_TRUE(waitForRows(10));
    EXPECT_EQ(chartRequests(), 2u);
    // With rows on screen, coming back asks nothing more.
    server_->holdAnswers("get_top_videos", 1);
    page->reFreshData();
    page->viewWillDisappear(false);
    server_->releaseAnswers();
    ASSERT_TRUE(
        until([&] { return chartRequests() == 3 && page->protocolTools()->pendingRequestCount() == 0; }));
    page->viewWillAppear(false);
    // Gives a wrongly sent fourth request time to reach the server before the count is read.
    env_->settle();
    EXPECT_EQ(chartRequests(), 3u);
    // Each time on screen is a page view of "TopVC".
    TouchDriver::wait(1.5);
    // The visit is ended first, and only then are the recorded page views read.
    page->viewWillDisappear(false);
    EXPECT_FALSE(kit::Analytics::shared().pageViews("TopVC").empty());
}

TEST_F(ChartTest, AReusedRowNeverShowsTheEarlierMVsPicture) {
    ASSERT_TRUE(launchAndWait());
    const std::string base = server_->baseUrl();
    const std::string earlier = base + "/pic/earlier.png", later = base + "/pic/later.png";
    // Both cells are made without a table, so reuse is played out by calling downloagImage() again
    // on the same cell.
    auto row = TopCell::fromInterface(nullptr);
    auto witness = TopCell::fromInterface(nullptr);
    // The later picture is in the cache; the earlier one is still on its way when the row
    // is filled again.
    row->downloagImage(later);
    ASSERT_TRUE(until([&] { return row->picIV()->image()->name() != TopCell::kPlaceholder; }));
    const auto laterPicture = row->picIV()->image();
    server_->setFaultForPath("/pic/earlier.png", devserver::Fault::delay(0.2));
    row->downloagImage(earlier);
    // The witness asks for the same slow picture and keeps waiting for it, so its arrival shows
    // that the download is over. Without it the last check could pass simply because the earlier
    // picture had not come yet.
    witness->downloagImage(earlier);
    row->downloagImage(later);
    // Checked at once, without waiting: a picture already in the cache is set within the call.
    EXPECT_EQ(row->picIV()->image(), laterPicture);
    ASSERT_TRUE(until([&] { return witness->picIV()->image()->name() != TopCell::kPlaceholder; }));
    // Lets a late callback for the first cell run before the picture is compared once more.
    env_->settle();
    EXPECT_EQ(row->picIV()->image(), laterPicture);
}

} // namespace
} // namespace chart_test
