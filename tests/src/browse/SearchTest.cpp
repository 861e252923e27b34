// The search toolbar over the root's pages and the search page it opens, over the devserver:
// suggestions while typing, the field's length rule, the ways a search starts, refresh and
// quick play, the results with their tip and paging, the no-result panel, playing and back.

#include "src/account/AccountLogicView.h"
#include "src/app/MVRootViewController.h"
#include "src/app/RootPages.h"
#include "src/browse/CategoryViewCell.h"
#include "src/browse/MVItemView.h"
#include "src/browse/NOSearchResultScrollView.h"
#include "src/browse/RecommendViewController.h"
#include "src/browse/RootScrollView.h"
#include "src/browse/SearchItemView.h"
#include "src/browse/SearchLogic.h"
#include "src/browse/SearchView.h"
#include "src/browse/SearchViewController.h"
#include "src/model/SongList.h"
#include "src/player/PlayListManager.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/protocol/StorageTools.h"
#include "src/songlists/SongListManager.h"
#include "src/widgets/MyAlertView.h"

#include "tests/src/browse/BrowseFixture.h"
#include "tests/support/GuidesSeen.h"

#include "devserver/ListingApi.h"

#include "kit/base/Json.h"
#include "kit/base/Strings.h"
#include "kit/services/Analytics.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace search_test {
namespace {

using namespace kit::ui;
using kit::Value;
using qelu::SearchLogic;
using qelu::SearchView;
using qelu::SearchViewController;
using qelu::StorageTools;

// Runs the whole root controller against the devserver and looks at three sides of it: what the
// views show, which requests the server has received and which analytics events were logged. Tests
// call start() first, then showToolbar() or searchFor(), because the field can be tapped only once
// the toolbar is down.
class SearchTest : public browse_test::BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        test_support::markGuidesSeen();
        StorageTools::saveValueWithKey("isfirstRec", Value("no"));
        popupWatch = std::make_shared<PopupWatch>();
        qelu::SongListManager::sharedInstance()->setDelegate(popupWatch);
        // Entering the player opens no screen here. The presenter counts the entry and keeps the
        // queue as it is at that instant, so a test can check what would have played.
        qelu::PlayerEntrySequence::setPresenter([this](const std::shared_ptr<ViewController>&) {
            ++presented;
            entered = queueNow();
        });
    }
    void TearDown() override {
        // The root is taken off the window and let go before the base fixture's own teardown runs.
        // The window is tested first because it can be null at this point.
        if (window) window->setRootViewController(nullptr);
        root.reset();
        BrowseTest::TearDown();
    }

    // The root with its four pages, the home page's first page in.
    void start() {
        root = std::make_shared<qelu::MVRootViewController>();
        window->setRootViewController(root);
        root->setViewControllers(qelu::makeRootPages());
        env_->settle();
        // A failed ASSERT leaves just this helper, not the test that called it, since GoogleTest
        // returns from the current function. The first page has to be in before the tests go on,
        // because they compare later requests and rows with it.
        ASSERT_TRUE(until([&] { return home().rootScrollView()->pageList(1) != nullptr; }));
        TouchDriver::wait(1.5);
    }
    // Usable after start(), which fills the controllers. Page 0 must be the recommendation page,
    // as the result of the cast is dereferenced.
    [[nodiscard]] qelu::RecommendViewController& home() const {
        return *std::dynamic_pointer_cast<qelu::RecommendViewController>(root->viewControllers()[0]);
    }
    // One shared toolbar serves both the home page and the search page and moves between their
    // views, so field() and the buttons are reached the same way on either.
    static std::shared_ptr<SearchView> toolbar() { return SearchView::sharedInstance(); }
    static TextField& field() { return *toolbar()->searchItemView()->textField(); }
    [[nodiscard]] SearchLogic& logic() const { return *root->searchLogic(); }

    // A pull of the home list brings the toolbar down.
    void showToolbar() {
        auto& list = *home().rootScrollView();
        // Setting an offset is not a drag, so the end of the drag is reported by hand, with false
        // for no deceleration. The offset comes first so that the list is already pulled past its
        // top when the handler runs.
        list.setContentOffset({0, -3});
        home().scrollViewDidEndDragging(list, false);
        TouchDriver::wait(1.5);
    }
    // The touch goes to the centre of the view on the screen, not to the view itself, so whatever
    // lies on top at that point receives it. The view therefore has to be visible and settled.
    void tap(const View& v) {
        const Point p = centerOf(v);
        touches.tap(p.x, p.y);
    }
    // Text from the keyboard into whatever is being edited, one change per call.
    static void typeText(const std::string& text) {
        auto input = std::dynamic_pointer_cast<TextField>(Responder::currentFirstResponder());
        // The text goes to the first responder, so the field must have been tapped before. Without
        // this check a lost focus would show up later as a puzzling wrong text.
        ASSERT_TRUE(input) << "nothing is being edited";
        input->insertText(text);
    }
    void pressSearch() { tap(*toolbar()->searchItemView()->searchButton()); }

    // Null both when nothing is presented and when the presented controller is of another kind, so
    // a test can use it as the check that a search page came up.
    [[nodiscard]] std::shared_ptr<SearchViewController> searchPage() const {
        return std::dynamic_pointer_cast<SearchViewController>(root->presentedViewController());
    }
    // The request of a search has ended on the page: results or the no-result panel show.
    bool waitForEnd(const std::shared_ptr<SearchViewController>& page) {
        // An answer with results shows the tip and hides the panel, an empty or failed one does
        // the reverse, so either sign marks the end. A panel still up from an earlier search would
        // satisfy this at once.
        return until([&] { return !page->tipLabel()->isHidden() || !page->noResutlView()->isHidden(); });
    }
    // From the home page: the keyword typed and searched, the page up with its first answer.
    std::shared_ptr<SearchViewController> searchFor(const std::string& keyword) {
        showToolbar();
        tap(field());
        typeText(keyword);
        pressSearch();
        // The presentation needs a moment before the page can be read from the root. Null is
        // returned both for no page and for no answer in time, so callers assert on the result.
        TouchDriver::wait(0.5);
        auto page = searchPage();
        if (!page || !waitForEnd(page)) return nullptr;
        return page;
    }

    // The suggestion rows shown under the field.
    [[nodiscard]] std::vector<std::string> suggestionRows() const {
        std::vector<std::string> out;
        auto& table = *logic().table();
        // A closed list is taken out of its parent while the table object lives on, so a table
        // without a parent counts as no rows, whatever it still holds.
        if (!table.superview()) return out;
        for (int r = 0; r < table.numberOfRows(0); ++r)
            out.push_back(table.cellForRow({0, r})->textLabel()->text());
        return out;
    }
    // Gives one entry per request in the server's order. A request without parameters or without
    // the key yields "?", so the size still equals the number of requests.
    [[nodiscard]] std::vector<std::string> sent(const char* type, const char* key = "keyword") const {
        std::vector<std::string> out;
        for (const auto& r : server_->requestsOfType(type))
            out.push_back(r.params ? kit::stringAt(*r.params, key).value_or("?") : "?");
        return out;
    }
    static std::vector<std::string> labels(const char* event) {
        std::vector<std::string> out;
        // An event without a label becomes an empty string, so the size of the result can also be
        // used to count the events.
        for (const auto& r : kit::Analytics::shared().events(event))
            out.push_back(r.label.value_or(""));
        return out;
    }
    void setSearchLength(int n) {
        // Sets the total that the devserver reports for a search: with 57 the tip says 57. It has
        // to be set before the search is sent.
        server_->withCatalogue([&](devserver::Catalogue& c) { c.extras["search"] = kit::Dictionary{{"num", Value(n)}}; });
    }
    // A whole reply body for a request name.
    void answerWith(const char* type, const kit::Value& body) {
        // The reply takes the place of the server's own but with status 200, so the app handles it
        // as a normal answer. It is not limited to one request and holds for later ones of that
        // type too, until the faults are cleared.
        server_->setFaultForType(type, devserver::Fault::httpStatus(200, kit::json::write(body)));
    }
    template <class Box>
    [[nodiscard]] static std::shared_ptr<Box> frontmost(const View& in) {
        // Later subviews lie in front of earlier ones, so the last match wins. Direct children
        // alone are looked at, and null means there is none.
        std::shared_ptr<Box> found;
        for (auto& v : in.subviews())
            if (auto b = std::dynamic_pointer_cast<Box>(v)) found = b;
        return found;
    }
    [[nodiscard]] std::vector<std::string> windowToasts() const { return toastsOn(*window); }

    std::shared_ptr<qelu::MVRootViewController> root;
    QueueAtEntry entered;
    // Hears the song-list store's popup close.
    struct PopupWatch : qelu::SongListManagerDelegate {
        // Tests compare this with a value taken just before the step, because earlier steps may
        // already have closed the popup.
        int dismissals = 0;
        void songlistViewDismissed() override { ++dismissals; }
    };
    std::shared_ptr<PopupWatch> popupWatch;
    int presented = 0;
};

