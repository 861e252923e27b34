/*
 * Runs the recommendation page: a scrolling list of videos with the shared search toolbar above
 * it, a no-network placeholder and a thumbnail for dragging a video to a song list. Loading the
 * view builds these parts and requests page 1; each appearance then attaches the list's client,
 * registers notifications, takes over the toolbar and decides whether the content must be
 * reloaded, and disappearing undoes the attachments. Reloads, whether from a notification, a retry
 * or the stored date, all go through freshData. List events drive the toolbar position, image
 * downloads and the navigation overlay, and a chosen video either enters the player or opens as a
 * web link.
 */
#include "src/browse/RecommendViewController.h"

#include "src/account/AccountLogicView.h"
#include "src/browse/PageNotifications.h"
#include "src/browse/RootNavView.h"
#include "src/browse/SearchView.h"
#include "src/browse/SongListDrag.h"
#include "src/browse/ViewGesture.h"
#include "src/offline/OfflineViewController.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/player/VideoSource.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/TextHUD.h"
#include "src/protocol/Tools.h"
#include "src/songlists/SongListManager.h"

#include "kit/base/Date.h"
#include "kit/base/Strings.h"
#include "kit/base/Url.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/ProgressHUD.h"

namespace qelu {

using namespace kit::ui;
using kit::Value;

namespace {

const Rect kPageFrame{0, 0, 1024, 788};
const Rect kListFrame{0, 20, 1024, 768};
const Rect kNoNetworkFrame{0, 0, 1024, 788};
constexpr double kThumbHalf = 40;
constexpr const char* kThumbPlaceholder = "home_pic4";
const Color kPageColor = Color::rgb255(28, 29, 33);
constexpr const char* kRefusedDragText = "抱歉，无法添加非单曲MV资源";
constexpr const char* kBadLinkText = "链接出错啦";

// Tells only that something is stored under the cache key, whatever its age. It decides whether
// the loading overlay and the no-network placeholder are needed.
bool hasCache() {
    return StorageTools::valueForKey(RootScrollView::kCacheKey).has_value();
}

} // namespace

// The interface "RecommendViewController": the page, the home list and the drag thumbnail.
struct RecommendViewControllerOutlets {
    static InterfaceObjects build(const std::shared_ptr<RecommendViewController>& owner) {
        auto view = std::make_shared<View>(kPageFrame);
        view->setBackgroundColor(kPageColor);
        auto list = RootScrollView::create(kListFrame);
        auto thumb = SongListDrag::makeThumb();
        view->addSubview(list);
        view->addSubview(thumb);
        // The owner takes its outlets while the view is being built. Without an owner of the right
        // class the view is still returned, and viewDidLoad then creates a list of its own if it
        // finds none.
        if (owner) {
            owner->rootScrollView_ = list;
            owner->imageView_ = thumb;
        }
        return {{view}};
    }
};

namespace {
const InterfaceRegistration kPage("RecommendViewController", [](const std::shared_ptr<Responder>& owner) {
    return RecommendViewControllerOutlets::build(std::dynamic_pointer_cast<RecommendViewController>(owner));
});
const InterfaceRegistration kNoNetwork("NoNetWorkForRec", [](const std::shared_ptr<Responder>& owner) {
    return InterfaceObjects{{NoNetView::fromInterface(owner)}};
});
} // namespace

RecommendViewController::RecommendViewController() : ViewController("RecommendViewController") {}

RecommendViewController::~RecommendViewController() {
    // Covers a page destroyed while still observing, without having passed through
    // viewWillDisappear.
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<RecommendViewController> RecommendViewController::self() {
    return std::static_pointer_cast<RecommendViewController>(sharedFromThis());
}

// ---- Life cycle

void RecommendViewController::viewDidLoad() {
    first_ = true;
    noNetWorkView_ =
        std::dynamic_pointer_cast<NoNetView>(InterfaceBuilder::loadFirst("NoNetWorkForRec", self()));
    if (!noNetWorkView_) noNetWorkView_ = NoNetView::fromInterface(self());
    noNetWorkView_->initUI();
    noNetWorkView_->setNoNetViewDelegate(self());
    if (!rootScrollView_) {
        // A view set from outside: the list and the thumbnail still belong to the page.
        rootScrollView_ = RootScrollView::create(kListFrame);
        imageView_ = SongListDrag::makeThumb();
        view()->addSubview(rootScrollView_);
        view()->addSubview(imageView_);
    }
    // Made after both ways of obtaining the thumbnail, since the drag works on that view and the
    // gesture handlers use drag_ without a check.
    drag_ = std::make_unique<SongListDrag>(imageView_, kThumbPlaceholder);

    addGestureFormSelf(*noNetWorkView_);
    addGestureFormSelf(*rootScrollView_);
    rootScrollView_->setRootDelegate(self());
    rootScrollView_->setDelegate(self());
    rootScrollView_->initData();
    // The overlay goes up before the request: an offline start answers at once, and its
    // answer must be able to take the overlay down again.
    showHUD(kLoadingText);
    rootScrollView_->addMVItemViewWithPage(1);
}

void RecommendViewController::viewWillAppear(bool) {
    // A page-1 answer dropped while the page was hidden would leave it empty (and the loading
    // overlay up) with nothing to reload it: ask again.
    const bool firstPageLost = rootScrollView_->attachClient();
    addNotification();
    auto toolbar = SearchView::sharedInstance();
    view()->addSubview(toolbar);
    // The stored "yes" is used up here: that one appearance gets the lowered list, and "no" is
    // written so that later ones start with the toolbar hidden and its field empty.
    if (StorageTools::stringForKey(kFirstAppearanceKey) == "yes") {
        first_ = false;
        Tools::animationWith(rootScrollView_, {0, kListFirstAppearanceY});
        StorageTools::saveValueWithKey(kFirstAppearanceKey, Value("no"));
    } else {
        toolbar->clearText();
        placeToolbar(false);
    }
    kit::Analytics::shared().beginLogPageView(kPageName);
    toolbar->freshUI(SearchView::kResetOnly);
    // A lost first page is requested again only if the list still has no page 1. Otherwise the
    // stored date alone decides, so an ordinary return to the page causes no request.
    if (firstPageLost && !rootScrollView_->pageList(1))
        freshData();
    else
        controlFreshDate();
}

void RecommendViewController::viewWillDisappear(bool) {
    rootScrollView_->detachClient();
    removeNotication();
    kit::Analytics::shared().endLogPageView(kPageName);
    // A drag cannot outlive the page's appearance, so its state is cleared with the other
    // attachments.
    drag_->reset();
}

void RecommendViewController::viewDidUnload() {
    rootScrollView_.reset();
    imageView_.reset();
    noNetWorkView_.reset();
}

// ---- Reloads

void RecommendViewController::freshData() {
    // The placeholder goes first in either case; when offline, freshNetWorkUI puts it back if
    // there is no cache to show instead.
    if (noNetWorkView_) noNetWorkView_->removeFromSuperview();
    if (Tools::isNetworkAvailable()) {
        rootScrollView_->refreshData();
    } else {
        Tools::showToastInWindow(kit::localizedString("nonetwork"));
        freshNetWorkUI(hasCache());
    }
}

// Content becomes due on a later calendar day, or when noon passes on the same day. Saved at 09:00
// it is due at 13:00; saved at 12:30 it is not due at 18:00, but is at 00:10 the next day. The
// larger unit decides first, so a clock set back to an earlier day never makes a reload due.
bool RecommendViewController::isReloadDue(double saved, double now) {
    const auto s = kit::dateComponents(kit::Date{saved});
    const auto n = kit::dateComponents(kit::Date{now});
    if (n.year != s.year) return n.year > s.year;
    if (n.month != s.month) return n.month > s.month;
    if (n.day != s.day) return n.day > s.day;
    return s.hour < 12 && n.hour >= 12;
}

void RecommendViewController::controlFreshDate() {
    auto saved = StorageTools::valueForKey(RootScrollView::kFreshDateKey);
    // No stored date, or a value that is not a date, means no reload from here.
    if (!saved || !saved->date()) return;
    if (isReloadDue(saved->date()->seconds, kit::RunLoop::main().now())) freshData();
}

// ---- Toolbar and list positions

void RecommendViewController::placeToolbar(bool shown) {
    Tools::animationWith(SearchView::sharedInstance(), {0, shown ? kToolbarShownY : kToolbarHiddenY});
    Tools::animationWith(rootScrollView_, {0, shown ? kListShownToolbarY : kListHiddenToolbarY});
}

void RecommendViewController::freshUI(ScrollView* scrollView) {
    // The list must be pulled more than 2 points past its top: an offset of -3 brings the toolbar
    // down, -2 sends it away. A null scroll view also counts as away.
    if (scrollView && scrollView->contentOffset().y < -2) {
        placeToolbar(true);
        kit::Analytics::shared().event("toolbarShow", "recommend");
    } else {
        placeToolbar(false);
    }
}

void RecommendViewController::navexpand() {
    placeToolbar(false);
}

// ---- No network and the loading overlay

void RecommendViewController::showHUD(const std::string& text) {
    // With a cache the page stays uncovered while it loads.
    if (hasCache()) return;
    auto hud = showTextHUD(*view(), text);
    hud->removeFromSuperViewOnHide = true;
}

void RecommendViewController::hiddenHUD() {
    ProgressHUD::hideAllHUDsForView(*view(), true);
}

// Here `ok` means there is something to show, not that the network is up: freshData passes
// hasCache(). The overlay is taken down on both outcomes, and the toolbar is placed last, from the
// list's current offset.
void RecommendViewController::freshNetWorkUI(bool ok) {
    hiddenHUD();
    SearchView::sharedInstance()->freshUI(SearchView::kResetOnly);
    if (!ok) {
        noNetWorkView_->setFrame(kNoNetworkFrame);
        view()->addSubview(noNetWorkView_);
    } else {
        noNetWorkView_->removeFromSuperview();
    }
    freshUI(rootScrollView_.get());
}

void RecommendViewController::fresh() {
    if (Tools::isNetworkAvailable()) noNetWorkView_->removeFromSuperview();
    freshData();
}

void RecommendViewController::gotoOffline() {
    presentViewController(std::make_shared<OfflineViewController>(), true);
}

void RecommendViewController::showAlert(const std::string& text, int tag) {
    MyAlertView::fromInterface()->initUIWithMsg(text, self(), tag, MyAlertTypeConfirm);
}

void RecommendViewController::clickAlert(MyAlertView& alertView, int type) {
    // The tag given to showAlert comes back here, so other alerts are ignored; any click on the
    // login prompt except cancel opens the login view.
    if (alertView.tagAlert() != kLoginPromptTag || type == MyAlertClickCancel) return;
    AccountLogicView::sharedInstance()->initAccountLogicViewWithController(self(), 0);
}

// ---- Notifications

void RecommendViewController::addNotification() {
    // Observers are keyed by the page's own address, which is why removeObserver(this) in
    // removeNotication and the destructor finds them. Registering again on each appearance
    // replaces the set rather than doubling it.
    observeWhileShown(
        self(), {{kRefreshNotification, &RecommendViewController::freshData},
                 {kNavExpandNotification, &RecommendViewController::navexpand},
                 {kit::ApplicationDidEnterBackgroundNotification, &RecommendViewController::enterBackground},
                 {kit::ApplicationDidBecomeActiveNotification, &RecommendViewController::becomeActive}});
}

void RecommendViewController::removeNotication() {
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

void RecommendViewController::enterBackground() {
    // A drag under way is abandoned rather than left waiting to be resumed.
    drag_->giveUp();
}

void RecommendViewController::becomeActive() {
    // Noon or midnight may have passed while the application was inactive, so the date is checked
    // again.
    controlFreshDate();
    rootScrollView_->downloadImage(*rootScrollView_);
}

// ---- Drag an MV to a song list

Point RecommendViewController::thumbOrigin(Point p) const {
    // The thumbnail follows the finger in every list position (toolbar hidden, shown, or the
    // first appearance's lowered list): the list's offset from its resting place.
    const double s = rootScrollView_->frame().y() - kListHiddenToolbarY;
    const double oy = rootScrollView_->contentOffset().y;
    // Converts a point in the list's content to the page and puts the thumbnail's origin 40 up and
    // left of it. With the list at rest and scrolled by 600, the point (500, 900) gives (460,
    // 260); with the list lowered by 50 it gives (460, 310).
    return {p.x - kThumbHalf, p.y - kThumbHalf - oy + s};
}

bool RecommendViewController::isDragAccepted() const {
    return drag_ && drag_->isAccepted();
}

void RecommendViewController::gestureRecognizerStateBegan(const VideoPtr& video, Point point) {
    // Whatever an earlier drag left is cleared first, so a null or refused video leaves no
    // accepted drag for the later move and end events.
    drag_->reset();
    if (!video) return;
    // A missing type passes as an ordinary video; only a type that is present and differs from 1
    // is refused.
    if (video->type && Value(*video->type).intValue() != 1) {
        Tools::showToastInWindow(kRefusedDragText);
        return;
    }
    // The page owns the drag, so the callback holds it weakly; a strong reference stored there
    // would keep the page alive in a cycle.
    std::weak_ptr<RecommendViewController> weak = self();
    drag_->begin(*video, thumbOrigin(point), view(), [weak] {
        if (auto page = weak.lock()) page->showAlert(kit::localizedString("add_login_tip"), kLoginPromptTag);
    });
}

void RecommendViewController::gestureRecognizerStateChanged(Point point) {
    drag_->move(thumbOrigin(point));
}

void RecommendViewController::gestureRecognizerStateEnded(const VideoPtr& video) {
    drag_->end(video);
}

void RecommendViewController::gestureRecognizerStateCancelled() {
    // A drag that was refused at the start has nothing to give up.
    if (drag_->isAccepted()) drag_->giveUp();
}

// ---- Play

bool RecommendViewController::isOpenableURL(const std::optional<std::string>& url) {
    // The missing address is tested first, which is also what lets gotoPlayer dereference the url
    // once this has returned true.
    return url && kit::url::isHttp(*url);
}

void RecommendViewController::gotoPlayer(const VideoPtr& video) {
    // Checked before the kind of video is looked at, so while the player may not be entered, links
    // do not open either.
    if (!video || !PlayerEntrySequence::canEnterFrom(self())) return;
    if (video->type && Value(*video->type).intValue() != 1) {
        // Links from the server open outside only when they are web addresses.
        if (!isOpenableURL(video->url))
            Tools::showToastInWindow(kBadLinkText);
        else if (!Tools::isNetworkAvailable())
            Tools::showToastInWindow(kit::localizedString("nonetwork"));
        else
            kit::Application::shared().openURL(*video->url);
        return;
    }
    // The queue must be filled before the player is presented. If that fails, the song list view
    // stays open and nothing is presented.
    if (!PlayerEntrySequence::fillQueueWithOne(video, VideoSourceRecommend, kEntryTotalCount)) return;
    SongListManager::sharedInstance()->dismissSongListView();
    PlayerEntrySequence::presentPlayer(self());
}

// ---- The list's scroll events

void RecommendViewController::scrollViewDidScroll(ScrollView& scrollView) {
    rootScrollView_->vScrollViewDidScroll(scrollView);
    rootAddNavView();
}

void RecommendViewController::scrollViewDidEndDragging(ScrollView& scrollView, bool decelerate) {
    rootScrollView_->vScrollViewDidEndDragging(scrollView, decelerate);
    freshUI(rootScrollView_.get());
    // While the list still glides, the navigation overlay stays and scrollViewDidEndDecelerating
    // removes it.
    if (!rootScrollView_->isDecelerating()) rootRemoveNavView();
    // Images are fetched once the list comes to rest: here when the finger lifts without a glide,
    // otherwise at the end of the deceleration. Rows that merely fly past therefore start no
    // downloads from these handlers.
    if (!decelerate) rootScrollView_->downloadImage(*rootScrollView_);
}

void RecommendViewController::scrollViewDidEndDecelerating(ScrollView&) {
    rootScrollView_->downloadImage(*rootScrollView_);
    rootRemoveNavView();
}

} // namespace qelu
