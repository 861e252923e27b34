/*
 * Shows videos as rows of tiles, loaded page by page for a keyword search or a set of category
 * filters. initData comes first, as it makes the table and the request object.
 * addMVItemViewWithPage then asks through getFocusData, and protocolFinish or protocolError takes
 * the answer, updates the store of pages and the total, and reloads the table. Rows are counted
 * from the total and page_, and each tile finds its video by page and index. inFlight_ and failed_
 * record which pages are awaited and which must be asked for again.
 */
#include "src/browse/CategoryView.h"

#include "src/browse/CategoryViewCell.h"
#include "src/browse/MVItemView.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/TextHUD.h"
#include "src/protocol/Tools.h"

#include "kit/base/Json.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace qelu {

using namespace kit::ui;
using kit::Dictionary;
using kit::Value;

namespace {

const Rect kCategoryTableFrame{9, 137, 1006, 635};
const Rect kSearchTableFrame{9, 125, 1024, 635};
const Size kNoResultsSize{304, 109};
constexpr double kNoResultsLift = 180;
// The logo spans y -50 to -11, above the first row, so it comes into sight only when the list is
// pulled down past its top.
constexpr double kLogoWidth = 162, kLogoHeight = 39, kLogoY = -50;
const Color kEndTextColor{1.0, 0.901, 0.749, 1.0};
const Rect kEndLabelFrame{312, 0, 400, 30};
constexpr double kEndLabelGap = 10;
// The table is 635 points tall: the end is reached within 4 points of the last row.
constexpr double kEndReach = 639;

// Null both when the result is missing and when it is not a dictionary, so callers need one check.
const Dictionary* resultOf(const Dictionary& callback) {
    const Value* result = kit::find(callback, "result");
    return result ? result->dictionary() : nullptr;
}

// A total as the server gives it: a number or its text; none when missing or the null marker.
// A negative total counts as none at all.
std::optional<int> totalOf(const Dictionary& result) {
    const Value* num = kit::find(result, "num");
    if (!num || num->isNull() || !(num->isNumber() || num->isString())) return std::nullopt;
    return std::max(0, num->intValue());
}

} // namespace

// The list has to be owned by a shared_ptr: initData and the tile handlers pass on weak_from_this,
// which is empty without such an owner.
std::shared_ptr<CategoryView> CategoryView::create() {
    return std::make_shared<CategoryView>();
}

CategoryView::~CategoryView() {
    if (protocolTools_) protocolTools_->setDelegate({});
    // The overlay hangs in the key window, not in the table, so it would outlast the list if it
    // were not hidden here.
    if (hud_) hud_->hide(false);
}

// ---- Set-up

void CategoryView::initData(int type) {
    categoryScrollViewType_ = type;
    page_ = 1;
    // Detaches the former request object, so that late answers to it cannot fill the new list.
    if (protocolTools_) protocolTools_->setDelegate({});
    protocolTools_ = std::make_shared<ProtocolTools>();
    protocolTools_->setDelegate(weak_from_this());
    // The total and the flags for a cached or cancelled first page are not reset here;
    // addMVItemViewWithPage(1) does that when the list starts.
    dataForDictionary_.clear();
    failed_.clear();
    inFlight_.clear();

    tableView_ = std::make_shared<TableView>(type == kTypeCategory ? kCategoryTableFrame : kSearchTableFrame,
                                             TableViewStyle::Plain);
    tableView_->setDataSource(weak_from_this());
    tableView_->setBackgroundColor(Color::clear());
    tableView_->rowHeight = kRowHeight;
    tableView_->separatorStyle = TableViewSeparatorStyle::None;
    tableView_->showsVerticalScrollIndicator = false;
    auto noResults = std::make_shared<ImageView>(Rect({0, 0}, kNoResultsSize));
    noResults->setImage(Image::named("_text_no-results"));
    noResults->setTag(kNoResultsTag);
    noResults->setHidden(true);
    // Centred on the table's own centre (as its frame gives it) moved up.
    const Rect f = tableView_->frame();
    // For the category table this gives x = 9 + 503 = 512 and y = 137 + 317.5 - 180 = 274.5.
    noResults->setCenter({f.x() + f.width() / 2, f.y() + f.height() / 2 - kNoResultsLift});
    tableView_->addSubview(noResults);

    isFirstShow_ = false;

    lastLael_ = std::make_shared<Label>();
    lastLael_->setBackgroundColor(Color::clear());
    lastLael_->setText(kEndText);
    lastLael_->setTextAlignment(TextAlignment::Center);
    lastLael_->setTextColor(kEndTextColor);

    logoImageView_ = std::make_shared<ImageView>(
        Rect((tableView_->bounds().width() - kLogoWidth) / 2, kLogoY, kLogoWidth, kLogoHeight));
    logoImageView_->setImage(Image::named("down_logo"));
    tableView_->addSubview(logoImageView_);
}