// ---- Suggestions

TEST_F(SearchTest, SuggestionsFollowTheTextTypedLastInAtMostFiveRows) {
    start();
    showToolbar();
    tap(field());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_TRUE(logic().isMaskShown());
    // The answer for the first character is slow; the second character's comes first.
    server_->setFaultForType("get_keywords", devserver::Fault::delay(5).once());
    typeText("夏");
    // The second character has to wait until the first request has reached the server. Otherwise
    // the one-time delay might fall on the newer request and the order under test would not arise.
    ASSERT_TRUE(until([&] { return sent("get_keywords").size() == 1; }));
    typeText("日");
    ASSERT_TRUE(until([&] { return !suggestionRows().empty(); }));
    auto asked = sent("get_keywords");
    // Sorting takes the order of arrival out of the comparison; what counts is that each change of
    // the text sent its own request with the full text so far.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"夏", "夏日"}));
    auto expected = devserver::keywordSuggestions(server_->catalogue(), "夏日");
    // There must be more than five matches in the catalogue, or the cut to five rows would go
    // untested.
    ASSERT_GT(expected.size(), 5u);
    expected.resize(5);
    EXPECT_EQ(suggestionRows(), expected);
    EXPECT_EQ(logic().table()->superview(), root->view());
    EXPECT_EQ(logic().table()->frame(), SearchLogic::kTableFrame);
    // The older request went nowhere: nothing later replaces the list.
    settlePictures();
    EXPECT_EQ(suggestionRows(), expected);

    // A tap on the mask ends the edit and takes the list away.
    const int dismissals = popupWatch->dismissals;
    touches.tap(200, 600);
    EXPECT_FALSE(field().isEditing());
    EXPECT_EQ(logic().table()->superview(), nullptr);
    EXPECT_EQ(logic().maskView()->superview(), nullptr);
    EXPECT_EQ(popupWatch->dismissals, dismissals + 1) << "and closes the song-list popup";
}

