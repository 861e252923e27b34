/*
 * Runs the category page between the filter bar, the grid of MVs and the server's category tree. A
 * tap on a filter button fills a chooser from the stored tree; the choice sets one id on the grid
 * and starts it over at page 1. The grid reports back through its delegate: request ends, a failed
 * first page, long presses and taps, which become the no-network view, a thumbnail drag or the
 * player. Delegates and observers are set as the page appears and taken away as it disappears, so
 * the order inside those two methods matters.
 */
#include "src/browse/CategoryViewController.h"

#include "src/account/AccountLogicView.h"
#include "src/browse/PageNotifications.h"
#include "src/browse/RootNavView.h"
#include "src/browse/SearchView.h"
#include "src/browse/SongListDrag.h"
#include "src/browse/ViewGesture.h"
#include "src/offline/OfflineViewController.h"
#include "src/player/PlayListManager.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/player/VideoSource.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/songlists/SongListManager.h"

#include "kit/base/Strings.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"

namespace qelu {

using namespace kit::ui;
using kit::Dictionary;
using kit::Value;

namespace {

// The interface "CategoryViewController": the page (lifted by the root under the status bar),
// the filter bar with the page's title and the four buttons, and the drag thumbnail; the grid's
// table comes in under the bar.
const Rect kPageFrame{0, 0, 1024, 788};
// The bar's height of 145 is also tableY in kToolbarHidden, and 87 + 145 gives tableY 232 in
// kToolbarShown. Change one and the others must follow, or the table overlaps the bar or leaves a
// gap.
const Rect kBarFrame{0, CategoryViewController::kToolbarHidden.barY, 1024, 145};
const Rect kTitlePictureFrame{36, 55, 267, 55};
// The buttons stand 150 + 15 = 165 apart: x is 330, 495, 660 and 825, and the last ends at 975,
// inside the page's 1024.
constexpr double kButtonX = 330, kButtonY = 60, kButtonGap = 15;
const Size kButtonSize{150, 44};
const Color kPageColor = Color::rgb255(28, 29, 33);
const Color kBarColor = Color::rgb255(34, 36, 41);
const Color kButtonTitleColor = Color::rgb255(243, 223, 204);
constexpr const char* kTitlePicture = "text_title_category";
constexpr const char* kThumbPlaceholder = "sort_pic";
constexpr double kThumbHalf = 40;
// The thumbnail stands this far below the finger's point, less the table's scroll.
constexpr double kThumbDrop = 80;
// The placeholder covers the page; its title where the bar's stands.
const Rect kNoNetFrame{0, 0, 1024, 788};
const Rect kNoNetTitleFrame{36, 35, 267, 55};

} // namespace

// Builds the view tree in code and, as a friend of the page, fills its private outlets. The button
// order here fixes which outlet gets which place; it must match the tags in kFilters and the
// switch in filterButton.
struct CategoryViewControllerOutlets {
    static InterfaceObjects build(const std::shared_ptr<CategoryViewController>& owner) {
        auto view = std::make_shared<View>(kPageFrame);
        view->setBackgroundColor(kPageColor);
        auto bar = std::make_shared<View>(kBarFrame);
        bar->setBackgroundColor(kBarColor);
        auto title = std::make_shared<ImageView>(kTitlePictureFrame);
        title->setImage(Image::named(kTitlePicture));
        title->setUserInteractionEnabled(false);
        bar->addSubview(title);
        std::shared_ptr<Button> buttons[4];
        for (int i = 0; i < 4; ++i) {
            buttons[i] = Button::buttonWithType(ButtonType::Custom);
            buttons[i]->setFrame({kButtonX + i * (kButtonSize.width + kButtonGap), kButtonY,
                                  kButtonSize.width, kButtonSize.height});
            buttons[i]->setTitleFont(Tools::fontWithHeitiMediumSize(17));
            // The title keeps clear of the picture's arrow.
            buttons[i]->setTitleEdgeInsets({0, 0, 0, 24});
            bar->addSubview(buttons[i]);
        }
        auto thumb = SongListDrag::makeThumb();
        view->addSubview(bar);
        view->addSubview(thumb);
        // The owner is null when the registration's cast finds another class; the views are then
        // built with no outlets set.
        if (owner) {
            owner->operateView_ = bar;
            owner->titleIV_ = title;
            owner->zoneBtn_ = buttons[0];
            owner->styleBtn_ = buttons[1];
            owner->singerBtn_ = buttons[2];
            owner->languageBtn_ = buttons[3];
            owner->longTouchIV_ = thumb;
        }
        return {{view}};
    }
};

namespace {
// The name here must equal the one the constructor hands to ViewController.
const InterfaceRegistration kPage("CategoryViewController", [](const std::shared_ptr<Responder>& owner) {
    return CategoryViewControllerOutlets::build(std::dynamic_pointer_cast<CategoryViewController>(owner));
});

// Gives nullptr for a tag outside the table, which clickChooseBtn checks before it goes on.
const CategoryViewController::Filter* filterOf(int tag) {
    for (const auto& f : CategoryViewController::kFilters)
        if (f.tag == tag) return &f;
    return nullptr;
}
} // namespace

// The toolbar works on the page through two callbacks: one moves the views to a layout, the other
// tells whether the no-network view is up. Both capture a bare this, which holds because
// searchToolbar_ is a member and goes with the page.
CategoryViewController::CategoryViewController()
    : ViewController("CategoryViewController"),
      searchToolbar_(
          "category", [this](bool shown) { placeViews(shown ? kToolbarShown : kToolbarHidden); },
          [this] { return isShowNoNet_; }) {}

// The client and the grid may be null here, before viewDidLoad has run or after viewDidUnload,
// hence the checks. The observer is removed by the bare pointer, as self() can't make a shared
// pointer during destruction.
CategoryViewController::~CategoryViewController() {
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    if (protocolTools_) protocolTools_->setDelegate({});
    if (categorySV_) categorySV_->cancleRequest();
}

std::shared_ptr<CategoryViewController> CategoryViewController::self() {
    return std::static_pointer_cast<CategoryViewController>(sharedFromThis());
}

std::shared_ptr<Button> CategoryViewController::filterButton(int tag) const {
    switch (tag) {
    case 1:
        return zoneBtn_;
    case 2:
        return styleBtn_;
    case 3:
        return singerBtn_;
    case 4:
        return languageBtn_;
    default:
        return nullptr;
    }
}

// ---- Life cycle

void CategoryViewController::viewDidLoad() {
    if (!operateView_) {
        // A view set from outside: the page's own parts still go into it.
        auto parts = CategoryViewControllerOutlets::build(self()).first();
        // The loop walks its own copy of the list, since moving a view into the page may change
        // the one held by parts.
        for (auto subviews = parts->subviews(); auto& v : subviews)
            view()->addSubview(v);
    }
    drag_ = std::make_unique<SongListDrag>(longTouchIV_, kThumbPlaceholder);
    addGestureFormSelf(*operateView_);

    // initData makes the table, so it comes before tableView() is asked for.
    categorySV_ = CategoryView::create();
    categorySV_->initData(CategoryView::kTypeCategory);
    auto table = categorySV_->tableView();
    addGestureFormSelf(*table);
    table->setTableDelegate(self());
    view()->addSubview(table);
    // The table was added last and would cover the drag thumbnail.
    view()->bringSubviewToFront(longTouchIV_.get());
    categorySV_->setIsFirstShow(true);
    categorySV_->freshData();
    // The first load runs while the grid has no delegate yet: its failure shows the cached
    // first page, never the no-network view.
    categorySV_->addMVItemViewWithPage(1);

    initUI();
    initData();
}

// Gives each button its tag, by which clickChooseBtn and chooseWithID later tell the filters
// apart. The handler holds the page weakly: the page owns the buttons, and a strong capture would
// keep both alive for good.
void CategoryViewController::initUI() {
    std::weak_ptr<CategoryViewController> weak = self();
    for (const auto& f : kFilters) {
        auto button = filterButton(f.tag);
        button->setTag(f.tag);
        button->setTitle(f.title);
        button->setExclusiveTouch(true);
        button->addTarget(
            weak, "clickChooseBtn",
            [weak](Control& sender, const Touch*) {
                if (auto page = weak.lock()) page->clickChooseBtn(static_cast<Button&>(sender));
            },
            ControlEventTouchUpInside);
        button->setTitleColor(kButtonTitleColor);
        button->setBackgroundImage(Image::named(f.normal));
        button->setBackgroundImage(Image::named(f.pressed), ControlStateHighlighted);
    }
}

// Keeps an existing client but clears the page's state: no chosen button, the toolbar's state
// forgotten, no no-network view.
void CategoryViewController::initData() {
    if (!protocolTools_) {
        protocolTools_ = std::make_shared<ProtocolTools>();
        protocolTools_->setDelegate(self());
    }
    isShowChooser_ = false;
    clickType_.reset();
    searchToolbar_.forget();
    isShowNoNet_ = false;
}

// The delegates come back first, because viewWillDisappear took them away and both loadData and
// askAgainOnReturn start requests whose answers must reach the page.
void CategoryViewController::viewWillAppear(bool) {
    kit::Analytics::shared().beginLogPageView(kPageName);
    protocolTools_->setDelegate(self());
    categorySV_->setCategoryDelegate(self());
    loadData();
    addNotification();
    view()->addSubview(SearchView::sharedInstance());
    hideSearchView();
    SongListManager::sharedInstance()->getSongListsIfMissing();
    // Pages cancelled as the page went away give no answer ever: ask again.
    categorySV_->askAgainOnReturn();
}

// The delegates go before the requests are cancelled, so nothing the cancelling sets off reaches a
// page that is leaving. The loading overlay sits in the key window, not in this page's view, and
// so has to be hidden by hand.
void CategoryViewController::viewWillDisappear(bool) {
    kit::Analytics::shared().endLogPageView(kPageName);
    protocolTools_->setDelegate({});
    categorySV_->setCategoryDelegate({});
    categorySV_->cancleRequest();
    categorySV_->hideToast();
    drag_->reset();
    removeNotication();
}

// Lets go of the grid, the client and the outlets. An empty operateView_ is what makes viewDidLoad
// build the parts again.
void CategoryViewController::viewDidUnload() {
    if (protocolTools_) protocolTools_->setDelegate({});
    protocolTools_.reset();
    categorySV_.reset();
    noNetView_.reset();
    zoneBtn_.reset();
    styleBtn_.reset();
    singerBtn_.reset();
    languageBtn_.reset();
    operateView_.reset();
    longTouchIV_.reset();
    titleIV_.reset();
}

// ---- The category tree

void CategoryViewController::loadData() {
    // Without a network the stored tree is left as it is, and the choosers go on using it.
    if (!Tools::isNetworkAvailable()) {
        Tools::showToast(kit::localizedString("nonetwork"), view());
        return;
    }
    // The protocol name sent along is the one protocolFinish compares with the answer's.
    protocolTools_->requestProtocolSignWithParams(
        kit::Params{{"type", Value("get_mv_category")}, {"app_type", Value("ipad")}}.dictionary(),
        kit::Params{{"protocol", Value(kProtocol)}}.dictionary());
}

// The search view is reset for whatever answer comes, even one dropped below. Each lookup gives
// null when the shape is wrong, so a malformed answer leaves the earlier tree in the store.
void CategoryViewController::protocolFinish(const Dictionary& answer) {
    SearchView::sharedInstance()->freshUI(SearchView::kResetOnly);
    if (kit::stringAt(answer, "protocol") != kProtocol) return;
    const Value* result = kit::find(answer, "result");
    const Dictionary* r = result ? result->dictionary() : nullptr;
    const Value* data = r ? kit::find(*r, "data") : nullptr;
    // The settings store drops the null markers inside the tree as it saves it.
    if (data && data->isDictionary()) StorageTools::cacheValueWithKey(kTreeKey, *data);
}

void CategoryViewController::protocolError(const Dictionary&) {
    // The stored tree stays in use.
    SearchView::sharedInstance()->freshUI(SearchView::kResetOnly);
}

// ---- Filters

void CategoryViewController::clickChooseBtn(Button& button) {
    // Puts the bar back to y 0 before the chooser is placed by the button's frame.
    hideSearchView();
    if (!Tools::isNetworkAvailable()) {
        initNoNetView();
        Tools::showToast(kit::localizedString("nonetwork"), view());
        return;
    }
    // The tree is read once, here. If it is missing or an empty string, a request goes out, but
    // this chooser still opens with the value read before, that is with the "all" row alone; a
    // later tap finds the new tree.
    const auto stored = StorageTools::valueForKey(kTreeKey);
    if (!stored || (stored->isString() && stored->string()->empty())) loadData();
    const Filter* filter = filterOf(button.tag());
    if (!filter) return;
    // Remembered so that chooseWithID knows which button, and so which filter, the answer is for.
    clickType_ = std::static_pointer_cast<Button>(button.sharedFromThis());

    chooser_ = CategoryChooserView::fromInterface(self());
    chooser_->initSelfUI(button.tag());
    chooser_->initUI();
    auto& rows = chooser_->dataArray();
    rows.clear();
    // The first row carries an empty id, which as a choice clears the filter, and the button's
    // initial title.
    rows.push_back(Value(Dictionary{{"id", Value("")}, {"content", Value(filter->title)}}));
    // A tree of another shape, or a filter that is not a list, offers no more than "all".
    const Dictionary* tree = stored ? stored->dictionary() : nullptr;
    const Value* list = tree ? kit::find(*tree, filter->key) : nullptr;
    if (const kit::Array* entries = list ? list->array() : nullptr)
        for (const auto& entry : *entries)
            rows.push_back(entry);

    // The pressed picture is set for the normal state too, so the button looks held down while the
    // chooser is open; dismissChooser puts the normal one back.
    button.setBackgroundImage(Image::named(filter->pressed));
    chooser_->setCategoryChooserDelegate(self());
    const Rect f = button.frame();
    // Anchors the chooser at the button's lower left corner. The style button, at x 495 and y 60
    // with height 44, gives (495, 104). The frame is in the bar's coordinates, which equal the
    // page's while the bar stands at 0, 0.
    chooser_->showInCenter({f.x(), f.y() + f.height()}, self());
}

// Does nothing if the button has gone or no filter was tapped since initData.
void CategoryViewController::chooseWithID(const std::string& id, const std::string& title) {
    auto button = clickType_.lock();
    if (!button) return;
    button->setTitle(title);
    // An id that begins with "全部" stands for no filter: "全部地区" becomes "", while "12" stays "12".
    const std::string value = id.rfind("全部", 0) == 0 ? std::string() : id;
    switch (button->tag()) {
    case 1:
        categorySV_->setArea_id(value);
        break;
    case 2:
        categorySV_->setStyle_id(value);
        break;
    case 3:
        categorySV_->setSinger_id(value);
        break;
    case 4:
        categorySV_->setLanguage_id(value);
        break;
    default:
        break;
    }
    // Comes after the id is set, as the request for page 1 is made with the ids the grid holds at
    // that moment.
    reFreshData();
    // The event reads the titles off the buttons, so the new title has to be set by now.
    kit::Analytics::shared().event(
        "categorySelect", Dictionary{{"area", Value(zoneBtn_->titleForState(ControlStateNormal))},
                                     {"style", Value(styleBtn_->titleForState(ControlStateNormal))},
                                     {"singer", Value(singerBtn_->titleForState(ControlStateNormal))},
                                     {"language", Value(languageBtn_->titleForState(ControlStateNormal))}});
}

// Restores all four buttons, which saves knowing whose chooser was open, then drops the chooser.
void CategoryViewController::dismissChooser() {
    for (const auto& f : kFilters) {
        auto button = filterButton(f.tag);
        button->setBackgroundImage(Image::named(f.normal));
        button->setBackgroundImage(Image::named(f.pressed), ControlStateHighlighted);
    }
    chooser_.reset();
}

// Clearing the first-show flag marks this as a later load: if page 1 now fails, the grid may call
// protocolError() and the no-network view comes up.
void CategoryViewController::reFreshData() {
    categorySV_->setIsFirstShow(false);
    categorySV_->addMVItemViewWithPage(1);
}

// ---- Notifications

void CategoryViewController::addNotification() {
    // Runs at each appearance and is undone by removeNotication at each disappearance; keep the
    // two paired, or a hidden page would go on reacting.
    observeWhileShown(
        self(), {{SearchView::kRefreshNotification, &CategoryViewController::reFreshData},
                 {"navexpand", &CategoryViewController::navexpand},
                 {kit::ApplicationDidEnterBackgroundNotification, &CategoryViewController::enterBackground},
                 {kit::ApplicationDidBecomeActiveNotification, &CategoryViewController::becomeActive}});
}

void CategoryViewController::removeNotication() {
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

void CategoryViewController::enterBackground() {
    drag_->giveUp();
}

void CategoryViewController::becomeActive() {
    // Besides the visible pictures, this asks for the failed pages again.
    categorySV_->downloadImage(*categorySV_->tableView());
}

// ---- The search toolbar

void CategoryViewController::placeViews(const Layout& layout) {
    // The table and the bar both move by 87 between the layouts, so they stay joined; their x is
    // kept and just y changes.
    auto table = categorySV_->tableView();
    Tools::animationWith(SearchView::sharedInstance(), {0, layout.toolbarY});
    Tools::animationWith(table, {table->frame().x(), layout.tableY});
    Tools::animationWith(operateView_, {operateView_->frame().x(), layout.barY});
}

// ---- The no-network view

void CategoryViewController::initNoNetView() {
    if (!noNetView_) {
        noNetView_ = NoNetView::fromInterface(self());
        // Once: the view is shown again and again.
        addGestureFormSelf(*noNetView_);
    }
    noNetView_->setNoNetViewDelegate(self());
    noNetView_->initUI();
    noNetView_->setFrame(kNoNetFrame);
    // The table is hidden as well as covered; clickRefresh has to show it again.
    categorySV_->tableView()->setHidden(true);
    view()->addSubview(noNetView_);
    auto title = noNetView_->titleIV();
    title->setImage(Image::named(kTitlePicture));
    title->setFrame(kNoNetTitleFrame);
    title->setHidden(false);
    // The toolbar reads this flag through the callback given in the constructor.
    isShowNoNet_ = true;
}

void CategoryViewController::clickRefresh() {
    if (!Tools::isNetworkAvailable()) {
        Tools::showToast(kit::localizedString("nonetwork"), view());
        return;
    }
    reFreshData();
    // The network is asked a second time after the request has started, so a connection lost in
    // between leaves the no-network view up.
    if (noNetView_ && Tools::isNetworkAvailable()) {
        categorySV_->tableView()->setHidden(false);
        noNetView_->removeFromSuperview();
        isShowNoNet_ = false;
    }
}

void CategoryViewController::clickDownload() {
    presentViewController(std::make_shared<OfflineViewController>(), true);
}

// ---- The grid

void CategoryViewController::protocolEnd(std::optional<NetworkResultType>) {
    // The reason for a failure is ignored: success or not, the search view is reset and the
    // toolbar goes away.
    SearchView::sharedInstance()->freshUI(SearchView::kResetOnly);
    hideSearchView();
}

// The grid's report that page 1 failed. The overload with a dictionary belongs to the category
// tree's client and shows no such view.
void CategoryViewController::protocolError() {
    initNoNetView();
}

// drag_ is null until viewDidLoad.
bool CategoryViewController::isDragAccepted() const {
    return drag_ && drag_->isAccepted();
}

// An earlier drag is cleared even when the press hit a tile without a video.
void CategoryViewController::gestureRecognizerStateBegan(const VideoPtr& video, Point point) {
    drag_->reset();
    if (!video) return;
    // With the toolbar shown the table stands 87 lower (232 instead of 145), and the thumbnail
    // must follow.
    const double lift = searchToolbar_.isShown() ? kToolbarShown.barY : 0;
    // The point is in the table's content coordinates, so the scroll is taken off. A press at
    // (500, 900) with the table scrolled by 700 gives (460, 900 + 80 - 700 = 280), or y 367 with
    // the toolbar shown.
    const Point topLeft{point.x - kThumbHalf,
                        point.y + kThumbDrop - categorySV_->tableView()->contentOffset().y + lift};
    std::weak_ptr<CategoryViewController> weak = self();
    // The callback holds the page weakly because the page owns the drag that receives it.
    drag_->begin(
        *video, topLeft, view(),
        [weak] {
            if (auto page = weak.lock())
                page->showAlert(kit::localizedString("add_login_tip"), kLoginPromptTag);
        },
        video->mpic);
}

void CategoryViewController::gestureRecognizerStateChanged(Point point) {
    // The same sum as at the start of the drag, with the offset and the toolbar's state read anew;
    // keep both in step, or the thumbnail jumps at the first move.
    const double lift = searchToolbar_.isShown() ? kToolbarShown.barY : 0;
    drag_->move(
        {point.x - kThumbHalf, point.y + kThumbDrop - categorySV_->tableView()->contentOffset().y + lift});
}

void CategoryViewController::gestureRecognizerStateEnded(const VideoPtr& video) {
    drag_->end(video);
}

void CategoryViewController::gestureRecognizerStateCancelled() {
    // A drag that was not accepted has nothing to give up.
    if (drag_->isAccepted()) drag_->giveUp();
}

void CategoryViewController::showAlert(const std::string& text, int tag) {
    MyAlertView::fromInterface()->initUIWithMsg(text, self(), tag, MyAlertTypeConfirm);
}

void CategoryViewController::clickAlert(MyAlertView& alertView, int type) {
    // Alerts with another tag and the cancel button end here; any other click on the login prompt
    // opens the login view.
    if (alertView.tagAlert() != kLoginPromptTag || type == MyAlertClickCancel) return;
    AccountLogicView::sharedInstance()->initAccountLogicViewWithController(self(), 0);
}

void CategoryViewController::gotoPlayer(const VideoPtr& video) {
    // Each check comes before the first lasting change: with no video, or a page that can't enter
    // the player, the queue stays untouched.
    if (!video || !PlayerEntrySequence::canEnterFrom(self())) return;
    if (!PlayerEntrySequence::fillQueueWithOne(video, VideoSourceRecommend, kEntryTotalCount)) return;
    // The queue must hold the video before the play list is updated and the player presented.
    PlayListManager::sharedInstance()->updatePlayList();
    SongListManager::sharedInstance()->dismissSongListView();
    PlayerEntrySequence::presentPlayer(self());
}

// ---- Touches and scrolling

void CategoryViewController::touchesBegan(const Touch& touch) {
    // Both touch methods give y in the page's view, so the toolbar can compare where the finger
    // went down with where it came up.
    searchToolbar_.touchBegan(touch.locationInView(view().get()).y);
}

void CategoryViewController::touchesEnded(const Touch& touch) {
    searchToolbar_.touchEnded(touch.locationInView(view().get()).y);
}

// The root's navigation view is added on scrolling; the two methods below take it away when the
// table comes to rest.
void CategoryViewController::scrollViewDidScroll(ScrollView& scrollView) {
    categorySV_->vScrollViewDidScroll(scrollView);
    rootAddNavView();
}

void CategoryViewController::scrollViewDidEndDragging(ScrollView& scrollView, bool decelerate) {
    if (!scrollView.isDecelerating()) rootRemoveNavView();
    searchToolbar_.pullEnded(scrollView.contentOffset().y);
    categorySV_->vScrollViewDidEndDragging(scrollView, decelerate);
    // Without deceleration no scrollViewDidEndDecelerating follows, so the pictures are loaded
    // here; otherwise they wait until the table stops.
    if (!decelerate) categorySV_->downloadImage(scrollView);
}

void CategoryViewController::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    rootRemoveNavView();
    categorySV_->downloadImage(scrollView);
}

} // namespace qelu
