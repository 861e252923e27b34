/*
 * Turns the toolbar's keyword into a paged grid of results and lets the grid's total decide what
 * is visible: the tip and the tiles, or the no-result panel. viewDidLoad builds the grid, gives it
 * the keyword and asks for page 1; the answer comes back through protocolEnd, and freshData takes
 * the same path for a new keyword. The toolbar is shared with the other pages, so it is slid in
 * and wired on appearance and released on disappearance. The page is the table's delegate and
 * passes scrolling on to the grid.
 */
#include "src/browse/SearchViewController.h"

#include "src/account/AccountLogicView.h"
#include "src/browse/NOSearchResultScrollView.h"
#include "src/browse/PageNotifications.h"
#include "src/browse/SearchLogic.h"
#include "src/browse/SearchView.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/player/VideoSource.h"
#include "src/protocol/Tools.h"

#include "kit/base/Strings.h"
#include "kit/base/Text.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"

namespace qelu {

using namespace kit::ui;

namespace {

// The page under the toolbar (0, 20): the tip between the toolbar and the results, whose grid
// starts at y 125; the no-result panel takes the grid's place, its picture over the tiles.
const Rect kPageFrame{0, 0, 1024, 768};
// The shown toolbar ends at 20 + 67 = 87; the tip runs from 92 to 120 and leaves 5 points above
// the grid.
const Rect kTipFrame{20, 92, 700, 28};
const Rect kNoResultFrame{0, 125, 1024, 643};
const Rect kNoResultPictureFrame{262, 8, 500, 56};
const Rect kNoResultScrollFrame{9, 76, 1006, 335};
const Color kPageColor = Color::rgb255(28, 29, 33);
const Color kTipColor = Color::rgb255(232, 227, 211);

} // namespace

// A friend of the page, so that it can fill the private view pointers. With a null owner the same
// tree is built and nothing is wired.
struct SearchViewControllerOutlets {
    static InterfaceObjects build(const std::shared_ptr<SearchViewController>& owner) {
        auto view = std::make_shared<View>(kPageFrame);
        view->setBackgroundColor(kPageColor);
        auto tip = std::make_shared<Label>(kTipFrame);
        tip->setFont(Font::systemFont(16));
        tip->setTextColor(kTipColor);
        tip->setBackgroundColor(Color::clear());
        // Tip and panel both start hidden, because neither has anything true to say before
        // protocolEnd has seen a total.
        tip->setHidden(true);
        auto panel = std::make_shared<View>(kNoResultFrame);
        panel->setBackgroundColor(Color::clear());
        panel->setHidden(true);
        auto picture = std::make_shared<ImageView>(kNoResultPictureFrame);
        picture->setImage(Image::named("search_no_result"));
        auto recommendations = std::make_shared<NOSearchResultScrollView>(kNoResultScrollFrame);
        panel->addSubview(picture);
        panel->addSubview(recommendations);
        view->addSubview(tip);
        view->addSubview(panel);
        if (owner) {
            owner->tipLabel_ = tip;
            owner->noResutlView_ = panel;
            owner->noResultscrollView_ = recommendations;
        }
        return {{view}};
    }
};

namespace {
const InterfaceRegistration
    kRegistration("SearchViewController", [](const std::shared_ptr<Responder>& owner) {
        return SearchViewControllerOutlets::build(std::dynamic_pointer_cast<SearchViewController>(owner));
    });
} // namespace

SearchViewController::SearchViewController() : ViewController("SearchViewController") {}

SearchViewController::~SearchViewController() {
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    if (searchScrollView_) searchScrollView_->cancleRequest();
}

// Needs a page already owned by a shared_ptr, so it cannot be used from the constructor or the
// destructor.
std::shared_ptr<SearchViewController> SearchViewController::self() {
    return std::static_pointer_cast<SearchViewController>(sharedFromThis());
}

// The keyword fills %s and the total %d: "abc" with 12 gives 与“abc”相关的共12首.
std::string SearchViewController::tipText(const std::string& keyword, int total) {
    return kit::text::format(kTipFormat, keyword.c_str(), total);
}

// ---- Life cycle

void SearchViewController::viewDidLoad() {
    if (!tipLabel_) {
        // A view set from outside: the page's own parts still go into it.
        auto parts = SearchViewControllerOutlets::build(self()).first();
        // The list is copied before the loop, so handing its views to another parent cannot
        // disturb the iteration.
        for (auto subviews = parts->subviews(); auto& v : subviews)
            view()->addSubview(v);
    }
    auto toolbar = SearchView::sharedInstance();
    view()->addSubview(toolbar);
    toolbar->freshUI(SearchView::kLayoutSearchPage);
    searchLogic_ = SearchLogic::create(self());

    searchScrollView_ = CategoryView::create();
    searchScrollView_->initData(CategoryView::kTypeSearch);
    searchScrollView_->setCategoryDelegate(self());
    // The page takes the scroll events itself; the handlers at the end of the class must pass them
    // on, or the grid would not hear of them.
    searchScrollView_->tableView()->setTableDelegate(self());
    view()->addSubview(searchScrollView_->tableView());
    // The whole keyword, also when the field shows it cut.
    searchScrollView_->setKeyWord(toolbar->keyword());
    // The request names just a page number, so the keyword has to be in the grid before this call.
    searchScrollView_->addMVItemViewWithPage(1);
    noResultscrollView_->setCategoryDelegate(self());
    isPlay_ = false;
    noResultPlay_ = false;
}

void SearchViewController::viewWillAppear(bool) {
    kit::Analytics::shared().beginLogPageView(kPageName);
    Tools::animationWith(SearchView::sharedInstance(), {0, SearchView::kShownY});
    searchLogic_->setSearchViewDelegate();
    addNotification();
    // Pages cancelled as a screen covered this one give no answer ever: ask again.
    searchScrollView_->askAgainOnReturn();
}

// Undoes viewWillAppear, as the next page uses the same toolbar. Both the grid's and the panel's
// requests are cancelled.
void SearchViewController::viewWillDisappear(bool) {
    Tools::animationWith(SearchView::sharedInstance(), {0, SearchView::kHiddenY});
    searchLogic_->removeSearchViewDelegate();
    searchScrollView_->hideToast();
    searchScrollView_->cancleRequest();
    noResultscrollView_->cancelRequest();
    kit::Analytics::shared().endLogPageView(kPageName);
    removeNotification();
}

void SearchViewController::viewDidUnload() {
    searchLogic_.reset();
    searchScrollView_.reset();
    // A null tipLabel_ is also what tells viewDidLoad that the page's parts still have to be
    // built.
    tipLabel_.reset();
    noResultscrollView_.reset();
}

void SearchViewController::addNotification() {
    observeWhileShown(self(),
                      {{kit::ApplicationDidBecomeActiveNotification, &SearchViewController::becomeActive}});
}

void SearchViewController::removeNotification() {
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

void SearchViewController::becomeActive() {
    searchScrollView_->downloadImage(*searchScrollView_->tableView());
}

// ---- Searching

void SearchViewController::freshData() {
    // The old tip stays hidden until protocolEnd writes a new one, so the previous count is not
    // shown during the new search.
    tipLabel_->setHidden(true);
    searchScrollView_->setKeyWord(SearchView::sharedInstance()->keyword());
    searchScrollView_->addMVItemViewWithPage(1);
}

// The total alone picks the view: a failure with a total above 0 still shows the results. With a
// total of 0, no failure counts as an empty search, a missing network gives the toast, and other
// failures just show the panel.
void SearchViewController::protocolEnd(std::optional<NetworkResultType> firstPageFailure) {
    auto& grid = *searchScrollView_;
    if (grid.totalCount() == 0) {
        type_ = kTypeNoResult;
        // A failed search is no empty search: it is not counted as one, and the user is told
        // when the network was missing.
        if (!firstPageFailure)
            kit::Analytics::shared().event("searchNoResult", grid.keyWord());
        else if (*firstPageFailure == NetworkResultNoNetwork)
            Tools::showToastInWindow(kit::localizedString("nonetwork"));
        tipLabel_->setHidden(true);
        grid.tableView()->setHidden(true);
        noResutlView_->setHidden(false);
        noResultscrollView_->getData();
        return;
    }
    type_ = kTypeResults;
    // The keyword comes from the grid, not the toolbar, where the user may have typed something
    // else since the search was sent.
    tipLabel_->setText(tipText(grid.keyWord(), grid.totalCount()));
    tipLabel_->setHidden(false);
    grid.tableView()->setHidden(false);
    noResutlView_->setHidden(true);
}

// ---- Playing

void SearchViewController::gotoPlayer(const VideoPtr& video) {
    if (!video || !PlayerEntrySequence::canEnterFrom(self())) return;
    // The queue must be filled before the player is presented; if that fails, no player opens and
    // neither flag is set. A flag once set stays until the next viewDidLoad.
    if (!PlayerEntrySequence::fillQueueWithOne(video, VideoSourceRecommend, kEntryTotalCount)) return;
    PlayerEntrySequence::presentPlayer(self());
    if (type_ == kTypeNoResult)
        noResultPlay_ = true;
    else
        isPlay_ = true;
}

void SearchViewController::clickAlert(MyAlertView& alertView, int type) {
    if (alertView.tagAlert() != kLoginPromptTag || type == MyAlertClickCancel) return;
    AccountLogicView::sharedInstance()->initAccountLogicViewWithController(self(), 0);
}

// ---- The grid's table

void SearchViewController::scrollViewDidScroll(ScrollView& scrollView) {
    searchScrollView_->vScrollViewDidScroll(scrollView);
}

void SearchViewController::scrollViewDidEndDragging(ScrollView& scrollView, bool decelerate) {
    searchScrollView_->vScrollViewDidEndDragging(scrollView, decelerate);
    // Without deceleration no later end event follows, so the pictures are loaded here; otherwise
    // scrollViewDidEndDecelerating does it once the grid rests.
    if (!decelerate) searchScrollView_->downloadImage(scrollView);
}

void SearchViewController::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    searchScrollView_->downloadImage(scrollView);
}

} // namespace qelu