// Clears the filters only. The tiles on screen stay until addMVItemViewWithPage(1) loads the list
// again, now with empty ids.
void CategoryView::freshData() {
    area_id_.clear();
    style_id_.clear();
    singer_id_.clear();
    language_id_.clear();
}

std::shared_ptr<View> CategoryView::noResultsView() const {
    // Found by its tag, so no member has to hold it; null before initData has made the table.
    return tableView_ ? tableView_->viewWithTag(kNoResultsTag) : nullptr;
}

// ---- Loading

void CategoryView::dropRequests() {
    if (protocolTools_) protocolTools_->cancelAllProtocolRequest();
    // The pages must be forgotten along with their requests, because retryFailedPages skips a page
    // that still counts as awaited.
    inFlight_.clear();
}

// Page 1 starts a new list and throws away the old one; a later page adds to what is there. The
// caller raises page_ before asking for a later page.
void CategoryView::addMVItemViewWithPage(int p) {
    if (p == 1) {
        // The list starts over: what the old list still waits for must never land in it.
        dropRequests();
        page_ = 1;
        dataForDictionary_.clear();
        failed_.clear();
        totalCount_ = 0;
        firstPageCancelled_ = false;
        showsCachedPage_ = false;
    }
    // Comes before the request so the table changes at once: for page 1 the total is 0 and the
    // rows vanish, for a later page its rows appear as blank tiles until the answer fills them.
    tableView_->reloadData();
    getFocusData(p);
}

// Sends the request for one page without touching page_ or the stored pages, which lets
// retryFailedPages use it for a page in the middle of the list.
void CategoryView::getFocusData(int p) {
    if (auto noResults = noResultsView()) noResults->setHidden(true);
    if (p == 1) showToast(kLoadingText);
    // The start is a zero-based video index: page 1 starts at 0, page 3 at 2 * kPageSize.
    const Value start(std::to_string((p - 1) * kPageSize));
    const Value count(std::to_string(kPageSize));
    const Value pageText(std::to_string(p));
    if (categoryScrollViewType_ == kTypeSearch) {
        // Only the newest search answers; its own later pages don't cancel each other.
        if (p == 1) dropRequests();
        // Noted after dropRequests, which empties the set, and before sending, so that an answer
        // or a cancel finds the page there.
        inFlight_.insert(p);
        protocolTools_->requestProtocolSignWithParams(
            kit::Params{{"type", Value("get_search_videos")},
                        {"app_type", Value("ipad")},
                        {"keyword", Value(keyWord_)},
                        {"start", start},
                        {"num", count}}
                .dictionary(),
            kit::Params{{"protocol", Value(kSearchProtocol)}, {"page", pageText}}.dictionary());
    } else if (categoryScrollViewType_ == kTypeCategory) {
        // Nothing is dropped on this path; for page 1, addMVItemViewWithPage has already done so.
        inFlight_.insert(p);
        protocolTools_->requestProtocolSignWithParams(
            kit::Params{{"type", Value("get_mv_videos")},
                        {"app_type", Value("ipad")},
                        {"area_id", Value(area_id_)},
                        {"style_id", Value(style_id_)},
                        {"singer_id", Value(singer_id_)},
                        {"language_id", Value(language_id_)},
                        {"start", start},
                        {"num", count}}
                .dictionary(),
            kit::Params{{"protocol", Value(kCategoryProtocol)}, {"page", pageText}}.dictionary());
    }
}

void CategoryView::cancleRequest() {
    // A cancelled request never answers: unless it is remembered here, its rows stay blank for
    // the life of the list.
    for (int p : inFlight_) {
        // Page 1 gets a flag of its own because coming back to it means starting the whole list
        // over, while a later page is asked for singly. With pages 1 and 3 on their way, the flag
        // is set and 3 goes into failed_.
        if (p == 1)
            firstPageCancelled_ = true;
        else
            failed_.insert(p);
    }
    // Has to follow the loop, as it empties the set the loop reads.
    dropRequests();
}

void CategoryView::askAgainOnReturn() {
    // Starting over also clears failed_, so the single retries are not needed in this case.
    if (firstPageCancelled_) {
        addMVItemViewWithPage(1);
        return;
    }
    retryFailedPages();
}

