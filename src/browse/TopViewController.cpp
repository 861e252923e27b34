/*
 * Shows the chart from the stored answer first, then from a fresh one, with a placeholder when
 * there are no stored rows to fall back on. loadData sends the request; protocolFinish stores and
 * shows a usable answer, and protocolError chooses the placeholder. The page is the request's
 * delegate only while it is on screen, and two flags carry an unfinished request across an
 * absence. Each row's buttons are tagged with its index, which taps and long presses turn back
 * into an MV through itemAt. viewDidLoad has to run before the rest, since it makes the drag and
 * the request object.
 */
#include "src/browse/TopViewController.h"

#include "src/account/AccountLogicView.h"
#include "src/browse/PageNotifications.h"
#include "src/browse/RootNavView.h"
#include "src/browse/SearchView.h"
#include "src/browse/SongListDrag.h"
#include "src/browse/TopCell.h"
#include "src/browse/ViewGesture.h"
#include "src/offline/OfflineViewController.h"
#include "src/player/PlayListManager.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/player/VideoSource.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/TextHUD.h"
#include "src/protocol/Tools.h"
#include "src/songlists/SongListManager.h"

#include "kit/base/Json.h"
#include "kit/base/Strings.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/ProgressHUD.h"

namespace qelu {

using namespace kit::ui;
using kit::Dictionary;
using kit::Value;

namespace {

// The interface "TopViewController": the page (lifted by the root under the status bar), its
// title bar with the title picture beside it, the chart table below and the drag thumbnail.
const Rect kPageFrame{0, 0, 1024, 788};
// The frames start from the hidden-toolbar layout, so the page first appears just as placeViews
// would leave it with the toolbar away.
const Rect kTitleBarFrame{0, TopViewController::kToolbarHidden.titleY, 1024, 129};
const Rect kTitlePictureFrame{36, TopViewController::kToolbarHidden.titleImageY, 267, 55};
const Rect kTableFrame{0, TopViewController::kToolbarHidden.tableY, 1024, 659};
const Color kPageColor = Color::rgb255(28, 29, 33);
const Color kTitleBarColor = Color::rgb255(34, 36, 41);
constexpr const char* kTitlePicture = "text_title_pop";
constexpr const char* kThumbPlaceholder = "list_pic";
// Half of the 80 x 80 thumbnail, taken off the finger's position to centre the picture under it.
constexpr double kThumbHalf = 40;
constexpr double kLogoWidth = 162, kLogoHeight = 39, kLogoY = -50;

// The placeholder: its page title, and the no-content picture 40 points above the middle.
const Rect kNoNetFrame{0, 0, 1024, 788};
const Rect kNoNetTitleFrame{36, 35, 267, 55};
constexpr const char* kNoContentPicture = "no-content.png";
constexpr double kNoContentLift = 40;

// Indexed by the row, counted from 0, so the first row gets "one".
constexpr const char* kRankPictures[] = {"one", "two",   "three", "four", "five",
                                         "six", "seven", "eight", "nine", "ten"};

} // namespace

struct TopViewControllerOutlets {
    static InterfaceObjects build(const std::shared_ptr<TopViewController>& owner) {
        auto view = std::make_shared<View>(kPageFrame);
        view->setBackgroundColor(kPageColor);
        auto title = std::make_shared<View>(kTitleBarFrame);
        title->setBackgroundColor(kTitleBarColor);
        auto titlePicture = std::make_shared<ImageView>(kTitlePictureFrame);
        titlePicture->setImage(Image::named(kTitlePicture));
        titlePicture->setUserInteractionEnabled(false);
        auto table = std::make_shared<TableView>(kTableFrame);
        table->setBackgroundColor(kPageColor);
        table->rowHeight = TopViewController::kRowHeight;
        auto thumb = SongListDrag::makeThumb();
        // The title picture is a sibling of the bar, not its child, so placeViews has to move
        // both. The thumbnail is added last, to lie over the table.
        view->addSubview(title);
        view->addSubview(titlePicture);
        view->addSubview(table);
        view->addSubview(thumb);
        if (owner) {
            owner->titleV_ = title;
            owner->titleIV_ = titlePicture;
            owner->tableV_ = table;
            owner->longTouchIV_ = thumb;
        }
        return {{view}};
    }
};

namespace {
const InterfaceRegistration kPage("TopViewController", [](const std::shared_ptr<Responder>& owner) {
    return TopViewControllerOutlets::build(std::dynamic_pointer_cast<TopViewController>(owner));
});
} // namespace

// The callbacks hold a plain `this`, which works because searchToolbar_ is a member and goes with
// the page. The second one reads isShowNoNet_ at the moment it is asked.
TopViewController::TopViewController()
    : ViewController("TopViewController"),
      searchToolbar_(
          "top", [this](bool shown) { placeViews(shown ? kToolbarShown : kToolbarHidden); },
          [this] { return isShowNoNet_; }) {}

TopViewController::~TopViewController() {
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    if (protocolTools_) protocolTools_->setDelegate({});
}

// Needs a page already owned by a shared_ptr, so the constructor and the destructor work with
// `this` instead.
std::shared_ptr<TopViewController> TopViewController::self() {
    return std::static_pointer_cast<TopViewController>(sharedFromThis());
}

// ---- Life cycle

void TopViewController::viewDidLoad() {
    if (!tableV_) {
        // A view set from outside: the page's own parts still go into it.
        auto parts = TopViewControllerOutlets::build(self()).first();
        for (auto subviews = parts->subviews(); auto& v : subviews)
            view()->addSubview(v);
    }
    // The drag takes longTouchIV_, so it can be made only after the views are in place.
    drag_ = std::make_unique<SongListDrag>(longTouchIV_, kThumbPlaceholder);
    addGestureFormSelf(*titleV_);
    addGestureFormSelf(*tableV_);
    // The order counts: initData empties the rows and sets the data source, the stored rows then
    // fill the table, and the request goes out last, so the user has something to look at
    // meanwhile.
    initData();
    loadHistoryData();
    loadData();
}

void TopViewController::initData() {
    // viewDidUnload drops this object, so a page that loads its view again needs a new one.
    if (!protocolTools_) {
        protocolTools_ = std::make_shared<ProtocolTools>();
        protocolTools_->setDelegate(self());
    }
    tableV_->setDataSource(self());
    tableV_->setTableDelegate(self());
    if (!logoImageView_) {
        // Centred over the table: (1024 - 162) * 0.5 = 431. It spans y -50 to -11, above the first
        // row, so it comes into sight only when the list is pulled down.
        logoImageView_ = std::make_shared<ImageView>(
            Rect((tableV_->bounds().width() - kLogoWidth) * 0.5, kLogoY, kLogoWidth, kLogoHeight));
        logoImageView_->setImage(Image::named("down_logo"));
        tableV_->addSubview(logoImageView_);
    }
    dataArray_.clear();
    tableV_->separatorStyle = TableViewSeparatorStyle::None;
    searchToolbar_.forget();
    isShowNoNet_ = false;
}

void TopViewController::viewWillAppear(bool) {
    kit::Analytics::shared().beginLogPageView(kPageName);
    // viewWillDisappear took the delegate away. It is put back before the check below, so that a
    // request still pending can report to the page.
    protocolTools_->setDelegate(self());
    addNotification();
    view()->addSubview(SearchView::sharedInstance());
    hideSearchView();
    SongListManager::sharedInstance()->getSongListsIfMissing();
    // An answer dropped while the page was away would leave an empty chart with nothing to
    // ask again: ask again now. One still on its way reaches the page by itself.
    const bool lost =
        outstandingAtDetach_ && requestOutstanding_ && protocolTools_->pendingRequestCount() == 0;
    outstandingAtDetach_ = false;
    // Example: a request is sent, the page leaves, and the answer comes while there is no
    // delegate. On return nothing is pending but requestOutstanding_ is still true, so the answer
    // counts as lost.
    if (lost) {
        requestOutstanding_ = false;
        // Rows already on the page, from the store or an earlier answer, are kept without asking
        // again.
        if (dataArray_.empty()) loadData();
    }
}

void TopViewController::viewWillDisappear(bool) {
    kit::Analytics::shared().endLogPageView(kPageName);
    protocolTools_->setDelegate({});
    // Remembers whether an answer was still due when the page stopped listening; viewWillAppear
    // uses it once and clears it.
    outstandingAtDetach_ = requestOutstanding_;
    drag_->reset();
    removeNotication();
    hideToast();
}

void TopViewController::viewDidUnload() {
    if (protocolTools_) protocolTools_->setDelegate({});
    protocolTools_.reset();
    // A null tableV_ is what tells viewDidLoad to build the page's parts again.
    tableV_.reset();
    titleV_.reset();
    titleIV_.reset();
    longTouchIV_.reset();
    logoImageView_.reset();
    noNetView_.reset();
    dataArray_.clear();
}

// ---- Data and the cache

std::optional<std::vector<VideoPtr>> TopViewController::rowsOf(const Dictionary& answer) {
    // Walks result, then data, and gives nullopt as soon as a level is missing or has another
    // type. An answer like {"result": {"data": [...]}} passes.
    const Value* result = kit::find(answer, "result");
    const Dictionary* r = result ? result->dictionary() : nullptr;
    const Value* data = r ? kit::find(*r, "data") : nullptr;
    if (!data || !data->isArray()) return std::nullopt;
    return Video::videosWithDictionary(data);
}

// Reads the stored JSON text and sends it through the same rowsOf as a live answer. Nothing
// stored, text that does not parse and a wrong shape all give nullopt, so callers also use it to
// ask whether there is anything to fall back on.
std::optional<std::vector<VideoPtr>> TopViewController::cachedRows() {
    auto stored = StorageTools::valueForKey(kCacheKey);
    const std::string* text = stored ? stored->string() : nullptr;
    if (!text) return std::nullopt;
    auto parsed = kit::json::parse(*text);
    const Dictionary* answer = parsed ? parsed->dictionary() : nullptr;
    return answer ? rowsOf(*answer) : std::nullopt;
}

void TopViewController::showRows(std::vector<VideoPtr> rows) {
    // The rows must be in place before the reload, because the table's callbacks read dataArray_.
    dataArray_ = std::move(rows);
    tableV_->reloadData();
}

void TopViewController::loadHistoryData() {
    if (auto rows = cachedRows()) showRows(std::move(*rows));
}

void TopViewController::loadData() {
    if (Tools::isNetworkAvailable()) {
        showToast(kLoadingText);
        // initNoNetView may have hidden the table during an earlier failure.
        tableV_->setHidden(false);
        // Asks for ten entries from the start, as many as there are rank pictures.
        const Dictionary params = kit::Params{
            {"type", Value(kProtocol)},
            {"app_type", Value("ipad")},
            {"start", Value(0)},
            {"num", Value(10)}}.dictionary();
        const Dictionary info = kit::Params{{"protocol", Value(kProtocol)}}.dictionary();
        // Set before the call: an error reported from within it would clear the flag, and setting
        // it afterwards would leave it wrongly true.
        requestOutstanding_ = true;
        protocolTools_->requestProtocolSignWithParams(params, info);
        return;
    }
    // Without a network no request goes out and no answer will end the toolbar's refresh state, so
    // it is ended here.
    SearchView::sharedInstance()->freshUI(SearchView::kResetOnly);
    hideSearchView();
    // With stored rows the chart stays and the toast is enough; the placeholder is for a page that
    // has nothing to show.
    if (!cachedRows()) initNoNetView();
    Tools::showToast(kit::localizedString("nonetwork"), view());
}

void TopViewController::protocolFinish(const Dictionary& answer) {
    // The toast and the toolbar are put back before the protocol is checked, so an answer that is
    // then ignored does this too.
    hideToast();
    SearchView::sharedInstance()->freshUI(SearchView::kResetOnly);
    hideSearchView();
    if (kit::stringAt(answer, "protocol") != kProtocol) return;
    requestOutstanding_ = false;
    // Only an answer with rows replaces the cache: a useless one would leave an offline start
    // with nothing to show.
    auto rows = rowsOf(answer);
    if (!rows) return;
    // The whole answer is stored, not just its rows, because cachedRows looks for the same result
    // and data levels.
    StorageTools::cacheValueWithKey(kCacheKey, Value(kit::json::write(Value(answer))));
    showRows(std::move(*rows));
}

void TopViewController::protocolError(const Dictionary& error) {
    hideToast();
    SearchView::sharedInstance()->freshUI(SearchView::kResetOnly);
    hideSearchView();
    if (kit::stringAt(error, "protocol") == kProtocol) requestOutstanding_ = false;
    // Stored rows make the failure silent: the chart stays as it is and no placeholder appears.
    if (cachedRows()) return;
    const Value* type = kit::find(error, "NetworkResultType");
    // A missing network gives the placeholder with both buttons. Other failures, and an error
    // without a type, give the no-content one, which hides the table and offers just a refresh.
    if (type && type->intValue() == NetworkResultNoNetwork)
        initNoNetWorkView();
    else
        initNoNetView();
}

// ---- Notifications

void TopViewController::addNotification() {
    observeWhileShown(
        self(), {{kRefreshNotification, &TopViewController::reFreshData},
                 {kNavExpandNotification, &TopViewController::navexpand},
                 {kit::ApplicationDidEnterBackgroundNotification, &TopViewController::enterBackground}});
}

void TopViewController::removeNotication() {
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

void TopViewController::enterBackground() {
    // Closes the popup as well, unlike the reset in viewWillDisappear.
    drag_->giveUp();
}

// ---- The search toolbar

void TopViewController::placeViews(const Layout& layout) {
    // Only y changes for the table, the title bar and its picture, whose x is read back from the
    // frame. The four move together, so the toolbar slides in as the page makes room.
    Tools::animationWith(SearchView::sharedInstance(), {0, layout.toolbarY});
    Tools::animationWith(tableV_, {tableV_->frame().x(), layout.tableY});
    Tools::animationWith(titleV_, {titleV_->frame().x(), layout.titleY});
    Tools::animationWith(titleIV_, {titleIV_->frame().x(), layout.titleImageY});
}

// ---- Overlays and placeholders

void TopViewController::showToast(const std::string& text) {
    auto hud = showTextHUD(*view(), text);
    // Lets touches through to the page, so the list can still be used while the loading text is
    // up.
    hud->passThroughTouches = true;
}

void TopViewController::hideToast() {
    ProgressHUD::hideAllHUDsForView(*view(), true);
}

void TopViewController::placeNoNetView(bool noContent) {
    if (!noNetView_) {
        noNetView_ = NoNetView::fromInterface(self());
        noNetView_->setNoNetViewDelegate(self());
        noNetView_->initUI();
        // Once: the placeholder is shown again and again.
        addGestureFormSelf(*noNetView_);
        // Keeps the frame from the interface, because the no-content form moves this button and
        // the other form needs the old place back.
        noNetRefreshFrame_ = noNetView_->refreshBtn()->frame();
        noNetPicture_ = noNetView_->contentIV()->image();
    }
    auto& placeholder = *noNetView_;
    placeholder.setFrame(kNoNetFrame);
    placeholder.titleIV()->setHidden(false);
    placeholder.titleIV()->setImage(Image::named(kTitlePicture));
    placeholder.titleIV()->setFrame(kNoNetTitleFrame);
    if (noContent) {
        // The refresh button takes the place of the download button, which this form hides.
        placeholder.refreshBtn()->setFrame(placeholder.downloadBtn()->frame());
        placeholder.downloadBtn()->setHidden(true);
        auto picture = Image::named(kNoContentPicture);
        const Size size = picture->size();
        placeholder.contentIV()->setImage(picture);
        // A picture of 200 x 100 would go to x (1024 - 200) / 2 = 412 and y (788 - 100) / 2 - 40 =
        // 304.
        placeholder.contentIV()->setFrame({(kNoNetFrame.width() - size.width) / 2,
                                           (kNoNetFrame.height() - size.height) / 2 - kNoContentLift,
                                           size.width, size.height});
    } else {
        // Both buttons, as the placeholder's interface has them.
        placeholder.refreshBtn()->setFrame(noNetRefreshFrame_);
        placeholder.downloadBtn()->setHidden(false);
    }
    view()->addSubview(noNetView_);
    // While this is set, scrollViewDidEndDragging drops a long pull that would bring in the hidden
    // toolbar.
    isShowNoNet_ = true;
}

void TopViewController::initNoNetWorkView() {
    placeNoNetView(false);
}

void TopViewController::initNoNetView() {
    tableV_->setHidden(true);
    placeNoNetView(true);
}

void TopViewController::clickRefresh() {
    if (!Tools::isNetworkAvailable()) Tools::showToast(kit::localizedString("nonetwork"), view());
    reFreshData();
    // With a network the placeholder goes at once, without waiting for the answer; protocolError
    // can bring it back. The view itself is kept for the next time.
    if (noNetView_ && Tools::isNetworkAvailable()) {
        tableV_->setHidden(false);
        noNetView_->removeFromSuperview();
        isShowNoNet_ = false;
    }
}

void TopViewController::clickDownload() {
    presentViewController(std::make_shared<OfflineViewController>(), true);
}

// ---- Table

int TopViewController::numberOfRows(TableView&, int) {
    return int(dataArray_.size());
}

std::shared_ptr<TableViewCell> TopViewController::cellForRow(TableView& table,
                                                             const kit::ui::IndexPath& path) {
    // Gestures and targets are attached once, when the row is made. Attaching them on each reuse
    // would make one tap act several times.
    auto cell = std::dynamic_pointer_cast<TopCell>(table.dequeueReusableCell(TopCell::kReuseIdentifier));
    if (!cell) {
        cell = TopCell::fromInterface(self());
        cell->selectionStyle = CellSelectionStyle::None;
        // Held weakly: the page owns the table, the table its rows and the rows these callbacks,
        // so a strong pointer would close a cycle and keep the page alive.
        std::weak_ptr<TopViewController> weak = self();
        for (auto& button : {cell->picBtn(), cell->backBtn()}) {
            addPressGesture(*button);
            button->addTarget(
                weak, "goToPlayer",
                [weak](Control& sender, const Touch*) {
                    if (auto page = weak.lock()) page->goToPlayer(static_cast<Button&>(sender));
                },
                ControlEventTouchUpInside);
        }
        cell->initUI();
    }
    const int row = path.row;
    // The tags must follow the row on every reuse, as taps and long presses find their MV by them.
    cell->picBtn()->setTag(row);
    cell->backBtn()->setTag(row);
    if (auto item = itemAt(row)) cell->configCellWith(*item);
    configLineNumCell(*cell, row);
    return cell;
}

const char* TopViewController::rankPictureName(int line) {
    // Row 0 gives "one", row 9 gives "ten"; a negative row or row 10 gives null.
    return line >= 0 && line < int(std::size(kRankPictures)) ? kRankPictures[line] : nullptr;
}

void TopViewController::configLineNumCell(TopCell& cell, int line) {
    const char* name = rankPictureName(line);
    // A null picture clears the rank that a reused row showed before.
    cell.lineNumIV()->setImage(name ? Image::named(name) : nullptr);
}

VideoPtr TopViewController::itemAt(int row) const {
    // A button's tag can outlive the rows it was set for, so an index out of range gives null
    // instead of reading past the end.
    if (row < 0 || row >= int(dataArray_.size())) return nullptr;
    return dataArray_[std::size_t(row)];
}

// ---- Long press and the drag to a song list

void TopViewController::addPressGesture(View& view) {
    std::weak_ptr<TopViewController> weak = self();
    addTilePress(view, weak, [weak](GestureRecognizer& r) {
        if (auto page = weak.lock()) page->longPressedOncell(r);
    });
}

void TopViewController::longPressedOncell(GestureRecognizer& recognizer) {
    // A row whose item is gone (the chart changed meanwhile) starts nothing.
    auto* button = dynamic_cast<Button*>(recognizer.view());
    // The finger's place is taken in the coordinates of the page's view, where the thumbnail lies.
    // The MV is looked up through a function, and `this` receives the began, changed, ended and
    // cancelled calls.
    press_.report(
        recognizer, recognizer.locationInView(view().get()),
        [&]() -> VideoPtr { return button ? itemAt(button->tag()) : nullptr; }, this);
}

bool TopViewController::isDragAccepted() const {
    return drag_ && drag_->isAccepted();
}

void TopViewController::gestureRecognizerStateBegan(const VideoPtr& video, Point point) {
    // Clears what an earlier press may have left, even when this one has no MV and starts nothing.
    drag_->reset();
    if (!video) return;
    std::weak_ptr<TopViewController> weak = self();
    // A press at (500, 300) puts the top-left at (460, 260), with the centre under the finger.
    // Without a user, begin runs the callback and the drag is refused.
    drag_->begin(*video, {point.x - kThumbHalf, point.y - kThumbHalf}, view(), [weak] {
        if (auto page = weak.lock()) page->showAlert(kit::localizedString("add_login_tip"), kLoginPromptTag);
    });
}

void TopViewController::gestureRecognizerStateChanged(Point point) {
    // Takes off the same 40 as at the start, or the thumbnail would jump on the first move.
    drag_->move({point.x - kThumbHalf, point.y - kThumbHalf});
}

void TopViewController::gestureRecognizerStateEnded(const VideoPtr& video) {
    drag_->end(video);
}

void TopViewController::gestureRecognizerStateCancelled() {
    // A refused press opened no popup, so there is nothing to close unless the drag was accepted.
    if (drag_->isAccepted()) drag_->giveUp();
}

void TopViewController::showAlert(const std::string& text, int tag) {
    MyAlertView::fromInterface()->initUIWithMsg(text, self(), tag, MyAlertTypeConfirm);
}

void TopViewController::clickAlert(MyAlertView& alertView, int type) {
    // The tag given to showAlert comes back here and tells the login prompt from other alerts;
    // cancelling it does nothing.
    if (alertView.tagAlert() != kLoginPromptTag || type == MyAlertClickCancel) return;
    AccountLogicView::sharedInstance()->initAccountLogicViewWithController(self(), 0);
}

// ---- Play

void TopViewController::goToPlayer(Button& button) {
    const int row = button.tag();
    auto item = itemAt(row);
    // Ends before the event below, so a tap on a vanished row, or one made when the player cannot
    // open, is not counted.
    if (!item || !PlayerEntrySequence::canEnterFrom(self())) return;
    const bool playable = PlayerEntrySequence::isPlayableNow(*item);
    if (!playable) Tools::showToastInWindow(kit::localizedString("nonetwork"));
    if (playable) {
        PlayerEntrySequence::Entry entry;
        entry.source = VideoSourceTop;
        entry.totalcount = kEntryTotalCount;
        // The whole chart is queued with the tapped row as the index: a tap on row 3 of ten queues
        // all ten, with index 3.
        entry.videos = dataArray_;
        entry.index = row;
        // The queue is filled first, then the play list is updated and the popup closed, and only
        // then is the player presented.
        PlayerEntrySequence::fillQueue(entry);
        PlayListManager::sharedInstance()->updatePlayList();
        SongListManager::sharedInstance()->dismissSongListView();
        PlayerEntrySequence::presentPlayer(self());
    }
    // Sent for an unplayable MV as well, after its toast. The row counts from 0, so the first one
    // is reported as "0".
    kit::Analytics::shared().event("rankSelect", std::to_string(row));
}

// ---- Touches and scrolling

void TopViewController::touchesBegan(const Touch& touch) {
    // Measured in the page's view, not in the view that was touched, so touches on the title bar
    // and the table share one scale.
    searchToolbar_.touchBegan(touch.locationInView(view().get()).y);
}

void TopViewController::touchesEnded(const Touch& touch) {
    searchToolbar_.touchEnded(touch.locationInView(view().get()).y);
}

void TopViewController::scrollViewDidScroll(ScrollView&) {
    rootAddNavView();
}

void TopViewController::scrollViewDidEndDragging(ScrollView& scrollView, bool decelerate) {
    // Negative while the list is pulled below its top edge, so a pull beyond the limit is a value
    // under -kPullDistance.
    const double y = scrollView.contentOffset().y;
    // A pull refused by the placeholder leaves the page indicator as it is.
    if (y < -PageSearchToolbar::kPullDistance && !searchToolbar_.isShown() && isShowNoNet_) return;
    searchToolbar_.pullEnded(y);
    // While the list still moves the indicator stays; scrollViewDidEndDecelerating takes it away
    // when the list comes to rest.
    if (!scrollView.isDecelerating() && !decelerate) rootRemoveNavView();
}

void TopViewController::scrollViewDidEndDecelerating(ScrollView&) {
    rootRemoveNavView();
}

} // namespace qelu
