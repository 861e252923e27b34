/*
 * Lays out the home list page by page, requests each page's data and fills the tiles when the
 * answer arrives. initData must run first, because it creates the client, the carousel and the end
 * label that later steps use. A page's empty tiles are placed before its request goes out; the
 * answer is stored in dataForDictionary_, where refreshUI, taps and long presses on tiles find an
 * item by the tile's page and index. inFlight_ holds the pages still awaited, and failed_ those
 * that refreshFailedUI asks for again.
 */
#include "src/browse/RootScrollView.h"

#include "src/browse/MVItemView.h"
#include "src/browse/MyPageControl.h"
#include "src/protocol/StorageTools.h"

#include "kit/base/Json.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace qelu {

using namespace kit::ui;
using kit::Dictionary;
using kit::Value;

namespace {

const Rect kCarouselFrame{13, 16, 659, 523};
const Rect kStripFrame{2, 0, 658, 523};
constexpr double kLogoWidth = 162, kLogoHeight = 39;
const Color kEndTextColor{1.0, 0.901, 0.74901, 1};
constexpr double kHighlightReturn = 0.5;
// Must equal the height tileFrame gives the grid tiles, since updateContentSize adds it to the
// last tile's top.
constexpr double kTileHeight = 201;
constexpr double kContentTail = 7;

// The value at a key when it is a dictionary.
const Dictionary* dictionaryAt(const Dictionary& d, std::string_view key) {
    const Value* v = kit::find(d, key);
    return v ? v->dictionary() : nullptr;
}

// The Videos of a list value; empty when it is missing, null, no list, or holds no dictionary.
std::vector<VideoPtr> videosAt(const Dictionary& d, std::string_view key) {
    const Value* v = kit::find(d, key);
    if (!v || !v->isArray()) return {};
    return Video::videosWithDictionary(v);
}

} // namespace

// ---- Layout

Rect RootScrollView::tileFrame(int k) {
    switch (k) {
    case 0:
        return {688, 16, 156, 148};
    case 1:
        return {857, 16, 156, 148};
    case 2:
        return {688, 178, 324, 146};
    case 3:
        return {688, 338, 324, 201};
    default: {
        // The grid starts at position 4. Columns are 337 apart (324 plus a gap of 13) and rows 215
        // apart (201 plus 14). Position 8 gives j = 4, so column 1, row 1: x = 350, y = 768.
        const int j = k - 4;
        return {double(j % 3) * 337 + 13, double(j / 3) * 215 + 553, 324, 201};
    }
    }
}

// The type follows the frame sizes in tileFrame: 3 for the two 156-wide tiles, 2 for the 324 by
// 146 one, 1 for the 324 by 201 ones. Change both together.
int RootScrollView::tileType(int k) {
    return k <= 1 ? 3 : k == 2 ? 2 : 1;
}

// The 7 accounts for page 1's extra tiles: page 2 starts at 48 + 7 = 55, right after positions 0
// to 54.
int RootScrollView::firstPosition(int p) {
    return p <= 1 ? 0 : (p - 1) * kPageSize + 7;
}

int RootScrollView::tileCount(int p) {
    return p <= 1 ? kFirstPageTiles : kPageSize;
}

// ---- Life

std::shared_ptr<RootScrollView> RootScrollView::create(const Rect& frame) {
    return std::make_shared<RootScrollView>(frame);
}

RootScrollView::RootScrollView(const Rect& frame) : ScrollView(frame) {
    alwaysBounceVertical = true;
    showsHorizontalScrollIndicator = false;
    setBackgroundColor(Color::rgb255(28, 29, 33));
}

// The client is shared and may outlive the list, so it is told to forget its delegate.
RootScrollView::~RootScrollView() {
    if (protocolTools_) protocolTools_->setDelegate({});
}

// Works only once a shared_ptr owns the list, so nothing that reaches it, initData included, may
// run in the constructor.
std::shared_ptr<RootScrollView> RootScrollView::self() {
    return std::static_pointer_cast<RootScrollView>(sharedFromThis());
}

void RootScrollView::observeMemoryWarnings() {
    // initData runs again on a rebuild; without this flag each rebuild would add another observer.
    if (memoryObserved_) return;
    memoryObserved_ = true;
    std::weak_ptr<RootScrollView> weak = self();
    kit::NotificationCenter::defaultCenter().addObserver(
        std::static_pointer_cast<const void>(self()), kit::ApplicationDidReceiveMemoryWarningNotification,
        nullptr, [weak](const kit::Notification&) {
            if (auto list = weak.lock()) list->releasePicturesOffScreen();
        });
}