TEST_F(SearchTest, AChosenSuggestionSearchesTheWholeKeywordAndOnlyTextEntriesMakeRows) {
    start();
    // 17 characters, an emoji across units 17 and 18, two more: 20 characters, 21 units.
    const std::string longKeyword = "夏日的约定夏日的约定夏日的约定夏日\xF0\x9F\x98\x80" "定定";
    // Of the four entries two cannot make a row: the bare string and the keyword that is a number.
    // They are skipped without upsetting the others, so the rows are the long keyword and the
    // short one, in their order.
    answerWith("get_keywords",
               Value(kit::Dictionary{{"num", Value(4)},
                                     {"data", Value(kit::Array{Value(kit::Dictionary{{"keyword", Value(longKeyword)}}),
                                                               Value("junk"),
                                                               Value(kit::Dictionary{{"keyword", Value(5)}}),
                                                               Value(kit::Dictionary{{"keyword", Value("夏日")}})})}}));
    showToolbar();
    tap(field());
    typeText("夏");
    ASSERT_TRUE(until([&] { return !suggestionRows().empty(); }));
    EXPECT_EQ(suggestionRows(), (std::vector<std::string>{longKeyword, "夏日"}));
    server_->clearFaults();

    // The chosen row starts the search by itself, with no press of the search button.
    tap(*logic().table()->cellForRow({0, 0}));
    TouchDriver::wait(0.5);
    auto page = searchPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitForEnd(page));
    // Shown cut on a character boundary, searched whole.
    EXPECT_EQ(field().text(), "夏日的约定夏日的约定夏日的约定夏日..");
    EXPECT_EQ(toolbar()->keyword(), longKeyword);
    EXPECT_EQ(sent("get_search_videos"), std::vector<std::string>{longKeyword});
    EXPECT_EQ(page->searchScrollView()->keyWord(), longKeyword);
}

// ---- The field's length rule

