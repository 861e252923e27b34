/*
 * Loads the play history page by page through RequestHelper and keeps the rows, the table and
 * PlayRecordManager's cache in step. A fresh load starts a new generation at row 0, and pulling
 * past the end asks for the page that starts at the current row count. Both numbers travel with
 * the request and come back in the answer, where they decide whether the page is used. A deleted
 * row leaves before the server answers and a failure reloads the list, while clearing waits for
 * the server. Playing a row hands the loaded rows to PlayerEntrySequence and stops later pages
 * from rebuilding the cache.
 */
#include "src/player/PlayRecordViewController.h"

#include "src/app/AppDelegate.h"
#include "src/app/MVRootViewController.h"
#include "src/browse/LastTipView.h"
#include "src/player/NoPlayRecordView.h"
#include "src/player/PlayRecordManager.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/player/VideoSource.h"
#include "src/protocol/TextHUD.h"
#include "src/protocol/Tools.h"
#include "src/songlists/SongDetailCell.h"

#include "kit/base/Strings.h"
#include "kit/services/Analytics.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Window.h"

namespace qelu {

using namespace kit::ui;

namespace {

constexpr const char* kStartKey = "start";
// Which `update` a page request belongs to (local; never sent).
constexpr const char* kGenerationKey = "generation";

} // namespace

PlayRecordViewController::PlayRecordViewController() = default;

PlayRecordViewController::~PlayRecordViewController() {
    // No answer may reach a page that is gone; the helper goes on with everyone else's.
    RequestHelper::sharedInstance()->cancelForDelegate(this);
}

// The page must already be owned by a shared_ptr, so this works neither in the constructor nor in
// the destructor, which passes plain `this` instead.
std::shared_ptr<PlayRecordViewController> PlayRecordViewController::self() {
    return std::static_pointer_cast<PlayRecordViewController>(sharedFromThis());
}

void PlayRecordViewController::loadView() {
    tableView_ = std::make_shared<TableView>(Rect{0, 0, 1024, 600});
    setView(tableView_);
}

void PlayRecordViewController::viewDidLoad() {
    tableView_->separatorStyle = TableViewSeparatorStyle::None;
    tableView_->setBackgroundColor(Color::clear());
    tableView_->rowHeight = kRowHeight;
    tableView_->setDataSource(self());
    tableView_->setTableDelegate(self());
}

// With the rows gone, a follow-up page still on its way no longer starts at the row count, so
// getPlayRecordSuccess drops it.
void PlayRecordViewController::viewDidUnload() {
    playRecords_.clear();
}

// ---- Loading

void PlayRecordViewController::update() {
    // Without network nothing has changed yet: the old rows and the old generation stay in use.
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    // An answer to a page asked before this one would land at the wrong place.
    ++generation_;
    // A pull still running belongs to the old generation, and its answer returns before it could
    // reset this flag, so it is reset here. Otherwise pulling would stay blocked.
    isLoadMore_ = false;
    loadingFirstPage_ = true;
    playRecords_.clear();
    // Asking for the view runs loadView, which creates tableView_; without it the reload below
    // would go through a null pointer.
    if (!isViewLoaded()) (void)view(); // the rows live in the table
    tableView_->reloadData();
    removeNoPlayRecordView();
    showLoadingView(kLoadingText);
    requestPage(0);
}

// The object comes back as "info" in the answer. With 40 rows loaded, the next request carries
// start 40 and the current generation.
void PlayRecordViewController::requestPage(int start) {
    kit::Dictionary object{{kGenerationKey, generation_}, {kStartKey, start}};
    RequestHelper::sharedInstance()->getPlayRecord(start, kPageSize, self(), kit::Value(std::move(object)));
}

// Asks for more once the visible bottom is over 20 points below the content. With 20 rows of 100
// in a table 600 high, that is an offset above 1420.
void PlayRecordViewController::scrollViewDidScroll(ScrollView& scrollView) {
    const double loaded = double(playRecords_.size());
    if (scrollView.contentOffset().y + scrollView.frame().height() >
            scrollView.contentSize().height + kPullDistance &&
        loaded < playRecordTotalCount_ && !isLoadMore_ && !loadingFirstPage_) {
        // Checked last, so the network toast appears only when a pull would really load something.
        if (Tools::isNetworkAvailableAndShowToast()) {
            // Set before the request, because scrolling reports again and again and an answer may
            // come back before the call returns.
            isLoadMore_ = true;
            requestPage(int(playRecords_.size()));
        }
    }
    // Runs on each scroll report once all rows are in, so the tip follows the table's current
    // size.
    if (int(playRecords_.size()) == playRecordTotalCount_) placeLastTip();
}

void PlayRecordViewController::placeLastTip() {
    if (!lastTipView_) lastTipView_ = std::make_shared<LastTipView>();
    lastTipView_->setFrameWith(tableView_.get());
}

// ---- Answers

RequestHelperDelegate::Callback PlayRecordViewController::callbackNamed(std::string_view name) {
    // The callbacks hold the page weakly: a pending request doesn't keep it alive, and an answer
    // after its end does nothing. The lock keeps the page alive while the member runs.
    std::weak_ptr<PlayRecordViewController> weak = self();
    auto bind = [weak](void (PlayRecordViewController::*member)(const kit::Dictionary&)) -> Callback {
        return [weak, member](const kit::Dictionary& d) {
            if (auto page = weak.lock()) ((*page).*member)(d);
        };
    };
    if (name == "getPlayRecordSuccess:") return bind(&PlayRecordViewController::getPlayRecordSuccess);
    if (name == "getPlayRecordFailed:") return bind(&PlayRecordViewController::getPlayRecordFailed);
    if (name == "deletePlayRecordFailed:") return bind(&PlayRecordViewController::deletePlayRecordFailed);
    if (name == "clearPlayRecordSuccess:") return bind(&PlayRecordViewController::clearPlayRecordSuccess);
    if (name == "clearPlayRecordFailed:") return bind(&PlayRecordViewController::clearPlayRecordFailed);
    // A deletion that went through needs nothing more: the row left at once.
    if (name == "deletePlayRecordSuccess:") return [](const kit::Dictionary&) {};
    // An empty callback tells the caller that this page has no handler of that name.
    return {};
}

// Checks that the answer belongs to the current load and continues the list, then takes over the
// total and the rows. The loading state ends before the result is read, so an answer without
// usable data still leaves the page ready for another pull.
void PlayRecordViewController::getPlayRecordSuccess(const kit::Dictionary& answer) {
    const kit::Value* info = kit::find(answer, "info");
    const kit::Value* generation = info ? info->find(kGenerationKey) : nullptr;
    // An answer without a generation counts as outdated too. The overlay and flags stay untouched,
    // since they belong to the newer load.
    if (!generation || generation->intValue() != generation_) return;
    const kit::Value* start = info->find(kStartKey);
    // A missing start becomes -1, which never equals a row count, so such a page is dropped below.
    // Example: a page asked at 40 arrives after one deletion left 39 rows; it is dropped and the
    // next pull asks from 39.
    const int from = start ? start->intValue() : -1;
    const bool firstPage = from == 0;
    // Only the page that comes next in the list belongs here (a row deleted meanwhile moved
    // the list on); its load has ended all the same, so the next pull asks from where it is.
    if (!firstPage && from != int(playRecords_.size())) {
        isLoadMore_ = false;
        return;
    }
    removeLoadingView();
    isLoadMore_ = false;
    loadingFirstPage_ = false;

    const kit::Value* result = kit::find(answer, "result");
    const kit::Value* num = result ? result->find("num") : nullptr;
    // If the count is missing or not a number, the previous total stays.
    if (num && num->isNumber()) {
        playRecordTotalCount_ = num->intValue();
        if (playRecordTotalCount_ == 0) {
            showNoPlayRecordView();
            PlayRecordManager::sharedInstance()->clearCache();
            return;
        }
    }
    const kit::Value* data = result ? result->find("data") : nullptr;
    if (!data || !data->isArray()) return;

    auto history = PlayRecordManager::sharedInstance();
    if (firstPage) {
        playRecords_.clear();
        // Cleared only with the first page, so later pages add to the cache instead of wiping what
        // the earlier ones stored.
        if (firstEnterPlayer_) history->clearCache();
    }
    auto videos = Video::videosWithDictionary(data);
    if (firstEnterPlayer_) history->addCacheRecords(videos);
    playRecords_.insert(playRecords_.end(), videos.begin(), videos.end());
    tableView_->reloadData();
}

// The rows loaded so far stay. With the flags reset, the next pull can ask for the same page
// again.
void PlayRecordViewController::getPlayRecordFailed(const kit::Dictionary& answer) {
    const kit::Value* info = kit::find(answer, "info");
    const kit::Value* generation = info ? info->find(kGenerationKey) : nullptr;
    if (!generation || generation->intValue() != generation_) return;
    removeLoadingView();
    isLoadMore_ = false;
    loadingFirstPage_ = false;
    showFailure(kGetFailedKey);
}

void PlayRecordViewController::deletePlayRecordFailed(const kit::Dictionary&) {
    // The row left at once; the server still has it: show it again as the server keeps it.
    showFailure(kDeleteFailedKey);
    update();
}

void PlayRecordViewController::clearPlayRecordSuccess(const kit::Dictionary&) {
    removeLoadingView();
    // The resume positions go only once the server has let the history go.
    PlayRecordManager::sharedInstance()->clearCache();
    playRecordTotalCount_ = 0;
    // The rows must be empty before the reload, because the table asks numberOfRows again.
    playRecords_.clear();
    tableView_->reloadData();
    showNoPlayRecordView();
}

// The rows need no restoring, because clearing removes them only on success.
void PlayRecordViewController::clearPlayRecordFailed(const kit::Dictionary&) {
    removeLoadingView();
    showFailure(kDeleteFailedKey);
}

void PlayRecordViewController::showFailure(const char* key) {
    auto window = keyWindow();
    // The toast needs a view to sit in, so without a window or a subview the failure is not shown.
    if (!window || window->subviews().empty()) return;
    Tools::showToast(kit::localizedString(key), window->subviews().front());
}

// ---- Clearing and deleting

void PlayRecordViewController::clearePlayRecord() {
    // An empty list sends neither a request nor an analytics event.
    if (playRecords_.empty()) return;
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    // Up before the request: a failure can come back before the call returns, and every
    // outcome takes the overlay down.
    showLoadingView(kDeletingText);
    RequestHelper::sharedInstance()->clearPlayRecord(self());
    kit::Analytics::shared().event("playRecordClear");
}

void PlayRecordViewController::commitEditingStyle(TableView&, CellEditingStyle style, const IndexPath& ip) {
    if (style != CellEditingStyle::Delete) return;
    if (ip.row < 0 || ip.row >= int(playRecords_.size())) return;
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    const VideoPtr& video = playRecords_[std::size_t(ip.row)];
    // Sent while the row still exists, since `video` refers into playRecords_ and is invalid after
    // the erase. An answer during this call may change the rows, and deletePlayRecordsAtIndex
    // checks the index again.
    RequestHelper::sharedInstance()->deletePlayRecord(video->flvid.value_or(""), self(), kit::Value(ip.row));
    kit::Analytics::shared().event("playRecordDelete");
    deletePlayRecordsAtIndex(ip.row);
}

void PlayRecordViewController::deletePlayRecordsAtIndex(int row) {
    if (row < 0 || row >= int(playRecords_.size())) return;
    const VideoPtr video = playRecords_[std::size_t(row)];
    if (video->flvid) PlayRecordManager::sharedInstance()->deleteCacheRecord(*video->flvid);
    // The data goes before the table row, so that numberOfRows already gives the new count when
    // the table asks.
    playRecords_.erase(playRecords_.begin() + row);
    tableView_->deleteRows({IndexPath{0, row}}, RowAnimation::Fade);
    // The rows below have moved up by one. Reloading gives their cells new tags; with the old ones
    // a tap would play the wrong entry.
    tableView_->reloadData();
    // The total falls with the row, which keeps the comparison in scrollViewDidScroll right: 20 of
    // 45 becomes 19 of 44, and the next page starts at 19.
    --playRecordTotalCount_;
    if (playRecordTotalCount_ <= 0) {
        playRecordTotalCount_ = 0;
        showNoPlayRecordView();
    }
}

// ---- Playing

void PlayRecordViewController::didSelectRow(TableView& table, const IndexPath& ip) {
    table.deselectRow(ip, false);
    playVideoAtIndex(ip.row);
}

void PlayRecordViewController::playVideoAtIndex(int row) {
    // A row number from a cell can outlive the rows it was made for.
    if (row < 0 || row >= int(playRecords_.size())) return;
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    // From here on, arriving pages leave the cache alone until setFirstEnterPlayer turns this on
    // again.
    firstEnterPlayer_ = false;
    PlayerEntrySequence::Entry entry;
    entry.source = VideoSourceHistory;
    // The total can exceed the rows handed over: with 20 of 45 loaded, the entry holds 20 videos
    // and a totalcount of 45.
    entry.totalcount = playRecordTotalCount_;
    entry.videos = playRecords_;
    entry.index = row;
    // A tap while the last player still slides away is dropped whole, queue included.
    if (auto presenter = supperViewController_.lock())
        PlayerEntrySequence::perform(entry, presenter);
    else
        PlayerEntrySequence::fillQueue(entry);
}

// ---- Rows

int PlayRecordViewController::numberOfRows(TableView&, int) {
    return int(playRecords_.size());
}

std::shared_ptr<TableViewCell> PlayRecordViewController::cellForRow(TableView& table, const IndexPath& ip) {
    // The cast gives null for an empty reuse queue as well as for a cell of another type; both
    // lead to a new cell.
    auto cell = std::dynamic_pointer_cast<SongDetailCell>(table.dequeueReusableCell(kReuseIdentifier));
    if (!cell) cell = std::make_shared<SongDetailCell>(kReuseIdentifier);
    cell->setBGDrak(ip.row % 2 != 0);
    // The tap handler reads the tag when the tap comes, so a reused cell plays the row it shows
    // now.
    cell->setTag(ip.row);
    std::weak_ptr<PlayRecordViewController> weak = self();
    cell->addTarget(weak, [weak](Control& sender, const Touch*) {
        if (auto page = weak.lock()) page->playVideoAtIndex(sender.tag());
    });
    if (ip.row < int(playRecords_.size())) cell->setWithVideo(*playRecords_[std::size_t(ip.row)]);
    return cell;
}

// ---- The empty view and the overlay

void PlayRecordViewController::showNoPlayRecordView() {
    // Built once and kept; removeNoPlayRecordView only takes it out of its parent, so showing it
    // again reuses the same view.
    if (!noPlayRecordView_) {
        std::weak_ptr<PlayRecordViewController> weak = self();
        noPlayRecordView_ = std::make_shared<NoPlayRecordView>([weak] {
            if (auto page = weak.lock()) page->toWatch();
        });
        noPlayRecordView_->setFrame(Rect{(1024 - NoPlayRecordView::kWidth) / 2, kNoRecordY,
                                         NoPlayRecordView::kWidth, NoPlayRecordView::kHeight});
    }
    view()->addSubview(noPlayRecordView_);
}

void PlayRecordViewController::removeNoPlayRecordView() {
    if (noPlayRecordView_ && noPlayRecordView_->superviewPtr()) noPlayRecordView_->removeFromSuperview();
}

void PlayRecordViewController::toWatch() {
    // Does nothing when there is no app delegate or its root is of another type.
    auto root = std::dynamic_pointer_cast<MVRootViewController>(
        AppDelegate::shared() ? AppDelegate::shared()->rootViewController() : nullptr);
    if (!root) return;
    root->setSelectedIndex(0);
    root->dismissViewController(true);
}

void PlayRecordViewController::showLoadingView(const std::string& text) {
    // Older overlays go first, so a reload during a running load doesn't stack a second one.
    ProgressHUD::hideAllHUDsForView(*view(), false);
    loadingView_ = showTextHUD(*view(), text);
    loadingView_->removeFromSuperViewOnHide = true;
}

void PlayRecordViewController::removeLoadingView() {
    // Later pages come in without an overlay, so the answers can call this whether one is up or
    // not.
    if (!loadingView_) return;
    loadingView_->hide(true);
    loadingView_.reset();
}

} // namespace qelu