// A list that is in no window releases every tile's picture. Otherwise a tile stays if part of it
// lies on screen: at offset 768 the row at 553 ends at 754 and is released, while the row at 768
// is kept.
void RootScrollView::releasePicturesOffScreen() {
    const double top = contentOffset().y;
    const bool shown = window() != nullptr;
    for (auto& tile : tiles()) {
        const Rect f = tile->frame();
        if (!shown || f.y() + f.height() <= top || f.y() >= top + kScreenHeight) tile->releasePicture();
    }
}

void RootScrollView::initData() {
    observeMemoryWarnings();
    // The old carousel stops its timer as it leaves; the old tiles take their delayed
    // highlight returns with them (those hold the tile weakly).
    for (auto subviews = this->subviews(); auto& v : subviews)
        v->removeFromSuperview();
    page_ = 1;
    // Detaching the old client first keeps a late answer to an earlier request from filling the
    // rebuilt list. Those answers can no longer arrive, so both in-flight sets are cleared too.
    if (protocolTools_) protocolTools_->setDelegate({});
    protocolTools_ = std::make_shared<ProtocolTools>();
    // A rebuild while the page is hidden stays detached until attachClient.
    protocolTools_->setDelegate(attached_ ? self() : nullptr);
    inFlight_.clear();
    inFlightAtDetach_.clear();

    focusScrollView_ = FocusScrollView::create();
    focusScrollView_->setFrame(kCarouselFrame);
    focusScrollView_->setDelegate(self());
    addPressGesture(*focusScrollView_);
    addSubview(focusScrollView_);

    foucusArray_.clear();
    otherArray_.clear();
    dataForDictionary_.clear();
    failed_.clear();
    press_ = {};

    // Only created here; vScrollViewDidEndDragging adds it to the list once the last page is
    // reached.
    lastLael_ = std::make_shared<Label>();
    lastLael_->setText(kEndText);
    lastLael_->setTextAlignment(TextAlignment::Center);
    lastLael_->setBackgroundColor(Color::clear());
    lastLael_->setTextColor(kEndTextColor);

    // The negative y puts the logo just above the content, so it shows only while the list is
    // pulled down.
    logoImageView_ = std::make_shared<ImageView>(
        Rect((bounds().width() - kLogoWidth) / 2, -kLogoHeight, kLogoWidth, kLogoHeight));
    logoImageView_->setImage(Image::named("down_logo"));
    addSubview(logoImageView_);
}

// ---- Tiles

void RootScrollView::addMVItemViewWithPage(int p) {
    // Tiles come before the request because refreshUI only fills tiles that exist and never makes
    // any.
    addMVItemView(p == 1 ? kFirstPageTiles : kPageSize, p);
    getFocusData(p);
}

void RootScrollView::addMVItemView(int /*count*/, int p) {
    // A page asked for again (a reload raced with paging) replaces its tiles, never stacks them.
    for (auto& tile : tiles())
        if (tile->page() == p) tile->removeFromSuperview();
    std::weak_ptr<RootScrollView> weak = self();
    std::shared_ptr<MVItemView> last;
    const int first = firstPosition(p);
    for (int i = 0; i < tileCount(p); ++i) {
        // k is the position in the whole list and decides the frame; i is the position in the page
        // and finds the item. The first tile of page 2 has i = 0 and k = 55, which puts it at x =
        // 13, y = 4208.
        const int k = first + i;
        auto tile = std::make_shared<MVItemView>(tileFrame(k), tileType(k));
        tile->setIndex(i);
        tile->setPage(p);
        tile->button()->addTarget(
            weak, "goToPlayer",
            [weak](Control& sender, const Touch*) {
                if (auto self = weak.lock()) self->goToPlayer(static_cast<Button&>(sender));
            },
            ControlEventTouchUpInside);
        addPressGesture(*tile);
        addSubview(tile);
        last = tile;
    }
    if (last) updateContentSize(*last);
}

void RootScrollView::updateContentSize(const MVItemView& lastTile) {
    const double y = lastTile.frame().y();
    // A last tile on the first screen still gives 769, one point more than the screen, so there is
    // something to scroll. Page 1's last tile is at y = 3993, giving 3993 + 201 + 7 = 4201.
    setContentSize({1024, y < kScreenHeight ? kScreenHeight + 1 : y + kTileHeight + kContentTail});
}

