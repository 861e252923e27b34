/*
 * Loads a list of promotion entries and lays them out as cells in a horizontally paged scroll
 * view. A request, or a scripted answer in its place, ends in loaded() or loadFailed(), which
 * clear loading_ and tell the load delegate. With autoFill_ set, loaded() rebuilds the cells
 * first; otherwise the app calls reloadData() itself. Callbacks that outlive a call are tied to
 * alive_, a token that goes away with the grid, because they use the raw this pointer.
 */
#include "kit/services/PromotionWall.h"

#include "kit/base/Config.h"
#include "kit/base/Json.h"
#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/base/Url.h"
#include "kit/net/HttpRequest.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Image.h"
#include "kit/ui/ScrollView.h"

#include <algorithm>

namespace kit {

namespace {

// Kept as one shared instance, so a script set once applies to every grid until it is replaced or
// reset.
struct WallScript {
    std::optional<PromotionGridView::ScriptedLoad> load;
};

constexpr double kLoadTimeout = 30;

} // namespace

// --- image view

PromotionImageView::PromotionImageView(const ui::Rect& frame) : ui::ImageView(frame) {}

std::shared_ptr<const ui::Image> PromotionImageView::placeholderImage() { return ui::Image::named("um_placeholder"); }

void PromotionImageView::setImageURL(const std::string& url, std::shared_ptr<const ui::Image> placeholder) {
    // Stored before the load starts, since imageLoaded compares against it. An address that isn't
    // http(s) leaves the placeholder showing.
    url_ = url;
    setImage(std::move(placeholder));
    if (!url::isHttp(url)) return;
    auto self = std::dynamic_pointer_cast<PromotionImageView>(sharedFromThis());
    ImageCache::shared()->load(std::static_pointer_cast<ImageLoadTarget>(self), url);
}

void PromotionImageView::imageLoaded(const std::string& url, const ImageBytes& bytes) {
    // A view given a new address can still receive the picture of its former one; the comparison
    // drops that late answer. Bytes that don't decode leave the current image in place.
    if (url != url_ || !bytes) return;
    if (auto image = ui::Image::fromData(*bytes)) setImage(image);
}

// --- the grid

PromotionGridView::PromotionGridView(const ui::Rect& frame, std::string appKey, std::string slotId,
                                     std::weak_ptr<ui::ViewController> presentingController, bool autoFill)
    : ui::View(frame), appKey_(std::move(appKey)), slotId_(std::move(slotId)),
      presenting_(std::move(presentingController)), autoFill_(autoFill) {
    scroll_ = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, frame.size.width, frame.size.height));
    scroll_->pagingEnabled = true;
    scroll_->showsHorizontalScrollIndicator = false;
    scroll_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
}

PromotionGridView::~PromotionGridView() {
    // The request may be held elsewhere and outlive the grid, and its handlers point back here, so
    // they are removed before the members go.
    if (request_) request_->clearHandlersAndCancel();
}

void PromotionGridView::setScriptedLoad(std::optional<ScriptedLoad> script) { kit::shared<WallScript>()->load = std::move(script); }

void PromotionGridView::requestPromoterDataInBackground() {
    // One load at a time: a call during a running load is ignored, and the delegate hears one
    // outcome for both.
    if (loading_) return;
    loading_ = true;
    std::weak_ptr<int> alive = alive_;
    if (auto script = kit::shared<WallScript>()->load) {
        // The script is captured by copy, so changing it while this load waits doesn't alter the
        // answer.
        RunLoop::main().schedule(script->delay, false, alive, [this, script] {
            if (script->entries)
                loaded(*script->entries);
            else
                loadFailed({"UMErrorDomain", 1, "no promotions", {}});
        });
        return;
    }
    const std::string address = Config::current().host("wall") + kEntriesPath + "?appkey=" + url::encodeComponent(appKey_);
    auto request = HttpRequest::make(address);
    request->setTimeout(kLoadTimeout);
    request->setFinishedHandler([this, alive](HttpRequest& r) {
        if (alive.expired()) return;
        auto parsed = json::parse(r.responseData());
        const Value* list = parsed ? parsed->find("entries") : nullptr;
        // An empty array is a good answer and finishes with count 0; a missing or non-array
        // "entries" fails even with status 200.
        if (r.responseStatusCode() != 200 || !list || !list->isArray())
            return loadFailed({"UMErrorDomain", r.responseStatusCode(), "bad answer from the wall", {}});
        std::vector<Dictionary> entries;
        for (const Value& v : *list->array())
            if (const Dictionary* d = v.dictionary()) entries.push_back(*d); // anything else is skipped
        loaded(std::move(entries));
    });
    request->setFailedHandler([this, alive](HttpRequest& r) {
        if (alive.expired() || r.isCancelled()) return;
        loadFailed({"UMErrorDomain", -1, r.error().description, {}});
    });
    request_ = request;
    request->start();
}