// ---- Answers

void CategoryView::endRequest(std::optional<NetworkResultType> firstPageFailure) {
    // A value means that the first page failed, and how. Every other end, a failed later page
    // included, is reported as nullopt.
    if (auto d = categoryDelegate()) d->protocolEnd(firstPageFailure);
}

// Files an answer under its page and redraws. Each way out calls endRequest once, so the delegate
// hears of the end even when the answer has no list, no page or another protocol.
void CategoryView::protocolFinish(const Dictionary& answer) {
    hideToast();
    const auto protocol = kit::stringAt(answer, "protocol");
    const auto p = pageOf(answer);
    // From here on the page may be asked for again.
    if (p) inFlight_.erase(*p);
    const Dictionary* result = resultOf(answer);
    const Value* data = result ? kit::find(*result, "data") : nullptr;
    const bool hasList = data && data->isArray();

    if (protocol == kCategoryProtocol && p) {
        if (!hasList) {
            // Nothing to show, yet the request has ended; a later page is asked again.
            if (*p != 1) failed_.insert(*p);
            endRequest(std::nullopt);
            return;
        }
        auto videos = Video::videosWithDictionary(data);
        auto noResults = noResultsView();
        // An empty first page brings up the no-results picture. It is still stored below as an
        // empty list, which makes fillCell hide its tiles instead of showing them as waiting.
        if (data->array()->empty() && *p == 1) {
            if (noResults) noResults->setHidden(false);
            tableView_->reloadData();
        } else if (noResults) {
            noResults->setHidden(true);
        }
        if (*p == 1) {
            showsCachedPage_ = false;
            // Only a full first page is cached, so a short result leaves the earlier cache in
            // place. The whole answer is written, since readCachedFirstPage looks for the result
            // and its data inside it. The size must be read before the videos are moved away
            // below.
            if (videos.size() >= std::size_t(kPageSize))
                StorageTools::cacheValueWithKey(kCacheKey, Value(kit::json::write(Value(answer))));
        }
        dataForDictionary_[std::to_string(*p)] = std::move(videos);
        failed_.erase(*p);
        // An answer without a total leaves the former one standing. The cap bounds the rows and so
        // the pages that scrolling can reach.
        if (auto total = totalOf(*result)) totalCount_ = std::min(*total, kCategoryTotalCap);
        tableView_->reloadData();
        endRequest(std::nullopt);
        return;
    }
    if (protocol == kSearchProtocol && p) {
        // A search page is stored only when it holds videos, but the total below is taken either
        // way: a total of 0 leaves the table without rows.
        if (hasList && !data->array()->empty()) {
            dataForDictionary_[std::to_string(*p)] = Video::videosWithDictionary(data);
            failed_.erase(*p);
        }
        if (auto total = result ? totalOf(*result) : std::nullopt) totalCount_ = *total;
        tableView_->reloadData();
        endRequest(std::nullopt);
        return;
    }
    endRequest(std::nullopt);
}

void CategoryView::readCachedFirstPage() {
    auto stored = StorageTools::valueForKey(kCacheKey);
    const std::string* text = stored ? stored->string() : nullptr;
    if (!text) return;
    // A cache that no longer reads as a first page counts as no cache.
    auto parsed = kit::json::parse(*text);
    const Dictionary* cached = parsed ? parsed->dictionary() : nullptr;
    const Dictionary* result = cached ? resultOf(*cached) : nullptr;
    const Value* data = result ? kit::find(*result, "data") : nullptr;
    if (!data || !data->isArray()) return;
    // Stored like a live first page, so the tiles draw it with no special case.
    dataForDictionary_["1"] = Video::videosWithDictionary(data);
    // Without a total the row count is 0, and the cached videos stay out of sight.
    totalCount_ = totalOf(*result).value_or(0);
    // Makes the next paging start over at page 1, as the cached videos may belong to other
    // filters.
    showsCachedPage_ = true;
    tableView_->reloadData();
}