// Returns a new vector that owns the tiles, so callers can remove tiles from the list while
// looping over it.
std::vector<std::shared_ptr<MVItemView>> RootScrollView::tiles() const {
    std::vector<std::shared_ptr<MVItemView>> out;
    for (const auto& v : subviews())
        if (auto tile = std::dynamic_pointer_cast<MVItemView>(v)) out.push_back(std::move(tile));
    return out;
}

const std::vector<VideoPtr>* RootScrollView::pageList(int p) const {
    return pageListIn(dataForDictionary_, p);
}

// ---- Requests and answers

void RootScrollView::getFocusData(int p) {
    if (!protocolTools_) return;
    // Recorded before sending, so that even an immediate answer finds the page here and clears it.
    inFlight_.insert(p);
    // "start" counts list items from 0: page 3 asks for 48 items from 96.
    Dictionary params = kit::Params{{"type", Value("get_recommend_videos")},
                                    {"app_type", Value("ipad")},
                                    {"start", Value(std::to_string((p - 1) * kPageSize))},
                                    {"num", Value(std::to_string(kPageSize))}}
                            .dictionary();
    Dictionary info =
        kit::Params{{"protocol", Value(kProtocol)}, {"page", Value(std::to_string(p))}}.dictionary();
    protocolTools_->requestProtocolSignWithParams(params, info);
}

// Later pages' tiles stay visible until the answer arrives, when refreshUI(1) removes them.
void RootScrollView::refreshData() {
    page_ = 1;
    getFocusData(1);
}

void RootScrollView::protocolFinish(const Dictionary& answer) {
    if (auto d = rootDelegate()) d->freshNetWorkUI(true);
    if (kit::stringAt(answer, "protocol") == kProtocol) {
        const auto p = pageOf(answer);
        if (p) inFlight_.erase(*p);
        if (p == 1) {
            // Only an answer the page can show replaces the cache: a useless one would leave an
            // offline start with nothing.
            if (praseData(answer, true))
                StorageTools::cacheValueWithKey(kCacheKey, Value(kit::json::write(Value(answer))));
            kit::NotificationCenter::defaultCenter().post(kShowNavViewNotification, nullptr);
        } else if (p) {
            const Dictionary* result = dictionaryAt(answer, "result");
            const Dictionary* data = result ? dictionaryAt(*result, "data") : nullptr;
            auto list = data ? videosAt(*data, "data_list") : std::vector<VideoPtr>{};
            // An empty list leaves the tiles and the table alone, and a page already in failed_
            // stays there to be asked for again.
            if (!list.empty()) {
                dataForDictionary_[std::to_string(*p)] = std::move(list);
                failed_.erase(*p);
                refreshUI(*p);
            }
        }
    }
    // The total drives paging in vScrollViewDidEndDragging. It may come as a number or a string;
    // when it is missing or null the previous total stays.
    if (const Dictionary* result = dictionaryAt(answer, "result")) {
        const Value* num = kit::find(*result, "num");
        if (num && !num->isNull() && (num->isNumber() || num->isString())) totalCount_ = num->intValue();
    }
}

void RootScrollView::protocolError(const Dictionary& error) {
    if (kit::stringAt(error, "protocol") != kProtocol) return;
    const auto p = pageOf(error);
    if (!p) return;
    inFlight_.erase(*p);
    if (*p == 1) {
        bool ok = false;
        if (auto text = StorageTools::stringForKey(kCacheKey)) {
            // A cache that no longer reads as an answer counts as no cache.
            auto cached = kit::json::parse(*text);
            // Passing false keeps "freshDate" at the last network answer, so showing cached
            // content doesn't count as a reload.
            if (cached && cached->dictionary()) ok = praseData(*cached->dictionary(), false);
        }
        if (auto d = rootDelegate()) d->freshNetWorkUI(ok);
    } else {
        failed_.insert(*p);
    }
}

bool RootScrollView::praseData(const Dictionary& answer, bool fromNetwork) {
    const Dictionary* result = dictionaryAt(answer, "result");
    const Dictionary* data = result ? dictionaryAt(*result, "data") : nullptr;
    if (!data) return false;
    // The carousel is updated on its own, so it may change even when the tile lists below are
    // unusable and the result is false.
    auto focus = videosAt(*data, "data_focus");
    if (!focus.empty()) {
        foucusArray_ = std::move(focus);
        addFocusMVItemView();
    }
    // The tiles change only when both lists are usable: a half answer must not shift the
    // items that taps look up under the captions already shown.
    auto first = videosAt(*data, "data_first");
    if (first.empty()) return false;
    auto list = videosAt(*data, "data_list");
    if (list.empty()) return false;
    // The order must match the tile indexes: the "data_first" items, then the list. With 5 and 48
    // items, indexes 53 and 54 have no item and refreshUI removes those tiles.
    first.insert(first.end(), list.begin(), list.end());
    otherArray_ = std::move(first);
    dataForDictionary_["1"] = otherArray_;
    failed_.erase(1);
    if (fromNetwork) {
        const double now = kit::RunLoop::main().now();
        StorageTools::saveValueWithKey(kFreshDateKey, Value(kit::Date{now}));
    }
    refreshUI(1);
    return true;
}