void PromotionGridView::loaded(std::vector<Dictionary> entries) {
    // Cleared ahead of the callbacks so that the delegate can start another load from inside
    // loadDidFinish. The cells are rebuilt before it is told, when autoFill_ is on.
    loading_ = false;
    entries_ = std::move(entries);
    if (autoFill_) reloadData();
    if (auto d = loadDelegate_.lock()) d->loadDidFinish(*this, int(entries_.size()));
}

void PromotionGridView::loadFailed(ServiceError error) {
    loading_ = false;
    logWarning("wall", "load failed: " + error.description);
    if (auto d = loadDelegate_.lock()) d->loadDidFail(*this, error);
}

// Maps a cell position to an entry index, row by row: with 3 columns, row 2 and column 1 give 7.
// Positions outside the columns give -1, but the result isn't checked against the entry count, so
// callers must do that.
int PromotionGridView::indexForPosition(int row, int column) const {
    auto source = dataSource_.lock();
    auto* self = const_cast<PromotionGridView*>(this);
    const int columns = source ? std::max(1, source->numberOfColumns(*self)) : 1;
    if (row < 0 || column < 0 || column >= columns) return -1;
    return row * columns + column;
}

void PromotionGridView::reloadData() {
    for (auto& cell : cells_) cell->removeFromSuperview();
    cells_.clear();
    if (!scroll_->superviewPtr()) addSubview(scroll_);
    auto source = dataSource_.lock();
    if (!source) return;
    const int columns = std::max(1, source->numberOfColumns(*this));
    // At least one full row per page, whatever the data source says, which also keeps the
    // divisions below away from zero.
    const int perPage = std::max(columns, source->numberOfEntriesPerPage(*this));
    const int rowsPerPage = std::max(1, perPage / columns);
    const double rowHeight = source->rowHeight(*this);
    const ui::Size page = bounds().size;
    const int count = int(entries_.size());
    // Rounds up, with one page even for an empty list: 10 entries at 9 per page give (10 + 8) / 9
    // = 2 pages.
    const int pages = std::max(1, (count + perPage - 1) / perPage);
    const double cellWidth = page.width / columns;
    // Runs to the end of the last page, past the last entry, so the data source is asked for cells
    // at the empty positions too.
    for (int index = 0; index < pages * perPage; ++index) {
        const int row = index / columns, column = index % columns;
        auto cell = source->cellForPosition(*this, row, column);
        if (!cell) continue;
        cell->setPosition(row, column);
        // With 3 columns and 9 per page, index 10 is row 3, column 1; 3 rows per page put it on
        // page 1, top row, second cell.
        const int p = row / rowsPerPage;
        cell->setFrame({p * page.width + column * cellWidth, (row % rowsPerPage) * rowHeight, cellWidth, rowHeight});
        if (index < count) {
            auto tap = std::make_shared<ui::TapGestureRecognizer>();
            // Holds the index rather than the entry, so a tap uses what entries_ contains at that
            // moment; selectEntry checks the range again.
            tap->addTarget(alive_, [this, index](ui::GestureRecognizer&) { selectEntry(index); });
            cell->addGestureRecognizer(tap);
        }
        // Called once position and frame are set, and for positions without an entry as well, so
        // fillCell must cope with an index beyond the list.
        source->fillCell(*this, *cell, row, column);
        scroll_->addSubview(cell);
        cells_.push_back(cell);
    }
    scroll_->setContentSize({page.width * pages, page.height});
}

void PromotionGridView::selectEntry(int index) {
    if (index < 0 || index >= int(entries_.size())) return;
    // A copy, because opening the address or the delegate call may lead to entries_ being changed
    // while the entry is still in use.
    const Dictionary entry = entries_[std::size_t(index)];
    // The wall opens its entry itself, but only web and store addresses.
    if (auto link = stringAt(entry, "url")) {
        auto& app = Application::shared();
        if (url::isHttp(*link) || app.canOpenURL(*link)) app.openURL(*link);
    }
    // The delegate is told even when the entry has no address or it wasn't opened.
    if (auto d = delegate_.lock()) d->didSelectEntry(*this, index, entry);
}

} // namespace kit