void CategoryView::protocolError(const Dictionary& error) {
    hideToast();
    const auto p = pageOf(error);
    if (p) inFlight_.erase(*p);
    std::optional<NetworkResultType> firstPageFailure;
    // An error that names no page compares unequal to 1, so it is handled as a plain end of the
    // request.
    if (p == 1) {
        // Only the category list writes a cache, so a search has nothing to fall back on.
        if (categoryScrollViewType_ == kTypeCategory) readCachedFirstPage();
        if (!isFirstShow_)
            if (auto d = categoryDelegate()) d->protocolError();
        const Value* type = kit::find(error, "NetworkResultType");
        // An error without a result type counts as a failed request.
        firstPageFailure = NetworkResultType(type ? type->intValue() : int(NetworkResultRequestFailed));
    }
    endRequest(firstPageFailure);
    // Later category pages wait in failed_ for the next retry. The first page is left out, as its
    // failure goes to the delegate.
    if (kit::stringAt(error, "protocol") == kCategoryProtocol && p && *p != 1) failed_.insert(*p);
}

// ---- Rows

int CategoryView::rowCount(int totalCount, int page) {
    if (totalCount <= 0) return 0;
    // With a total of 2 * kPageSize + 1, the quotient plus one is 3. On pages 1 and 2 the table
    // has page * kRowsPerPage rows; from page 3 on it has just enough for the total, rounded up so
    // that a single leftover tile still gets a row.
    if (page >= totalCount / kPageSize + 1) return (totalCount + kTilesPerRow - 1) / kTilesPerRow;
    return page * kRowsPerPage;
}

int CategoryView::numberOfRows(TableView&, int) {
    return rowCount(totalCount_, page_);
}

void CategoryView::prepareCell(TableViewCell& cell) {
    auto& row = static_cast<CategoryViewCell&>(cell);
    // The list holds the table, which holds the rows; a strong reference in the tile handlers
    // would keep the list alive through its own buttons.
    std::weak_ptr<CategoryView> weak = weak_from_this();
    // Once per tile, when the row is made: reused rows keep their recognisers and targets.
    for (int i = 0; i < CategoryViewCell::kTileCount; ++i) {
        auto& tile = *row.tile(i);
        tile.button()->addTarget(
            weak, "goToPlayer",
            [weak](Control& sender, const Touch*) {
                if (auto self = weak.lock()) self->goToPlayer(static_cast<Button&>(sender));
            },
            ControlEventTouchUpInside);
        addPressGesture(tile);
    }
}

void CategoryView::fillCell(TableViewCell& cell, int row) {
    auto& tiles = static_cast<CategoryViewCell&>(cell);
    // Rows count through all pages, tile indices start again on each one. Row kRowsPerPage + 1 is
    // the second row of page 2, so its first tile has index kTilesPerRow.
    const int p = row / kRowsPerPage + 1;
    const int first = (row % kRowsPerPage) * kTilesPerRow;
    const auto* list = pageList(p);
    // Tiles that only pass by fetch nothing: while the table moves, only pictures already in
    // memory show.
    const bool moving = tableView_->isDragging() || tableView_->isDecelerating();
    for (int i = 0; i < CategoryViewCell::kTileCount; ++i) {
        auto& tile = *tiles.tile(i);
        const int index = first + i;
        // Set before any branch, because taps, long presses and the later picture loading find the
        // video by these two numbers. A reused tile would otherwise point at its former video.
        tile.setPage(p);
        tile.setIndex(index);
        // The page has not arrived: the tiles stay visible but are reset, as a reused row may
        // still show other videos.
        if (!list) {
            tile.setHidden(false);
            tile.freshItem();
            continue;
        }
        // Past the end of a page that did arrive there is nothing to wait for, so the tile is
        // hidden.
        if (index >= int(list->size())) {
            tile.setHidden(true);
            continue;
        }
        tile.setHidden(false);
        const Video& item = *(*list)[std::size_t(index)];
        if (moving || !item.mpic)
            tile.downloadImageForSort(item.mpic.value_or(""));
        else
            tile.downloagImage(*item.mpic);
        tile.freshLable(item.title, item.singer);
    }
}

std::shared_ptr<TableViewCell> CategoryView::cellForRow(TableView& table, const kit::ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell(CategoryViewCell::kReuseIdentifier);
    if (!cell) {
        cell = std::make_shared<CategoryViewCell>(CellStyle::Default, CategoryViewCell::kReuseIdentifier);
        prepareCell(*cell);
    }
    cell->selectionStyle = CellSelectionStyle::None;
    fillCell(*cell, path.row);
    return cell;
}

