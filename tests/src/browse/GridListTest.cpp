// The paged grid over the devserver: pages of 20 in order, counts and the end label, stale
// answers, cancelled and failed pages, the first-page cache, the empty-result picture, lazy
// pictures, taps and long presses.

#include "tests/src/browse/GridFixture.h"

#include "src/protocol/StorageTools.h"

#include "kit/base/Json.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"

#include <gtest/gtest.h>

namespace grid_test {
namespace {

using kit::Value;
using qelu::StorageTools;

// The "start" offsets expected for the first pages of a list, in order: page p begins at (p - 1) *
// 20, so starts(4) gives "0", "20", "40", "60". They are strings because the request parameters
// are compared as text.
std::vector<std::string> starts(int pages) {
    std::vector<std::string> out;
    for (int p = 1; p <= pages; ++p)
        out.push_back(std::to_string((p - 1) * 20));
    return out;
}

// ---- Pages, counts and the end label

TEST_F(GridTest, PagesOfTwentyLoadInOrderAsTheListIsDraggedToItsEnd) {
    // 65 MVs make three full pages and a fourth with 5. At four tiles a row that is 16 full rows
    // and a seventeenth with a single tile.
    setListLength("mv_videos", 65);
    show(CategoryView::kTypeCategory);
    category({"", "", "", ""});
    // Page 1 loads behind the overlay in the window.
    ASSERT_EQ(kit::ui::ProgressHUD::allHUDsForView(*window).size(), 1u);
    EXPECT_EQ(kit::ui::ProgressHUD::allHUDsForView(*window)[0]->labelText(), "加载中，请稍后...");
    ASSERT_TRUE(waitForPage(1));
    EXPECT_FALSE(grid().isHud());
    EXPECT_EQ(table().numberOfRows(0), 5);
    // Each drag raises the page number at once, before the answer comes. Waiting for the page
    // before the next drag keeps the requests strictly one after another, which the ordered
    // comparison of the "start" values below relies on.
    for (int p = 2; p <= 4; ++p) {
        endDragAtBottom();
        EXPECT_EQ(grid().page(), p);
        // The new page's rows are there at once, as blank tiles until it arrives.
        EXPECT_EQ(table().numberOfRows(0), p == 4 ? 17 : p * 5);
        ASSERT_TRUE(waitForPage(p));
    }
    EXPECT_EQ(requestParams("get_mv_videos", "start"), starts(4));
    EXPECT_EQ(requestParams("get_mv_videos", "num"), std::vector<std::string>(4, "20"));
    // Filters that are not set still travel with the request, as empty strings.
    const auto r = server_->requestsOfType("get_mv_videos").front();
    for (const char* key : {"area_id", "style_id", "singer_id", "language_id"})
        EXPECT_EQ(kit::stringAt(*r.params, key), "") << key;
    // The last row holds the 65th MV alone.
    table().scrollToRow({0, 16}, TableViewScrollPosition::Bottom, false);
    // Row 16 begins at MV 16 * 4 = 64 counted from zero. That is entry 4 of page 4, since pages 1
    // to 3 hold entries 0 to 59 and 64 - 60 = 4.
    auto last = row(16);
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->tile(0)->isHidden());
    EXPECT_EQ(last->tile(0)->leftL()->text(), grid().pageList(4)->at(4)->title);
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(last->tile(i)->isHidden()) << i;
}

// Rows are the MVs of the pages reached so far, capped by the total, divided by four and rounded
// up. For 45 MVs that gives 20 / 4 = 5, 40 / 4 = 10, then 45 / 4 rounded up to 12. A list that
// fits on one page gets no end label however often it is dragged.
TEST_F(GridTest, RowsAndTheEndLabelFollowTheTotal) {
    struct Case {
        int total;
        int pages;             // pages there are to ask for
        std::vector<int> rows; // rows after each page
        bool endLabel;         // a drag past the last page shows the end label
    };
    const Case cases[] = {
        {45, 3, {5, 10, 12}, true},
        {20, 1, {5}, false},
        {7, 1, {2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        setListLength("mv_videos", c.total);
        // The server outlives the cases of this loop, so its request log is emptied to let the
        // count below stand for one case.
        server_->clearRequests();
        show(CategoryView::kTypeCategory);
        category();
        ASSERT_TRUE(waitForPage(1));
        EXPECT_EQ(grid().totalCount(), c.total);
        EXPECT_EQ(table().numberOfRows(0), c.rows[0]);
        for (int p = 2; p <= c.pages; ++p) {
            endDragAtBottom();
            ASSERT_TRUE(waitForPage(p));
            EXPECT_EQ(table().numberOfRows(0), c.rows[std::size_t(p - 1)]);
        }
        // Repeated drags past the last page must send nothing more; the request count right after
        // would show one extra entry for each that slipped through.
        for (int again = 0; again < 3; ++again)
            endDragAtBottom();
        EXPECT_EQ(server_->requestsOfType("get_mv_videos").size(), std::size_t(c.pages));
        if (c.endLabel) {
            ASSERT_EQ(grid().lastLael()->superview(), grid().tableView());
            EXPECT_EQ(grid().lastLael()->text(), "这里已经是最后一页了^^");
            // The label is 400 wide from x 312, so its middle is at 512. With 12 rows of 159 the
            // content is 1908 high and the label starts at 1918, below the content and not counted
            // in its height.
            EXPECT_EQ(grid().lastLael()->frame(), Rect(312, table().contentSize().height + 10, 400, 30));
            EXPECT_EQ(table().contentSize().height, c.rows.back() * 159);
        } else {
            EXPECT_EQ(grid().lastLael()->superview(), nullptr);
        }
    }
}

// The server reports 3500, yet the grid keeps 1000, which at 20 a page makes page 50 the last.
// Page 49 is set by hand so that one drag reaches it without loading the pages between.
TEST_F(GridTest, ACategoryTotalIsCappedAtAThousand) {
    setListLength("mv_videos", 3500);
    show(CategoryView::kTypeCategory);
    category();
    ASSERT_TRUE(waitForPage(1));
    EXPECT_EQ(grid().totalCount(), 1000);
    // 49 pages hold 980 MVs, which is 245 rows; the fiftieth brings it to 1000 MVs and 250 rows.
    EXPECT_EQ(CategoryView::rowCount(1000, 49), 245);
    EXPECT_EQ(CategoryView::rowCount(1000, 50), 250);
    // The fiftieth page is the last one asked for.
    grid().setPage(49);
    endDragAtBottom();
    ASSERT_TRUE(waitForPage(50));
    EXPECT_EQ(requestParams("get_mv_videos", "start").back(), "980");
    // Rows follow the page number and the total, not what has loaded: here pages 1 and 50 alone
    // have arrived, and all 250 rows are counted.
    EXPECT_EQ(table().numberOfRows(0), 250);
    endDragAtBottom();
    // The two requests are page 1 and page 50. The drag past the cap adds none and brings up the
    // end label instead.
    EXPECT_EQ(server_->requestsOfType("get_mv_videos").size(), 2u);
    EXPECT_TRUE(grid().lastLael()->superview());
}

// The total here is chosen above a thousand on purpose: the category list would cut 1030 to 1000,
// while the search list must keep it.
TEST_F(GridTest, SearchPagesFollowTheKeywordWithoutACap) {
    setListLength("search", 1030);
    show(CategoryView::kTypeSearch);
    EXPECT_EQ(table().frame(), Rect(9, 125, 1024, 635));
    search("Glass");
    ASSERT_TRUE(waitForPage(1));
    EXPECT_EQ(grid().totalCount(), 1030);
    const auto r = server_->requestsOfType("get_search_videos").front();
    EXPECT_EQ(kit::stringAt(*r.params, "keyword"), "Glass");
    EXPECT_EQ(kit::stringAt(*r.params, "start"), "0");
    EXPECT_EQ(kit::stringAt(*r.params, "num"), "20");
    // The expected order comes from the devserver's own listing for the same keyword, so the test
    // doesn't depend on particular catalogue entries.
    const auto found = devserver::searchListing(server_->catalogue(), "Glass");
    EXPECT_EQ(*grid().pageList(1)->at(0)->flvid, found[0]);
}

// ---- Stale answers and cancelled pages

TEST_F(GridTest, AnswersForAnEarlierFilterNeverLandInTheNewList) {
    setListLength("mv_videos", 100);
    show(CategoryView::kTypeCategory);
    // Filter A's first page is slow; the user picks filter B meanwhile.
    server_->holdAnswers("get_mv_videos", 1);
    category({"1", "", "", ""});
    // The hold must catch filter A's request. Without this wait filter B could be picked before A
    // reaches the server, and B's answer would be the one held back.
    ASSERT_TRUE(until([&] { return server_->requestsOfType("get_mv_videos").size() == 1; }));
    category({"2", "", "", ""});
    ASSERT_TRUE(waitForPage(1));
    server_->releaseAnswers();
    // The late answer has to be given its chance to arrive before the checks; otherwise they would
    // pass merely because it was still on its way.
    ASSERT_TRUE(env_->drainNetwork());
    const auto b = devserver::mvListing(server_->catalogue(), "2", "", "", "");
    EXPECT_EQ(*grid().pageList(1)->at(0)->flvid, b[0]);
    // One end for two requests: the request that was replaced reports nothing to the host, neither
    // success nor failure.
    EXPECT_EQ(host->ends.size(), 1u);

    // The same for a later page: filter A's page 2 never joins filter B's list.
    server_->holdAnswers("get_mv_videos", 1);
    endDragAtBottom();
    ASSERT_EQ(grid().page(), 2);
    // The hold is for page 2's request: it reaches the server before the next filter is picked.
    ASSERT_TRUE(until([&] { return server_->requestsOfType("get_mv_videos").size() == 3; }));
    category({"3", "", "", ""});
    ASSERT_TRUE(waitForPage(1));
    server_->releaseAnswers();
    ASSERT_TRUE(env_->drainNetwork());
    // After the switch the list is back at page 1 and the late answer has left no page 2 behind,
    // so the next drag would ask for filter C's own second page.
    EXPECT_EQ(grid().pageList(2), nullptr);
    EXPECT_EQ(grid().page(), 1);
    const auto c = devserver::mvListing(server_->catalogue(), "3", "", "", "");
    EXPECT_EQ(*grid().pageList(1)->at(0)->flvid, c[0]);
}

// Two rules that pull against each other: a new keyword makes the running request for the old one
// worthless, but a further page of the same keyword must leave its predecessor running.
TEST_F(GridTest, OnlyTheNewestKeywordAnswersAndItsPagesDontCancelEachOther) {
    setListLength("search", 100);
    show(CategoryView::kTypeSearch);
    server_->holdAnswers("get_search_videos", 1);
    search("Glass");
    // As with the filters, the hold has to be taken by the first keyword's request before the
    // second keyword is searched.
    ASSERT_TRUE(until([&] { return server_->requestsOfType("get_search_videos").size() == 1; }));
    search("Paper");
    ASSERT_TRUE(waitForPage(1));
    server_->releaseAnswers();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(*grid().pageList(1)->at(0)->flvid, devserver::searchListing(server_->catalogue(), "Paper")[0]);

    // Page 2 is slow; a second drag to the end asks for page 3 and page 2 still arrives.
    server_->holdAnswers("get_search_videos", 1);
    endDragAtBottom();
    // The hold is for page 2's request: it reaches the server before page 3 is asked for.
    ASSERT_TRUE(until([&] { return server_->requestsOfType("get_search_videos").size() == 3; }));
    endDragAtBottom();
    EXPECT_EQ(grid().page(), 3);
    ASSERT_TRUE(waitForPage(3));
    // Page 3 may land while page 2 is still missing. Pages are kept by number, so the gap is
    // filled later without disturbing what is there.
    EXPECT_EQ(grid().pageList(2), nullptr);
    server_->releaseAnswers();
    ASSERT_TRUE(waitForPage(2));
    // Pages 2 and 3 run side by side, so the server may see them in either order.
    const auto asked = requestParams("get_search_videos", "start");
    // "0" stands here twice, once for each keyword. A multiset ignores the order but still notices
    // a page asked for twice or not at all.
    EXPECT_EQ(std::multiset<std::string>(asked.begin(), asked.end()),
              (std::multiset<std::string>{"0", "0", "20", "40"}));
}

// Leaving goes through the host's own callbacks, called directly: viewWillDisappear cancels the
// requests and viewWillAppear calls askAgainOnReturn. A later page and a first page are remembered
// differently, so both are tried.
TEST_F(GridTest, PagesCancelledOnLeavingAreAskedAgainOnReturn) {
    // A cancellation is no failure of the server: both lists ask again.
    for (int type : {CategoryView::kTypeCategory, CategoryView::kTypeSearch}) {
        SCOPED_TRACE(type);
        const bool isCategory = type == CategoryView::kTypeCategory;
        const char* request = isCategory ? "get_mv_videos" : "get_search_videos";
        const char* choice = isCategory ? "area_id" : "keyword";
        const std::string first = isCategory ? "" : "Glass";
        const std::string next = isCategory ? "1" : "Paper";
        // Starts either kind of list with one choice, an area for the category list or a keyword
        // for search, so the steps below can be shared.
        auto startList = [&](const std::string& chosen) {
            if (isCategory)
                category({chosen, "", "", ""});
            else
                search(chosen);
        };
        setListLength(isCategory ? "mv_videos" : "search", 100);
        server_->clearRequests();
        show(type);
        startList(first);
        ASSERT_TRUE(waitForPage(1));
        // The user leaves while page 2 is on its way.
        server_->holdAnswers(request, 1);
        endDragAtBottom();
        host->viewWillDisappear(false);
        // The cancelled page is noted at once, without waiting for an answer; that note is what
        // the return goes by.
        EXPECT_TRUE(grid().failedDataForDictionary().contains(2));
        server_->releaseAnswers();
        ASSERT_TRUE(env_->drainNetwork());
        EXPECT_EQ(grid().pageList(2), nullptr);
        host->viewWillAppear(false);
        // The request is under way as soon as the callback returns, before becomeActive has had a
        // turn at it.
        EXPECT_EQ(grid().pagesInFlight(), std::set<int>{2});
        host->becomeActive();
        ASSERT_TRUE(waitForPage(2));
        EXPECT_TRUE(grid().failedDataForDictionary().empty());
        EXPECT_EQ(requestParams(request, "start").back(), "20");

        // A first page cancelled so is asked for again when the page shows.
        server_->holdAnswers(request, 1);
        startList(next);
        host->viewWillDisappear(false);
        // A cancelled first page is kept in a flag of its own. The loading overlay has to go with
        // it, or it would stay over the window with nothing left to end it.
        EXPECT_TRUE(grid().firstPageCancelled());
        EXPECT_FALSE(grid().isHud());
        host->viewWillAppear(false);
        EXPECT_EQ(grid().pagesInFlight(), std::set<int>{1});
        server_->releaseAnswers();
        ASSERT_TRUE(waitForPage(1));
        EXPECT_FALSE(grid().firstPageCancelled());
        EXPECT_EQ(requestParams(request, "start").back(), "0");
        // The repeated request must carry the choice made just before leaving, not the one whose
        // list was on screen earlier.
        EXPECT_EQ(requestParams(request, choice).back(), next);
    }
}

// ---- Failures

TEST_F(GridTest, AFailedLaterCategoryPageIsAskedAgainWhenScrollingStopsASearchPageIsNot) {
    // The fault strikes once, so a second request for page 2 would succeed. Whether one is sent is
    // thus the whole difference between the two list types.
    for (int type : {CategoryView::kTypeCategory, CategoryView::kTypeSearch}) {
        SCOPED_TRACE(type);
        const char* request = type == CategoryView::kTypeCategory ? "get_mv_videos" : "get_search_videos";
        setListLength(type == CategoryView::kTypeCategory ? "mv_videos" : "search", 100);
        server_->clearRequests();
        show(type);
        if (type == CategoryView::kTypeCategory)
            category();
        else
            search("a");
        ASSERT_TRUE(waitForPage(1));
        server_->setFaultForType(request, devserver::Fault::htmlPage().once());
        endDragAtBottom();
        // The failed page never gets a list, so waitForPage would run out of time here. The second
        // end is waited for instead: one for page 1, one for the failure.
        ASSERT_TRUE(waitForEnds(2));
        EXPECT_EQ(grid().pageList(2), nullptr);
        EXPECT_EQ(grid().page(), 2);
        // An HTML page in place of an answer ends the request without a network result type,
        // unlike being offline, which reports NetworkResultNoNetwork.
        EXPECT_EQ(host->ends.back(), std::nullopt);
        // The next stop of the scrolling.
        table().setContentOffset({0, 100});
        // This stop is away from the bottom, so what is asked for here is the failed page 2 and
        // not a further page.
        host->scrollViewDidEndDragging(table(), false);
        if (type == CategoryView::kTypeCategory) {
            ASSERT_TRUE(waitForPage(2));
            EXPECT_EQ(requestParams(request, "start").back(), "20");
        } else {
            // There is no event to wait for when nothing should happen, so the app is left to
            // settle and the requests are then compared as a whole. The failed search page isn't
            // noted either.
            env_->settle();
            EXPECT_EQ(requestParams(request, "start"), (std::vector<std::string>{"0", "20"}));
            EXPECT_TRUE(grid().failedDataForDictionary().empty());
        }
    }
}

// The replies carry a total but no usable list: "data" missing, null, or a dictionary instead of
// an array. The request must still end, since the host waits for that, and a page already loaded
// must not be lost to such a reply.
TEST_F(GridTest, AReplyWithoutAListStillEndsTheRequest) {
    setListLength("mv_videos", 100);
    show(CategoryView::kTypeCategory);
    category();
    ASSERT_TRUE(waitForPage(1));
    const auto firstPage = *grid().pageList(1);
    const std::vector<Value> replies = {
        Value(kit::Dictionary{{"num", Value(100)}}),
        Value(kit::Dictionary{{"num", Value(100)}, {"data", Value()}}),
        Value(kit::Dictionary{{"num", Value(100)}, {"data", Value(kit::Dictionary{{"a", Value(1)}})}}),
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(kit::json::write(reply));
        // The reply is captured by value because the handler stays registered after this pass of
        // the loop is over.
        server_->handle("get_mv_videos", [reply](const devserver::ApiRequest&) { return reply; });
        const auto ends = host->ends.size();
        // getFocusData is called directly, which leaves the page number alone and asks again for a
        // page that is already there.
        grid().getFocusData(1);
        ASSERT_TRUE(waitForEnds(ends + 1));
        EXPECT_EQ(grid().pageList(1)->size(), firstPage.size());
        EXPECT_EQ(grid().totalCount(), 100);
        // A later page so answered is asked for again later.
        grid().getFocusData(3);
        ASSERT_TRUE(waitForEnds(ends + 2));
        EXPECT_TRUE(grid().failedDataForDictionary().contains(3));
    }
    // A negative total counts as none.
    server_->handle("get_mv_videos", [](const devserver::ApiRequest&) {
        return devserver::okReply(kit::Value(kit::Array{}), -5);
    });
    category();
    // An empty array is a proper answer, unlike the replies above: page 1 exists here, with no
    // entries.
    ASSERT_TRUE(waitForPage(1));
    EXPECT_EQ(grid().totalCount(), 0);
    EXPECT_EQ(table().numberOfRows(0), 0);
}

// ---- The first-page cache and the empty list

TEST_F(GridTest, OnlyAFullFirstCategoryPageReplacesTheCache) {
    show(CategoryView::kTypeCategory);
    setListLength("mv_videos", 20);
    category({"1", "", "", ""});
    ASSERT_TRUE(waitForPage(1));
    // The cache is one JSON text under the request's name. It holds the whole answer with its
    // protocol, page and URL around the result, not just the list of MVs.
    auto cached = StorageTools::stringForKey("get_mv_videos");
    ASSERT_TRUE(cached);
    auto answer = kit::json::parse(*cached);
    ASSERT_TRUE(answer && answer->isDictionary());
    EXPECT_EQ(kit::stringAt(*answer->dictionary(), "protocol"), "get_mv_videos");
    EXPECT_EQ(kit::stringAt(*answer->dictionary(), "page"), "1");
    EXPECT_TRUE(answer->find("finalUrl"));
    EXPECT_EQ(answer->find("result")->find("data")->count(), 20u);

    setListLength("mv_videos", 19);
    category({"2", "", "", ""});
    ASSERT_TRUE(waitForPage(1));
    EXPECT_EQ(grid().pageList(1)->size(), 19u);
    // 19 MVs are one short of a full page, so the text stored for the earlier filter must remain
    // exactly as it was.
    EXPECT_EQ(StorageTools::stringForKey("get_mv_videos"), cached);
    // Later pages and search pages never touch it.
    setListLength("search", 40);
    show(CategoryView::kTypeSearch);
    search("a");
    ASSERT_TRUE(waitForPage(1));
    EXPECT_EQ(StorageTools::stringForKey("get_mv_videos"), cached);
}

// There is one cached page for all filters, so offline the grid shows area 1's MVs although area 4
// and style 2 were asked for. The cap of a thousand belongs to fresh answers, so the cached total
// stays 3500.
TEST_F(GridTest, OfflineTheCachedFirstPageShowsWithItsTotalUncapped) {
    setListLength("mv_videos", 3500);
    show(CategoryView::kTypeCategory);
    category({"1", "", "", ""});
    ASSERT_TRUE(waitForPage(1));
    const auto cachedIds = *grid().pageList(1);

    setReachability(0);
    // A new host brings a new grid with no pages in memory; what it shows next can come from the
    // stored text alone.
    show(CategoryView::kTypeCategory);
    category({"4", "2", "", ""});
    // No waiting here: the cached page is in place by the time addMVItemViewWithPage returns.
    ASSERT_TRUE(grid().pageList(1));
    EXPECT_EQ(*grid().pageList(1)->at(0)->flvid, *cachedIds[0]->flvid);
    EXPECT_EQ(grid().totalCount(), 3500);
    EXPECT_EQ(table().numberOfRows(0), 5);
    EXPECT_TRUE(grid().showsCachedPage());
    EXPECT_EQ(host->errors, 1);
    ASSERT_EQ(host->ends.size(), 1u);
    EXPECT_EQ(host->ends[0], qelu::NetworkResultNoNetwork);
    // The host's first load tells nothing of its failure.
    show(CategoryView::kTypeCategory);
    // With this flag set the cached page still appears, but protocolError isn't called. The host
    // is new, so its error count starts from zero.
    grid().setIsFirstShow(true);
    category();
    EXPECT_EQ(host->errors, 0);
    EXPECT_TRUE(grid().pageList(1));

    // Back online, the next drag to the end starts the list over with the filters set now,
    // rather than adding their page 2 to the cached page of other filters.
    setReachability(2);
    server_->clearRequests();
    // The area is set without freshData, so the cached page is still showing when the drag comes.
    // An ordinary drag would ask for start "20"; from a cached page it must ask for "0".
    grid().setArea_id("4");
    endDragAtBottom();
    ASSERT_TRUE(waitForPage(1));
    EXPECT_EQ(requestParams("get_mv_videos", "start"), std::vector<std::string>{"0"});
    EXPECT_EQ(requestParams("get_mv_videos", "area_id"), std::vector<std::string>{"4"});
    EXPECT_FALSE(grid().showsCachedPage());
    // The fresh answer replaces the cached one, and its 3500 is capped again.
    EXPECT_EQ(grid().totalCount(), 1000);
}

// Each cache breaks at a different depth: not a text, not valid JSON, a "result" that is an array,
// and a "data" that is a dictionary. In each case the grid must act as if nothing were stored.
TEST_F(GridTest, ACacheThatIsNoFirstPageCountsAsNone) {
    setReachability(0);
    const std::vector<Value> caches = {
        Value(3),
        Value("{oops"),
        Value(R"({"result": []})"),
        Value(R"({"result": {"data": {"a": {"flvid": "1"}}, "num": 4}})"),
    };
    for (const auto& cache : caches) {
        SCOPED_TRACE(kit::json::write(cache));
        StorageTools::saveValueWithKey("get_mv_videos", cache);
        show(CategoryView::kTypeCategory);
        category();
        EXPECT_EQ(grid().pageList(1), nullptr);
        EXPECT_EQ(table().numberOfRows(0), 0);
    }
    // Entries that are no MV are skipped.
    StorageTools::saveValueWithKey(
        "get_mv_videos", Value(R"({"result": {"data": [1, {"flvid": "7", "title": "t"}, "x"], "num": 3}})"));
    show(CategoryView::kTypeCategory);
    category();
    ASSERT_TRUE(grid().pageList(1));
    // Of the three entries the number and the plain string are dropped, leaving one MV, even
    // though the stored "num" says 3.
    ASSERT_EQ(grid().pageList(1)->size(), 1u);
    EXPECT_EQ(grid().pageList(1)->at(0)->flvid, "7");
}

TEST_F(GridTest, AnEmptyFirstPageShowsTheNoResultsPicture) {
    show(CategoryView::kTypeCategory);
    auto picture = grid().noResultsView();
    ASSERT_TRUE(picture);
    // The picture is 304 by 109 with its centre at (512, 274.5), so its corner lies at (360, 220).
    EXPECT_EQ(picture->frame(), Rect(512 - 152, 274.5 - 54.5, 304, 109));
    EXPECT_TRUE(picture->isHidden());
    category({"9", "", "", ""}); // no area 9
    ASSERT_TRUE(waitForPage(1));
    EXPECT_FALSE(picture->isHidden());
    EXPECT_EQ(grid().totalCount(), 0);
    EXPECT_EQ(table().numberOfRows(0), 0);
    // The next request hides it again.
    category({"1", "", "", ""});
    // Checked before the answer can arrive: sending the request hides the picture, not the result
    // that follows.
    EXPECT_TRUE(picture->isHidden());
    ASSERT_TRUE(waitForPage(1));
    EXPECT_TRUE(picture->isHidden());
    EXPECT_GT(table().numberOfRows(0), 0);
}

// ---- Pictures

TEST_F(GridTest, TilesPassingByFetchNothingTheVisibleRowsLoadWhenScrollingStops) {
    setListLength("mv_videos", 200);
    show(CategoryView::kTypeCategory);
    category();
    ASSERT_TRUE(waitForPage(1));
    // Pages 2 to 4 are fetched directly rather than by dragging, so the table stays at the top and
    // no row further down has been on screen before the fling.
    for (int p = 2; p <= 4; ++p) {
        grid().setPage(p);
        grid().getFocusData(p);
        ASSERT_TRUE(waitForPage(p));
    }
    table().reloadData();
    // A tile whose button still shows "sort_pic" is waiting for its own picture.
    auto visibleTilesLoaded = [&] {
        for (const auto& path : table().indexPathsForVisibleRows())
            for (int i = 0; i < 4; ++i)
                if (row(path.row)->tile(i)->button()->backgroundImageForState(0)->name() == "sort_pic")
                    return false;
        return true;
    };
    ASSERT_TRUE(until(visibleTilesLoaded));
    // The picture paths the visible tiles should have fetched. Each tile knows its page and its
    // index within that page, which together lead to its MV.
    auto picturesOfVisibleRows = [&] {
        std::multiset<std::string> out;
        for (const auto& path : table().indexPathsForVisibleRows())
            for (int i = 0; i < 4; ++i) {
                auto tile = row(path.row)->tile(i);
                const auto* list = grid().pageList(tile->page());
                out.insert("/pic/" + *list->at(std::size_t(tile->index()))->flvid + "_m.png");
            }
        return out;
    };
    const auto first = picturesOfVisibleRows();
    // Compared with repeats, so a picture fetched more often than it is shown would fail here.
    EXPECT_EQ(pictureHits(), first);

    // A fling far down: rows passed on the way fetch nothing, those on screen when it stops do.
    touches.drag(512, 700, 512, 200, 0.1, 4);
    // Long enough for the fling to run out; the next line makes sure of it, because the pictures
    // are fetched at the stop.
    TouchDriver::wait(8);
    ASSERT_FALSE(table().isDecelerating());
    ASSERT_TRUE(until(visibleTilesLoaded));
    const auto stopped = picturesOfVisibleRows();
    // The server's hits add up over the whole test, so the pictures from the start count too.
    // Those already fetched are left out of the additions, and the final comparison uses sets,
    // where repeats don't matter.
    std::multiset<std::string> expected = first;
    for (const auto& p : stopped)
        if (!first.contains(p)) expected.insert(p);
    // Guards the test itself: had the table moved less than three rows, few rows would have passed
    // by and the comparison would prove little.
    EXPECT_GT(table().contentOffset().y, 3 * 159);
    const auto hits = pictureHits();
    EXPECT_EQ(std::set<std::string>(hits.begin(), hits.end()),
              std::set<std::string>(expected.begin(), expected.end()));
}

// ---- Taps and long presses

TEST_F(GridTest, TapsAndLongPressesReachTheHostWithTheTilesMV) {
    setListLength("mv_videos", 100);
    show(CategoryView::kTypeCategory);
    category();
    ASSERT_TRUE(waitForPage(1));
    auto tile = row(1)->tile(2);
    // Row 1, tile 2 is entry 1 * 4 + 2 = 6 of page 1.
    const auto item = grid().pageList(1)->at(6);
    const Point p = centerOf(*tile);
    touches.tap(p.x, p.y);
    ASSERT_EQ(host->played.size(), 1u);
    EXPECT_EQ(host->played[0], item);

    touches.down(p.x, p.y);
    TouchDriver::wait(0.35);
    ASSERT_EQ(host->began.size(), 1u);
    EXPECT_EQ(host->began[0], item);
    // The host receives the point in the table's coordinates, so the touch point is converted
    // before comparing.
    EXPECT_EQ(host->points[0], table().convertPointFrom(p, nullptr));
    touches.move(p.x + 20, p.y + 5);
    touches.up(p.x + 20, p.y + 5);
    ASSERT_EQ(host->ended.size(), 1u);
    EXPECT_EQ(host->ended[0], item);
    // The MV of the last long press stays available after the finger has lifted.
    EXPECT_EQ(grid().longPressVideo(), item);

    // A blank tile of a page on its way does nothing, tapped or pressed.
    server_->holdAnswers("get_mv_videos", 1);
    endDragAtBottom();
    table().scrollToRow({0, 6}, TableViewScrollPosition::Middle, false);
    auto blank = row(6)->tile(0);
    // Row 6 begins at MV 24, which is entry 4 of page 2. The held answer keeps that page empty, so
    // the tile has a place but no MV.
    ASSERT_EQ(blank->page(), 2);
    const Point b = centerOf(*blank);
    touches.tap(b.x, b.y);
    // Held for 0.5 seconds, longer than the 0.35 after which the press above had begun, so silence
    // here is due to the blank tile and not to a short press.
    touches.press(b.x, b.y, 0.5);
    EXPECT_EQ(host->played.size(), 1u);
    EXPECT_EQ(host->began.size(), 1u);
    EXPECT_EQ(host->ended.size(), 1u);
    // Pressing a blank tile also clears the MV left from the earlier press, so it can't be taken
    // for the one under the finger.
    EXPECT_EQ(grid().longPressVideo(), nullptr);

    // Reused rows keep one long press and one tap target per tile.
    server_->releaseAnswers();
    ASSERT_TRUE(waitForPage(2));
    // Jumping between both ends and reloading makes the table hand out its rows again and again.
    // If setting up a row added a recogniser or an action each time, the counts below would climb
    // above one and a single tap would be reported several times.
    for (int i = 0; i < 3; ++i) {
        table().setContentOffset({0, table().maximumContentOffset().y});
        table().setContentOffset({0, 0});
        table().reloadData();
    }
    for (int r : {0, 1})
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(row(r)->tile(i)->gestureRecognizers().size(), 1u);
            EXPECT_EQ(row(r)->tile(i)->button()->actionCount(kit::ui::ControlEventTouchUpInside), 1u);
        }
}

} // namespace
} // namespace grid_test