TEST_F(SearchTest, FieldLengthRule) {
    start();
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    struct Case {
        const char* name;
        std::vector<std::string> changes; // each one change: a key or a paste
        std::string text;                 // while editing
        std::string shown;                // once editing has ended
    };
    const std::string a20(20, 'a');
    // Without an emoji a change that would pass 20 is refused as a whole: 15 + 6 = 21 leaves the
    // 15 untouched, 15 + 5 = 20 goes in. With an emoji in the field the change is taken, and just
    // the shown text is cut afterwards: an emoji and 30 letters make 32 units, of which 18 stay,
    // the emoji's 2 and 16 letters, before the two dots.
    const std::vector<Case> cases = {
        {"the 21st character is refused", std::vector<std::string>(21, "a"), a20, a20},
        {"a paste past 20 is refused whole", {std::string(15, 'b'), "cccccc"}, std::string(15, 'b'),
         std::string(15, 'b')},
        {"a paste up to 20 goes in", {std::string(15, 'b'), "ccccc"}, std::string(15, 'b') + "ccccc",
         std::string(15, 'b') + "ccccc"},
        {"after an emoji anything goes in, shown cut", {emoji, std::string(30, 'd')}, emoji + std::string(30, 'd'),
         emoji + std::string(16, 'd') + ".."},
        {"the cut never splits a character", {std::string(17, 'e'), emoji, "fff"},
         std::string(17, 'e') + emoji + "fff", std::string(17, 'e') + ".."},
    };
    showToolbar();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The toolbar is the same in each round, so the text of the case before has to go or it
        // would count towards the limit.
        toolbar()->clearText();
        tap(field());
        for (const auto& change : c.changes)
            typeText(change);
        EXPECT_EQ(field().text(), c.text);
        // The shortening happens when editing ends, so the field is read on both sides of this
        // call. The keyword keeps the full text, which is what a search would send.
        field().resignFirstResponder();
        EXPECT_EQ(field().text(), c.shown);
        EXPECT_EQ(toolbar()->keyword(), c.text);
    }
}

// ---- How a search starts

TEST_F(SearchTest, SearchTriggersFromTheBrowsingPages) {
    start();
    showToolbar();
    // An empty field: the keyboard opens, nothing is sent.
    pressSearch();
    EXPECT_TRUE(field().isEditing());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(kit::Analytics::shared().events("search").empty());

    // Without a network: the toast and no page.
    typeText("夏");
    // Reachability 0 means no network and 2 means there is one. The typed text stays in the field,
    // so the later Return searches for the same word.
    setReachability(0);
    pressSearch();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(windowToasts(), std::vector<std::string>{kit::localizedString("nonetwork")});
    EXPECT_TRUE(server_->requestsOfType("get_search_videos").empty());

    // Return searches too.
    setReachability(2);
    tap(field());
    EXPECT_TRUE(field().pressReturn());
    TouchDriver::wait(0.5);
    ASSERT_TRUE(searchPage());
    // The press without a network is already logged as "button" although no page opened, and
    // Return adds "keyboard". The press on the empty field logged nothing.
    EXPECT_EQ(labels("search"), (std::vector<std::string>{"button", "keyboard"}));
    EXPECT_EQ(toolbar()->superview(), searchPage()->view());
}

TEST_F(SearchTest, ANewSearchOnTheOpenPageReplacesResultsAndTip) {
    start();
    auto page = searchFor("夏");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->tipLabel()->text(), SearchViewController::tipText("夏", 18));
    // The page's own layout: back button and title, the box moved right.
    auto& item = *toolbar()->searchItemView();
    EXPECT_FALSE(item.backButton()->isHidden());
    EXPECT_TRUE(item.playButton()->isHidden());
    EXPECT_EQ(item.textField()->frame().x(), 678);

    // A slow search, then another: only the newer one fills the page.
    server_->setFaultForType("get_search_videos", devserver::Fault::delay(5).once());
    tap(field());
    // Opening the field again keeps the old keyword, and typing would add to it, so it is cleared
    // first.
    toolbar()->clearText();
    typeText("Paper");
    pressSearch();
    // Starting a search hides the old tip at once, before any answer. That is also what lets
    // waitForEnd() be used again on the same page.
    EXPECT_TRUE(page->tipLabel()->isHidden());
    // The request for "Paper" has to be at the server before the next search starts, so that it is
    // the one that gets the delay.
    ASSERT_TRUE(until([&] { return sent("get_search_videos").size() == 2; }));
    tap(field());
    toolbar()->clearText();
    typeText("星空");
    EXPECT_TRUE(field().pressReturn());
    ASSERT_TRUE(waitForEnd(page));
    settlePictures();
    // The page is reused: the new searches neither replace it nor present a second one on top of
    // it.
    EXPECT_EQ(root->presentedViewController(), page);
    EXPECT_FALSE(page->presentedViewController());
    const auto total = int(devserver::searchListing(server_->catalogue(), "星空").size());
    EXPECT_EQ(page->tipLabel()->text(), SearchViewController::tipText("星空", total));
    EXPECT_EQ(page->searchScrollView()->totalCount(), total);
    // The overtaken search was really sent, so the tip and total above show that its late answer
    // was ignored, not that it was never asked for.
    EXPECT_EQ(sent("get_search_videos"), (std::vector<std::string>{"夏", "Paper", "星空"}));
}