// Makes up for the pictures fillCell held back while the table moved. The tiles remember their
// page and index, so the rows need not be filled again.
void CategoryView::loadImagesForOnscreenRows() {
    if (!tableView_) return;
    for (const auto& path : tableView_->indexPathsForVisibleRows()) {
        auto cell = std::dynamic_pointer_cast<CategoryViewCell>(tableView_->cellForRow(path));
        if (!cell) continue;
        for (int i = 0; i < CategoryViewCell::kTileCount; ++i) {
            auto& tile = *cell->tile(i);
            auto item = itemIn(dataForDictionary_, tile.page(), tile.index());
            if (!item) continue;
            tile.setHidden(false);
            if (item->mpic) tile.downloagImage(*item->mpic);
        }
    }
}

// ---- Paging and retries

void CategoryView::vScrollViewDidEndDragging(ScrollView& scrollView, bool) {
    // Without a network page_ must not grow, or the table would gain rows that nothing fills.
    if (!Tools::isNetworkAvailable()) return;
    const double height = scrollView.contentSize().height;
    // With content 2000 points tall, the offset has to pass 1361; the table comes to rest at the
    // bottom at 1365.
    if (scrollView.contentOffset().y <= height - kEndReach) return;
    // Rounded up: 2 * kPageSize + 1 videos make 3 pages, and a total of 0 makes none.
    const int last = (totalCount_ + kPageSize - 1) / kPageSize;
    if (page_ < last) {
        // The end text lies just below the old content, where the new rows are about to appear.
        lastLael_->removeFromSuperview();
        // After the cached first page (of whatever filters) the list starts over with the
        // filters set now, rather than adding their page 2 to it.
        if (showsCachedPage_) {
            addMVItemViewWithPage(1);
            return;
        }
        // Raised before the call, as the reload inside it counts the rows by page_.
        ++page_;
        addMVItemViewWithPage(page_);
    } else if (page_ != 1) {
        lastLael_->setFrame(
            {kEndLabelFrame.x(), height + kEndLabelGap, kEndLabelFrame.width(), kEndLabelFrame.height()});
        tableView_->addSubview(lastLael_);
    }
}

void CategoryView::downloadImage(ScrollView&) {
    loadImagesForOnscreenRows();
    retryFailedPages();
}

// Walks over a copy, since an answer that arrives during getFocusData may change failed_. A page
// leaves the set only when its videos arrive or the list starts over, so a failed retry is tried
// again next time.
void CategoryView::retryFailedPages() {
    // A page still on its way is not asked for twice.
    for (int p : std::vector<int>(failed_.begin(), failed_.end()))
        if (!inFlight_.contains(p)) getFocusData(p);
}

// ---- The loading overlay

void CategoryView::showToast(const std::string& text) {
    // Overlays left on the table or the window are removed first, so the texts do not pile up.
    if (tableView_) ProgressHUD::hideAllHUDsForView(*tableView_, false);
    auto window = keyWindow();
    if (!window) return;
    ProgressHUD::hideAllHUDsForView(*window, false);
    hud_ = showTextHUD(*window, text);
    // The overlay covers the window while page 1 loads, but the controls beneath must stay usable.
    hud_->passThroughTouches = true;
    hud_->removeFromSuperViewOnHide = true;
    isHud_ = true;
}

void CategoryView::hideToast() {
    // Each answer calls this, also those for later pages, which put up no overlay of their own.
    if (!isHud_) return;
    isHud_ = false;
    if (hud_) hud_->hide(true);
    hud_.reset();
}

// ---- Taps and long presses

void CategoryView::goToPlayer(Button& button) {
    // The button must sit directly in its tile; with any other parent, or while the tile's page
    // has not arrived, the tap does nothing.
    auto* tile = dynamic_cast<MVItemView*>(button.superviewPtr());
    auto item = tile ? itemIn(dataForDictionary_, tile->page(), tile->index()) : nullptr;
    if (!item) return;
    if (auto d = categoryDelegate()) d->gotoPlayer(item);
}

void CategoryView::addPressGesture(View& tile) {
    std::weak_ptr<CategoryView> weak = weak_from_this();
    addTilePress(tile, weak, [weak](GestureRecognizer& r) {
        if (auto self = weak.lock()) self->longPressedOncell(r);
    });
}

void CategoryView::longPressedOncell(GestureRecognizer& recognizer) {
    auto* tile = dynamic_cast<MVItemView*>(recognizer.view());
    // The lookup captures local variables by reference, so it may be called only while report
    // runs. The temporary pointer from categoryDelegate() keeps the delegate alive for that same
    // time.
    press_.report(
        recognizer, recognizer.locationInView(tableView_.get()),
        [&]() -> VideoPtr {
            return tile ? itemIn(dataForDictionary_, tile->page(), tile->index()) : nullptr;
        },
        categoryDelegate().get());
}

} // namespace qelu