void RootScrollView::addFocusMVItemView() {
    if (focusScrollView_) focusScrollView_->configScrollView(this, kStripFrame, foucusArray_);
}

// ---- Filling and pictures

void RootScrollView::refreshUI(int p) {
    const auto* list = pageList(p);
    if (p == 1) page_ = 1; // page 1 clears every later page, so paging starts again at 2
    ViewAnimation::beginAnimations("View Flip");
    ViewAnimation::setAnimationDuration(5.0);
    ViewAnimation::setAnimationCurve(AnimationCurve::Linear);
    // Only the newest page's last item sets the content height. If page 2 answers while page_ is
    // 3, the height must not shrink back to the end of page 2.
    const auto* newest = pageList(page_);
    for (auto& tile : tiles()) {
        if (tile->page() != p) {
            if (p == 1) tile->removeFromSuperview();
            continue;
        }
        if (!list || tile->index() >= int(list->size())) {
            tile->removeFromSuperview();
            continue;
        }
        const Video& item = *(*list)[std::size_t(tile->index())];
        tile->freshLable(item.title, item.singer);
        const double y = tile->frame().y();
        // Measured from the top of the content, not from the scroll offset, so this loads
        // positions 0 to 6 only; refreshFailedUI loads the others once they are on screen.
        if (y >= 0 && y < kScreenHeight && item.bpic) tile->downloagImage(*item.bpic);
        if (newest && tile->page() == page_ && tile->index() == int(newest->size()) - 1)
            updateContentSize(*tile);
    }
    ViewAnimation::commitAnimations();
}

// Tiles only partly visible count as on screen. A page leaves failed_ only when a usable list
// arrives, so a failed retry is tried again on the next call.
void RootScrollView::refreshFailedUI(ScrollView& scrollView) {
    const double top = scrollView.contentOffset().y;
    for (auto& tile : tiles()) {
        const Rect f = tile->frame();
        if (f.y() + f.height() > top && f.y() < top + kScreenHeight) {
            auto item = itemIn(dataForDictionary_, tile->page(), tile->index());
            if (item && item->bpic) tile->downloagImage(*item->bpic);
        }
    }
    // A page still on its way is not asked for twice.
    for (int p : std::vector<int>(failed_.begin(), failed_.end()))
        if (!inFlight_.contains(p)) getFocusData(p);
}

// ---- Paging

void RootScrollView::vScrollViewDidEndDragging(ScrollView& scrollView, bool) {
    // Continues only when the list is dragged past its end: with a height of 4201 the offset must
    // exceed 3433.
    if (scrollView.contentOffset().y <= scrollView.contentSize().height - kScreenHeight) return;
    // The division is done in double so a partial page counts: 150 items give 4 pages, where
    // integer division would give 3. Before any total is known this is 0 and the end label shows.
    const int pages = int(std::ceil(double(totalCount_) / kPageSize));
    if (page_ < pages) {
        ++page_;
        addMVItemViewWithPage(page_);
        // The label sits just below the old end, where the new page's tiles now are.
        lastLael_->removeFromSuperview();
    } else {
        // Centred on the 1024 width and placed below the content without enlarging it, so it is
        // seen only while the list is pulled past its end.
        lastLael_->setFrame({312, contentSize().height + 10, 400, 30});
        addSubview(lastLael_);
        kit::Analytics::shared().event("showAllRecommend");
    }
}

// ---- Client attachment

void RootScrollView::detachClient() {
    attached_ = false;
    if (protocolTools_) protocolTools_->setDelegate({});
    inFlightAtDetach_ = inFlight_;
}

bool RootScrollView::attachClient() {
    attached_ = true;
    if (protocolTools_) protocolTools_->setDelegate(self());
    bool firstPageLost = false;
    // Answers dropped while detached are not coming back: those pages are asked again.
    for (int p : inFlightAtDetach_) {
        if (!inFlight_.contains(p)) continue;
        // Must be erased here: refreshFailedUI skips pages in flight, so a page whose answer was
        // dropped would never be asked for again.
        inFlight_.erase(p);
        if (p == 1)
            firstPageLost = true;
        else
            failed_.insert(p);
    }
    inFlightAtDetach_.clear();
    return firstPageLost;
}