// ---- Refresh and quick play

TEST_F(SearchTest, RefreshHoldsTheToolbarUntilThePageRequestEnds) {
    start();
    showToolbar();
    auto& item = *toolbar()->searchItemView();
    const auto homeRequests = server_->requestsOfType("get_recommend_videos").size();
    // The reload's answer stays away while the refresh state is looked at.
    server_->setFaultForType("get_recommend_videos", devserver::Fault::delay(5).once());
    tap(*item.freshButton());
    EXPECT_TRUE(toolbar()->isRefreshing());
    EXPECT_FALSE(item.indicatorView()->isHidden());
    EXPECT_TRUE(item.indicatorView()->isAnimating());
    EXPECT_FALSE(item.freshLabel()->isHidden());
    EXPECT_TRUE(item.freshButton()->isHidden());
    EXPECT_FALSE(item.textField()->isEnabled());
    EXPECT_EQ(kit::Analytics::shared().events("toolbarRefreshAction").size(), 1u);
    // Meanwhile search and quick play do nothing.
    toolbar()->setKeyword("夏");
    pressSearch();
    tap(*item.playButton());
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(kit::Analytics::shared().events("search").empty());
    EXPECT_TRUE(kit::Analytics::shared().events("toolbarQuickPlay").empty());

    // The home page reloads on the notification; its answer ends the refresh.
    ASSERT_TRUE(until([&] { return !toolbar()->isRefreshing(); }));
    EXPECT_GT(server_->requestsOfType("get_recommend_videos").size(), homeRequests);
    EXPECT_TRUE(item.indicatorView()->isHidden());
    EXPECT_TRUE(item.freshLabel()->isHidden());
    EXPECT_FALSE(item.freshButton()->isHidden());
    EXPECT_TRUE(item.textField()->isEnabled());

    // A refresh whose page request never ends is undone when the pages come into view again.
    server_->setFaultForType("get_recommend_videos", devserver::Fault::delay(30));
    // The delay of 30 seconds is far longer than the steps below take, so the reset can come only
    // from the two appearance calls and not from an answer.
    tap(*item.freshButton());
    ASSERT_TRUE(toolbar()->isRefreshing());
    root->viewWillDisappear(false);
    root->viewWillAppear(false);
    EXPECT_FALSE(toolbar()->isRefreshing());
    EXPECT_TRUE(item.textField()->isEnabled());
}

TEST_F(SearchTest, QuickPlayNeedsANetworkAndAUser) {
    start();
    showToolbar();
    auto& item = *toolbar()->searchItemView();
    auto store = qelu::SongListManager::sharedInstance();

    setReachability(0);
    tap(*item.playButton());
    EXPECT_EQ(windowToasts(), std::vector<std::string>{kit::localizedString("nonetwork")});
    setReachability(2);

    // Logged out: the prompt; cancel does nothing, the other button opens the login sheet.
    tap(*item.playButton());
    auto prompt = frontmost<qelu::MyAlertView>(*root->view());
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->tagAlert(), SearchLogic::kLoginPromptTag);
    EXPECT_EQ(prompt->msgL()->text(), kit::localizedString("play_login_tip"));
    // The login sheet is a shared instance that exists before it is shown, so its parent, not a
    // null pointer, tells whether it is up.
    auto sheet = qelu::AccountLogicView::sharedInstance();
    tap(*prompt->cancelBtn());
    EXPECT_EQ(sheet->superview(), nullptr);
    tap(*item.playButton());
    prompt = frontmost<qelu::MyAlertView>(*root->view());
    ASSERT_TRUE(prompt);
    tap(*prompt->otherBtn());
    EXPECT_EQ(sheet->superview(), root->view());
    // The sheet has to go before the next part, as it would lie over the toolbar that is tapped
    // there.
    sheet->dismiss();
    EXPECT_FALSE(store->isSongListViewShown());
    EXPECT_EQ(store->task(), qelu::SongListManager::TaskNone);

    // Logged in with several lists: the store offers them over the root, the mask guarding
    // its popup; a second press while the popup is up closes it.
    const auto& user = server_->catalogue().users.at(0);
    // Storing the id and hex of a catalogue user is what logs in here. The lists are then loaded
    // by hand, since the popup is offered only when there are several to choose from.
    StorageTools::saveValueWithKey("userid", Value(user.userid));
    StorageTools::saveValueWithKey("user_hex", Value(user.userHex));
    store->doGetAllSongList();
    ASSERT_TRUE(until([&] { return store->songlists().size() > 1; }));
    tap(*item.playButton());
    EXPECT_TRUE(store->isSongListViewShown());
    EXPECT_EQ(store->contentView()->superview(), root->view());
    EXPECT_EQ(store->mode(), qelu::SongListManager::kModePlay);
    EXPECT_EQ(store->maskView(), logic().maskView());
    EXPECT_TRUE(logic().isMaskShown());
    const int dismissals = popupWatch->dismissals;
    tap(*item.playButton());
    EXPECT_EQ(presented, 0);
    EXPECT_EQ(popupWatch->dismissals, dismissals + 1);
    // The popup is still on its way out at this moment, while the mask is already gone.
    EXPECT_TRUE(store->isDismissing());
    EXPECT_FALSE(logic().isMaskShown());
    // All five presses are logged, whatever came of them: one offline, two logged out and two
    // logged in.
    EXPECT_EQ(labels("toolbarQuickPlay").size(), 5u);
}

// ---- The results page

TEST_F(SearchTest, ResultsShowTheTipPageOnAndATapPlaysTheMVAlone) {
    setSearchLength(57);
    start();
    auto page = searchFor("夏");
    ASSERT_TRUE(page);
    auto& grid = *page->searchScrollView();
    auto& table = *grid.tableView();
    EXPECT_EQ(page->tipLabel()->text(), "与“夏”相关的共57首");
    EXPECT_EQ(page->type(), SearchViewController::kTypeResults);
    EXPECT_TRUE(page->noResutlView()->isHidden());
    // A page holds 20 MVs in rows of four, which gives 5 rows. The 57 results come as 20, 20 and
    // 17, so after page 3 the last row is partly filled and there are 15.
    EXPECT_EQ(table.numberOfRows(0), 5);
    for (int p = 2; p <= 3; ++p) {
        table.setContentOffset(table.maximumContentOffset());
        page->scrollViewDidEndDragging(table, false);
        // The page must be stored and no longer in flight before the next round, because the end
        // of the table moves down with the rows it adds.
        ASSERT_TRUE(until([&] { return grid.pageList(p) && !grid.pagesInFlight().contains(p); }));
    }
    EXPECT_EQ(table.numberOfRows(0), 15);

    // Row 0 has to be back on the screen, or the touches below would not land on its tiles.
    table.setContentOffset({0, 0});
    env_->settle();
    auto cell = std::dynamic_pointer_cast<qelu::CategoryViewCell>(table.cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    // A long press does nothing on this page.
    const Point second = centerOf(*cell->tile(1)->button());
    touches.press(second.x, second.y, 1.0);
    EXPECT_FALSE(qelu::SongListManager::sharedInstance()->isSongListViewShown());

    tap(*cell->tile(1)->button());
    // Exactly one entry also shows that the long press before did not play anything.
    ASSERT_EQ(presented, 1);
    EXPECT_EQ(entered.source, 0);
    EXPECT_EQ(entered.totalcount, 150);
    // Pages are numbered from 1 and the MVs in them from 0, so the second tile of the first row is
    // at(1) of page 1. The queue holds that MV alone, hence index 0.
    EXPECT_EQ(entered.list, std::vector<qelu::VideoPtr>{grid.pageList(1)->at(1)});
    EXPECT_EQ(entered.index, 0);
    EXPECT_TRUE(page->isPlay());

    // Back: the played flag goes with the event, the page goes.
    tap(*toolbar()->searchItemView()->backButton());
    TouchDriver::wait(1.5);
    EXPECT_EQ(labels("searchVideoIsPlayed"), std::vector<std::string>{"yes"});
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(toolbar()->superview(), home().view());
    EXPECT_FALSE(toolbar()->searchItemView()->playButton()->isHidden());
}

TEST_F(SearchTest, PagesCancelledWhileAScreenCoversTheResultsAreAskedAgainOnReturn) {
    setSearchLength(57);
    start();
    // The player stands in as a plain screen over the page, so the page leaves and returns.
    std::shared_ptr<ViewController> cover;
    // This takes the place of the fixture's presenter, so presented and entered stay untouched in
    // this test.
    qelu::PlayerEntrySequence::setPresenter([&](const std::shared_ptr<ViewController>& from) {
        cover = std::make_shared<ViewController>();
        from->presentViewController(cover, false);
    });
    auto uncover = [&] {
        ASSERT_TRUE(cover);
        cover->dismissViewController(false);
        // The pointer is cleared so that the next check of cover can succeed only through a new
        // presentation.
        cover.reset();
        env_->settle();
    };
    auto page = searchFor("夏");
    ASSERT_TRUE(page);
    auto& grid = *page->searchScrollView();
    auto& table = *grid.tableView();

    // A later page: dragged to the end, a result tapped before page 2 is in.
    server_->holdAnswers("get_search_videos", 1);
    table.setContentOffset(table.maximumContentOffset());
    page->scrollViewDidEndDragging(table, false);
    ASSERT_TRUE(until([&] { return sent("get_search_videos").size() == 2; }));
    table.setContentOffset({0, 0});
    env_->settle();
    auto cell = std::dynamic_pointer_cast<qelu::CategoryViewCell>(table.cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    tap(*cell->tile(0)->button());
    ASSERT_TRUE(cover);
    server_->releaseAnswers();
    ASSERT_TRUE(env_->drainNetwork());
    // The answer has been released and the network is drained, yet page 2 is missing: leaving the
    // screen cancelled the request.
    EXPECT_EQ(grid.pageList(2), nullptr);
    uncover();
    ASSERT_TRUE(until([&] { return grid.pageList(2) && !grid.pagesInFlight().contains(2); }));
    // Start 20 appears twice, once for the cancelled request and once for the repeat after the
    // return. The first page is not asked for again.
    EXPECT_EQ(sent("get_search_videos", "start"), (std::vector<std::string>{"0", "20", "20"}));
    // Paging goes on from there.
    table.setContentOffset(table.maximumContentOffset());
    page->scrollViewDidEndDragging(table, false);
    ASSERT_TRUE(until([&] { return grid.pageList(3) && !grid.pagesInFlight().contains(3); }));
    EXPECT_EQ(table.numberOfRows(0), 15);

    // A first page: the no-result panel up for one keyword, a recommendation tapped before
    // the next keyword's answer.
    toolbar()->setKeyword("zzzz");
    page->freshData();
    ASSERT_TRUE(waitForEnd(page));
    ASSERT_EQ(page->type(), SearchViewController::kTypeNoResult);
    auto& panel = *page->noResultscrollView();
    ASSERT_TRUE(until([&] { return !panel.dataList().empty(); }));
    std::shared_ptr<qelu::MVItemView> recommended;
    for (auto& v : panel.subviews())
        if (auto t = std::dynamic_pointer_cast<qelu::MVItemView>(v); t && !recommended) recommended = t;
    ASSERT_TRUE(recommended);
    server_->holdAnswers("get_search_videos", 1);
    toolbar()->setKeyword("星空");
    page->freshData();
    // The sixth request is the one to wait for: four for "夏" (page 1, page 2 twice, page 3), one
    // for "zzzz" and now "星空". After the return the repeat makes seven.
    ASSERT_TRUE(until([&] { return sent("get_search_videos").size() == 6; }));
    tap(*recommended->button());
    ASSERT_TRUE(cover);
    server_->releaseAnswers();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(page->type(), SearchViewController::kTypeNoResult);
    uncover();
    // The type is watched instead of using waitForEnd(), because the panel from "zzzz" is still up
    // and would end that wait at once.
    ASSERT_TRUE(until([&] { return page->type() == SearchViewController::kTypeResults; }));
    const auto total = int(devserver::searchListing(server_->catalogue(), "星空").size());
    EXPECT_EQ(page->tipLabel()->text(), SearchViewController::tipText("星空", total));
    EXPECT_TRUE(page->noResutlView()->isHidden());
    EXPECT_EQ(sent("get_search_videos"),
              (std::vector<std::string>{"夏", "夏", "夏", "夏", "zzzz", "星空", "星空"}));
}

TEST_F(SearchTest, AnEmptyResultShowsUpToEightRecommendationsInTwoRows) {
    start();
    auto page = searchFor("zzzz");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->type(), SearchViewController::kTypeNoResult);
    EXPECT_TRUE(page->tipLabel()->isHidden());
    EXPECT_TRUE(page->searchScrollView()->tableView()->isHidden());
    EXPECT_EQ(labels("searchNoResult"), std::vector<std::string>{"zzzz"});
    auto& panel = *page->noResultscrollView();
    ASSERT_TRUE(until([&] { return panel.dataList().size() == 8; }));
    EXPECT_EQ(sent("get_commend", "num"), std::vector<std::string>{"8"});
    std::vector<std::shared_ptr<qelu::MVItemView>> tiles;
    for (auto& v : panel.subviews())
        if (auto t = std::dynamic_pointer_cast<qelu::MVItemView>(v)) tiles.push_back(t);
    ASSERT_EQ(tiles.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(tiles[std::size_t(i)]->frame(), qelu::NOSearchResultScrollView::tileFrame(i));
    // Four tiles fill a row, so tile 4 opens the second one, back at the left edge.
    EXPECT_EQ(tiles[4]->frame(), Rect(4, 171, 244, 151));
    EXPECT_EQ(panel.contentSize(), Size(1006, 335));

    tap(*tiles[5]->button());
    ASSERT_EQ(presented, 1);
    EXPECT_EQ(entered.list, std::vector<qelu::VideoPtr>{panel.dataList()[5]});
    EXPECT_EQ(entered.source, 0);
    EXPECT_TRUE(page->noResultPlay());
    tap(*toolbar()->searchItemView()->backButton());
    // A play from the panel is reported under an event of its own, apart from the one for plays
    // from the results.
    EXPECT_EQ(labels("recommendVideoIsPlayedWhenNoSearchResult"), std::vector<std::string>{"yes"});
}

TEST_F(SearchTest, RecommendationsSkipEntriesThatAreNoMVs) {
    start();
    const auto& c = server_->catalogue();
    // The string and the number are skipped, which leaves two of four entries. The stated num of 3
    // fits neither count, so the list follows the entries themselves.
    answerWith("get_commend",
               Value(kit::Dictionary{{"num", Value(3)},
                                     {"data", Value(kit::Array{c.videoJson(c.mvs[0], server_->baseUrl()), Value("x"),
                                                               Value(7), c.videoJson(c.mvs[1], server_->baseUrl())})}}));
    auto page = searchFor("zzzz");
    ASSERT_TRUE(page);
    auto& panel = *page->noResultscrollView();
    ASSERT_TRUE(until([&] { return !panel.dataList().empty(); }));
    ASSERT_EQ(panel.dataList().size(), 2u);
    // The second MV moves up to index 1: skipped entries leave no gap.
    EXPECT_EQ(panel.dataList()[1]->flvid, c.mvs[1].flvid);
}

TEST_F(SearchTest, AFailedSearchShowsThePanelButIsNoEmptySearch) {
    start();
    // A server error: the panel, no toast, not counted as an empty search.
    server_->setFaultForType("get_search_videos", devserver::Fault::htmlPage());
    // A failed search also ends with the panel showing, so searchFor() returns the page as it does
    // after a good one.
    auto page = searchFor("夏");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->type(), SearchViewController::kTypeNoResult);
    EXPECT_FALSE(page->noResutlView()->isHidden());
    EXPECT_TRUE(kit::Analytics::shared().events("searchNoResult").empty());
    EXPECT_TRUE(windowToasts().empty());
    server_->clearFaults();

    // No network on the open page: the panel and the toast.
    setReachability(0);
    page->freshData();
    // This is checked right after the call with no waiting, as a missing network is noticed at
    // once, without a request.
    EXPECT_EQ(page->type(), SearchViewController::kTypeNoResult);
    EXPECT_EQ(windowToasts(), std::vector<std::string>{kit::localizedString("nonetwork")});
    EXPECT_TRUE(kit::Analytics::shared().events("searchNoResult").empty());
    // Nothing played from the panel: back says so.
    tap(*toolbar()->searchItemView()->backButton());
    EXPECT_EQ(labels("recommendVideoIsPlayedWhenNoSearchResult"), std::vector<std::string>{"no"});
}

TEST_F(SearchTest, OfflineOnlyADownloadedResultPlays) {
    start();
    auto page = searchFor("夏");
    ASSERT_TRUE(page);
    auto& grid = *page->searchScrollView();
    // The third MV is marked while its neighbour at index 1 is not, so the two taps below differ
    // in nothing but the download.
    const auto video = grid.pageList(1)->at(2);
    markDownloaded(*video);

    setReachability(0);
    auto cell = std::dynamic_pointer_cast<qelu::CategoryViewCell>(grid.tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    tap(*cell->tile(1)->button());
    EXPECT_EQ(presented, 0);
    EXPECT_EQ(windowToasts(), std::vector<std::string>{kit::localizedString("nonetwork")});
    // A refused tap must not count as played, since leaving the page reports this flag.
    EXPECT_FALSE(page->isPlay());
    tap(*cell->tile(2)->button());
    ASSERT_EQ(presented, 1);
    EXPECT_EQ(entered.source, 0);
    EXPECT_EQ(entered.list, std::vector<qelu::VideoPtr>{video});
}

} // namespace
} // namespace search_test