// ---- Taps, long presses and the highlight

void RootScrollView::playVideo(int index) {
    if (index < 0 || index >= int(foucusArray_.size())) return;
    if (auto d = rootDelegate()) d->gotoPlayer(foucusArray_[std::size_t(index)]);
}

// The item is looked up at the tap, not stored with the button, so a refilled tile plays what it
// now shows. A tile whose page has no answer yet ignores the tap.
void RootScrollView::goToPlayer(Button& button) {
    auto* tile = dynamic_cast<MVItemView*>(button.superviewPtr());
    if (!tile) return;
    auto item = itemIn(dataForDictionary_, tile->page(), tile->index());
    if (!item) return;
    if (auto d = rootDelegate()) d->gotoPlayer(item);
}

// The list owns the view and its gesture, so the handler holds the list weakly to avoid a cycle.
void RootScrollView::addPressGesture(View& view) {
    std::weak_ptr<RootScrollView> weak = self();
    addTilePress(view, weak, [weak](GestureRecognizer& r) {
        if (auto self = weak.lock()) self->longPressedOncell(r);
    });
}

void RootScrollView::longPressedOncell(GestureRecognizer& recognizer) {
    View* view = recognizer.view();
    auto* tile = dynamic_cast<MVItemView*>(view);
    const bool onCarousel = focusScrollView_ && view == focusScrollView_.get();
    if (!tile && !onCarousel) return;
    // The press highlight and the carousel's pause, around what the delegate hears.
    switch (recognizer.state()) {
    case GestureState::Began:
        if (focusScrollView_) focusScrollView_->stopTimer();
        if (tile) {
            setFoucusState(tile, 1);
            std::weak_ptr<MVItemView> weakTile = std::static_pointer_cast<MVItemView>(tile->sharedFromThis());
            std::weak_ptr<RootScrollView> weak = self();
            // The highlight goes off after half a second even if the finger stays down. Both
            // captures are weak, so a removed tile or list makes this a no-op.
            kit::RunLoop::main().performAfterDelay(weakTile, "changeNormal", kHighlightReturn,
                                                   [weak, weakTile] {
                                                       auto self = weak.lock();
                                                       auto t = weakTile.lock();
                                                       if (self && t) self->changeNormal(*t);
                                                   });
        } else {
            setFoucusState(nullptr, 2);
            if (!foucusArray_.empty()) {
                std::weak_ptr<RootScrollView> weak = self();
                kit::RunLoop::main().performAfterDelay(weak, "changeFoucs", kHighlightReturn, [weak] {
                    if (auto self = weak.lock()) self->changeFoucs();
                });
            }
        }
        break;
    case GestureState::Ended:
    case GestureState::Cancelled:
        // Resets the frame at once, since a press can end before the delayed return has run.
        setFoucusState(tile, tile ? 0 : 3);
        if (focusScrollView_ && (tile || !foucusArray_.empty())) focusScrollView_->startTimer();
        break;
    default:
        break;
    }
    // Every state is reported, including the moves that the switch ignores. The point is in the
    // list's own coordinates. The temporary from rootDelegate() lives to the end of this
    // statement, so its raw pointer stays valid during the call.
    press_.report(
        recognizer, recognizer.locationInView(this),
        [&]() -> VideoPtr {
            if (tile) return itemIn(dataForDictionary_, tile->page(), tile->index());
            // Without a tile the press is on the carousel, so focusScrollView_ is set here. The
            // range check covers an empty foucusArray_.
            const int current = focusScrollView_->pageControl()->currentPage();
            if (current < 0 || current >= int(foucusArray_.size())) return nullptr;
            return foucusArray_[std::size_t(current)];
        },
        rootDelegate().get());
}

void RootScrollView::changeFoucs() {
    setFoucusState(nullptr, 3);
}

void RootScrollView::changeNormal(MVItemView& tile) {
    setFoucusState(&tile, 0);
}

void RootScrollView::setFoucusState(MVItemView* tile, int state) {
    switch (state) {
    case 0:
    case 1:
        // A tile draws its own pressed frame, while the carousel's is shown by swapping its
        // background image.
        if (tile) tile->setFramePressed(state == 1);
        break;
    case 2:
    case 3:
        if (focusScrollView_)
            focusScrollView_->backImageView()->setImage(
                Image::named(state == 2 ? "home_pic_frame1_pressed" : "home_pic_frame1_normal"));
        break;
    default:
        break;
    }
}

} // namespace qelu
