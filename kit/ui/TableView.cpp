/*
 * Shows a long list of rows while keeping cells only for those on screen. computeGeometry asks the
 * data source and delegate for counts and heights and stores every row's top and height. tile then
 * compares these with the bounds, moves cells that left the screen to the reuse lists and asks the
 * data source for the missing ones. Offset changes and layout run tile again, but changed data
 * needs reloadData, which rebuilds the geometry first. Touches drive selection and a swipe
 * recognizer drives the delete button, both finding their row through the same stored geometry.
 */
#include "kit/ui/TableView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Graphics.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <algorithm>

namespace kit::ui {

// --- cells ---

TableViewCell::TableViewCell(CellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseId_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::whiteColor());
    content_ = std::make_shared<View>(bounds());
    // Keeps the content view in step with the cell when its frame changes from the 320 by 44 start
    // size.
    content_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    addSubview(content_);
}

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!text_) {
        // A starting frame only: at 320 wide it gives 290 points with a 15-point margin on each
        // side. The max keeps the width from going negative in a narrow cell, and layoutSubviews
        // sets the frame anew later.
        text_ = std::make_shared<Label>(Rect(15, 0, std::max(0.0, bounds().width() - 30), bounds().height()));
        text_->setFont(Font::boldSystemFont(18));
        content_->addSubview(text_);
    }
    return text_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    if (!detail_) {
        detail_ = std::make_shared<Label>(Rect(15, bounds().height() / 2, std::max(0.0, bounds().width() - 30),
                                               bounds().height() / 2));
        detail_->setFont(Font::systemFont(14));
        detail_->setTextColor(Color::gray());
        content_->addSubview(detail_);
    }
    return detail_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!image_) {
        // Starts empty, because layoutSubviews sizes it from its image and leaves it alone while
        // there is none.
        image_ = std::make_shared<ImageView>(Rect(0, 0, 0, 0));
        content_->addSubview(image_);
    }
    return image_;
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (background_) background_->removeFromSuperview();
    background_ = std::move(v);
    if (background_) {
        background_->setFrame(bounds());
        // Index 0 pushes a selected background that is already there up by one, so the two setters
        // give the same stacking in whichever order they are called.
        insertSubview(background_, 0);
    }
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
    if (selectedBackground_) selectedBackground_->removeFromSuperview();
    selectedBackground_ = std::move(v);
    if (selectedBackground_) {
        selectedBackground_->setFrame(bounds());
        selectedBackground_->setHidden(!(selected_ || highlighted_));
        insertSubview(selectedBackground_, background_ ? 1 : 0);
    }
}

void TableViewCell::setSelected(bool on, bool) {
    selected_ = on;
    // The selected background shows for either state, so ending a highlight does not hide it on a
    // cell that is still selected. Style None keeps it hidden in both.
    if (selectedBackground_) selectedBackground_->setHidden(!(selected_ || highlighted_) || selectionStyle == CellSelectionStyle::None);
    if (text_) text_->setHighlighted(on && selectionStyle != CellSelectionStyle::None);
    markRenderDirty();
}

void TableViewCell::setHighlighted(bool on, bool) {
    highlighted_ = on;
    if (selectedBackground_) selectedBackground_->setHidden(!(selected_ || highlighted_) || selectionStyle == CellSelectionStyle::None);
    markRenderDirty();
}

void TableViewCell::setEditing(bool on, bool) {
    editing_ = on;
    setNeedsLayout();
}

void TableViewCell::layoutSubviews() {
    const Rect b = bounds();
    // The width is read back from the button's own frame, so the 82 points given at creation
    // survive repeated layouts. Without a button it is 0 and the content view gets the full width.
    const double deleteWidth = deleteButton_ ? deleteButton_->frame().width() : 0;
    content_->setFrame({0, 0, std::max(0.0, b.width() - deleteWidth), b.height()});
    if (background_) background_->setFrame(b);
    if (selectedBackground_) selectedBackground_->setFrame(b);
    if (deleteButton_) deleteButton_->setFrame({b.width() - deleteWidth, 0, deleteWidth, b.height()});
    const Rect c = content_->bounds();
    // x is where the labels start. With an image 30 wide it becomes 15 + 30 + 15 = 60; in a
    // 320-point cell showing the 82-point button the content is 238 wide, which leaves the text
    // 238 - 60 - 15 = 163.
    double x = 15;
    if (image_ && image_->image()) {
        const Size s = image_->image()->size();
        image_->setFrame({15, (c.height() - s.height) / 2, s.width, s.height});
        x += s.width + 15;
    }
    if (text_) {
        // Only a subtitle cell with both labels splits its height, 22 points each in a 44-point
        // cell. Otherwise the text label takes the whole height.
        if (detail_ && style_ == CellStyle::Subtitle) {
            text_->setFrame({x, 0, std::max(0.0, c.width() - x - 15), c.height() / 2});
            detail_->setFrame({x, c.height() / 2, std::max(0.0, c.width() - x - 15), c.height() / 2});
        } else {
            text_->setFrame({x, 0, std::max(0.0, c.width() - x - 15), c.height()});
        }
    }
}

void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> onDelete) {
    // Removes an earlier button first, so a cell holds one at most.
    hideDeleteConfirmation();
    auto b = std::make_shared<Button>(Rect(0, 0, 82, bounds().height()));
    b->setTitle(title);
    b->setTitleColor(Color::whiteColor());
    b->setBackgroundColor(Color(1, 0.231, 0.188, 1));
    b->addAction(ControlEventTouchUpInside, [onDelete = std::move(onDelete)](Control&, const Touch*) { onDelete(); });
    deleteButton_ = b;
    addSubview(b);
    // Lays out directly instead of waiting for the next pass, so the content view narrows and the
    // button reaches the right edge at once.
    layoutSubviews();
}

void TableViewCell::hideDeleteConfirmation() {
    if (!deleteButton_) return;
    deleteButton_->removeFromSuperview();
    deleteButton_.reset();
    layoutSubviews();
}

// --- table ---

namespace {
// Lets the table's delete swipe begin only on rows that can be deleted, so other swipes
// (page changes) get the drags it does not want.
class SwipeGate : public GestureRecognizerDelegate {
public:
    explicit SwipeGate(TableView* t) : table(t) {}
    bool gestureRecognizerShouldBegin(GestureRecognizer& r) override {
        // In editing mode the swipe is refused for the whole table. table is null once the table
        // has been destroyed.
        if (!table || table->isEditing()) return false;
        auto ip = table->indexPathForRowAtPoint(r.locationInView(table));
        return ip && table->canSwipeToDelete(*ip);
    }
    TableView* table;
};
} // namespace

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    alwaysBounceVertical = true;
    setBackgroundColor(Color::whiteColor());
    swipe_ = std::make_shared<SwipeGestureRecognizer>();
    swipe_->direction = SwipeLeft;
    swipeGate_ = std::make_shared<SwipeGate>(this);
    swipe_->setDelegate(std::static_pointer_cast<GestureRecognizerDelegate>(swipeGate_));
    // Capturing this does not keep the table alive, whereas a shared pointer held by its own
    // recognizer would form a cycle.
    swipe_->addAction([this](GestureRecognizer& r) { swiped(r); });
    addGestureRecognizer(swipe_);
}

TableView::~TableView() {
    // The gate is held by shared pointer and may outlive the table if something else holds it too,
    // so its raw pointer is cleared here.
    if (swipeGate_) static_cast<SwipeGate*>(swipeGate_.get())->table = nullptr;
}

void TableView::setTableDelegate(std::weak_ptr<TableViewDelegate> d) {
    tableDelegate_ = d;
    // The same object also receives the scroll view's callbacks. Neither pointer owns it, so the
    // caller must keep it alive.
    setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
}

void TableView::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        insertSubview(backgroundView_, 0);
    }
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (header_) header_->removeFromSuperview();
    header_ = std::move(v);
    if (header_) addSubview(header_);
    // The header's height shifts every row top, so the whole geometry has to be rebuilt.
    reloadData();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (footer_) footer_->removeFromSuperview();
    footer_ = std::move(v);
    if (footer_) addSubview(footer_);
    reloadData();
}

int TableView::numberOfRows(int section) const {
    if (section < 0 || section >= int(sections_.size())) return 0;
    return int(sections_[std::size_t(section)].size());
}

double TableView::heightOf(const IndexPath& ip) {
    if (auto d = tableDelegate_.lock())
        if (auto h = d->heightForRow(*this, ip)) return *h;
    return rowHeight;
}

// Walks all rows from top to bottom, with y as the running edge. With a header 50 high, rows of 44
// and 60 and a footer of 20, the tops are 50 and 94, the footer sits at 154 and the content is 174
// high. Height callbacks run for every row, visible or not, and while they run sections_ holds
// only the sections already finished.
void TableView::computeGeometry() {
    sections_.clear();
    heights_.clear();
    auto ds = dataSource_.lock();
    double y = header_ ? header_->frame().height() : 0;
    // The header keeps the height its owner gave it and only its width follows the table, so that
    // height must be set before the view is handed over.
    if (header_) header_->setFrame({0, 0, bounds().width(), header_->frame().height()});
    // Without a live data source the table has no sections. Negative counts are treated as zero
    // here and for rows.
    const int ns = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    for (int s = 0; s < ns; ++s) {
        std::vector<double> tops, hs;
        const int nr = std::max(0, ds->numberOfRows(*this, s));
        tops.reserve(std::size_t(nr));
        for (int r = 0; r < nr; ++r) {
            const double h = heightOf({s, r});
            tops.push_back(y);
            hs.push_back(h);
            y += h;
        }
        sections_.push_back(std::move(tops));
        heights_.push_back(std::move(hs));
    }
    if (footer_) {
        footer_->setFrame({0, y, bounds().width(), footer_->frame().height()});
        y += footer_->frame().height();
    }
    contentHeight_ = y;
    setContentSize({bounds().width(), y});
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
    // The button goes before the cell is stored, since its action is bound to the row the cell is
    // leaving.
    cell->hideDeleteConfirmation();
    cell->removeFromSuperview();
    reuse_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::reloadData() {
    // Every visible cell is put up for reuse before tile runs, so the data source can dequeue
    // these same cells for the new content instead of making more.
    for (auto& [ip, cell] : visible_) enqueue(cell);
    visible_.clear();
    swipedRow_.reset();
    computeGeometry();
    // The selection is kept by position, not by content: row 5 stays selected as long as the
    // section still has a row 5, and is dropped otherwise.
    if (selected_ && (selected_->section >= numberOfSections() || selected_->row >= numberOfRows(selected_->section)))
        selected_.reset();
    // Rows past a shrunken end: pull the offset back.
    const Point mx = maximumContentOffset();
    // With a 400-point table, no insets and content shrunk to 500, the largest offset is 100, so
    // an offset of 900 comes back to 100. During a drag the offset is left alone.
    if (contentOffset().y > mx.y && !isDragging()) applyOffset({contentOffset().x, mx.y});
    // Needed even when the offset did not move, because all cells were taken away above.
    tile();
}

// Hands out the cell stored last for the identifier, or null when none waits, in which case the
// data source has to make one. Selection and highlight are cleared before prepareForReuse, so an
// override starts from a plain cell.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto it = reuse_.find(identifier);
    if (it == reuse_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->setSelected(false, false);
    cell->setHighlighted(false, false);
    cell->prepareForReuse();
    return cell;
}

// A cell that has been dequeued but not yet placed by tile is in neither container and is not
// counted.
std::size_t TableView::liveCellCount() const {
    std::size_t n = visible_.size();
    for (auto& [k, v] : reuse_) n += v.size();
    return n;
}

// An unknown path gives an empty rect, which tile and scrollToRow use as the sign that the row is
// not there.
Rect TableView::rectForRow(const IndexPath& ip) const {
    if (ip.section < 0 || ip.section >= int(sections_.size())) return {};
    const auto& tops = sections_[std::size_t(ip.section)];
    if (ip.row < 0 || ip.row >= int(tops.size())) return {};
    return {0, tops[std::size_t(ip.row)], bounds().width(), heights_[std::size_t(ip.section)][std::size_t(ip.row)]};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    for (int s = 0; s < int(sections_.size()); ++s) {
        const auto& tops = sections_[std::size_t(s)];
        // Finds the first top beyond the point; the row before it is the candidate. With rows 44
        // high, y = 44 gives index 2 and so row 1: a shared edge belongs to the lower row. The
        // height check below then rejects points past the section's last row.
        auto it = std::upper_bound(tops.begin(), tops.end(), p.y);
        if (it == tops.begin()) continue;
        const int r = int(it - tops.begin()) - 1;
        if (p.y < tops[std::size_t(r)] + heights_[std::size_t(s)][std::size_t(r)] && p.x >= 0 &&
            p.x < bounds().width())
            return IndexPath{s, r};
    }
    return std::nullopt;
}

// Brings visible_ in line with the bounds, whose origin is the scroll offset. Cells that left go
// first, so that cellForRow can dequeue them for the rows coming in.
void TableView::tile() {
    // Callbacks made below may change the offset and so call tile again. The nested call returns
    // at once, leaving visible_ alone while the outer one works on it.
    if (tiling_) return;
    tiling_ = true;
    auto ds = dataSource_.lock();
    const Rect visibleRect = bounds();
    const double top = visibleRect.y(), bottom = visibleRect.y() + visibleRect.height();
    for (auto it = visible_.begin(); it != visible_.end();) {
        const Rect r = rectForRow(it->first);
        // The empty rect covers rows that no longer exist. A row that merely touches an edge
        // counts as off screen.
        if (r.isEmpty() || r.maxY() <= top || r.minY() >= bottom) {
            enqueue(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    if (ds) {
        for (int s = 0; s < int(sections_.size()); ++s) {
            const auto& tops = sections_[std::size_t(s)];
            auto first = std::upper_bound(tops.begin(), tops.end(), top);
            // Steps back to the row that contains the top edge. With rows 44 high and an offset of
            // 100, upper_bound stops at index 3 (top 132), so the loop starts at row 2, which
            // spans 88 to 132. The max covers a section that begins below the edge.
            int r = std::max(0, int(first - tops.begin()) - 1);
            for (; r < int(tops.size()) && tops[std::size_t(r)] < bottom; ++r) {
                const IndexPath ip{s, r};
                const Rect rr = rectForRow(ip);
                // When a section ends above the screen, the loop starts at its last row, which is
                // skipped here. Rows that already have a cell keep it.
                if (rr.maxY() <= top || visible_.count(ip)) continue;
                auto cell = ds->cellForRow(*this, ip);
                // A null cell leaves a gap, and the row is asked for again on the next pass.
                if (!cell) continue;
                cell->setFrame(rr);
                cell->setEditing(editing_, false);
                cell->setSelected(selected_ && *selected_ == ip, false);
                // The delegate gets the cell with frame, editing and selection already set, so its
                // changes win. The cell is not in visible_ yet, so cellForRow for this path still
                // returns null.
                if (auto d = tableDelegate_.lock()) d->willDisplayCell(*this, *cell, ip);
                // Cells go in at the back, just above the background view, so the header and
                // footer stay in front of them.
                insertSubview(cell, backgroundView_ ? 1 : 0);
                visible_[ip] = cell;
            }
        }
    }
    // The bounds move with the offset, so resetting the frame makes the background stand still
    // while the rows scroll.
    if (backgroundView_) backgroundView_->setFrame(bounds());
    tiling_ = false;
}

void TableView::contentOffsetDidChange() { tile(); }

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // Lets a table with a data source fill itself on its first layout without reloadData. Once
    // there are sections, layout does not ask for the counts again.
    if (sections_.empty() && dataSource_.lock()) computeGeometry();
    // Row rects take their width from the current bounds, so this is what widens cells after a
    // resize.
    for (auto& [ip, cell] : visible_) cell->setFrame(rectForRow(ip));
    tile();
}

std::shared_ptr<TableViewCell> TableView::cellForRow(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == &cell) return ip;
    return std::nullopt;
}

// Works out a target offset and clamps it to the scroll range. For a row from 440 to 484 in a
// 400-point table at offset 0, Top gives 440, Middle 262 and Bottom 84. None moves only as far as
// needed, here also 84, and not at all if the row is fully in view.
void TableView::scrollToRow(const IndexPath& ip, TableViewScrollPosition position, bool animated) {
    const Rect r = rectForRow(ip);
    if (r.isEmpty()) return;
    const double h = bounds().height();
    double y = contentOffset().y;
    switch (position) {
    case TableViewScrollPosition::Top: y = r.y(); break;
    case TableViewScrollPosition::Middle: y = r.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: y = r.maxY() - h; break;
    case TableViewScrollPosition::None:
        if (r.y() < y) y = r.y();
        else if (r.maxY() > y + h) y = r.maxY() - h;
        break;
    }
    const Point mn = minimumContentOffset(), mx = maximumContentOffset();
    setContentOffset({contentOffset().x, std::clamp(y, mn.y, mx.y)}, animated);
}

void TableView::selectRow(const IndexPath& ip, bool animated, TableViewScrollPosition position) {
    if (selected_ && *selected_ != ip)
        if (auto c = cellForRow(*selected_)) c->setSelected(false, animated);
    // Stored even if the row has no cell; tile marks the cell as selected when the row scrolls in.
    // The delegate is not told, since only touches report selection.
    selected_ = ip;
    if (auto c = cellForRow(ip)) c->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRow(ip, position, animated);
}

void TableView::deselectRow(const IndexPath& ip, bool animated) {
    if (auto c = cellForRow(ip)) c->setSelected(false, animated);
    if (selected_ && *selected_ == ip) selected_.reset();
}

void TableView::setEditing(bool on, bool animated) {
    if (editing_ == on) return;
    // Runs while the table is still in its old mode, so the delegate hears the swiped row end
    // before the mode changes.
    endSwipeEditing();
    editing_ = on;
    for (auto& [ip, c] : visible_) c->setEditing(on, animated);
}

// These three ignore the paths and the animation and read everything again, so the data source
// must already hold the new rows when they are called.
void TableView::deleteRows(const std::vector<IndexPath>&, RowAnimation) { reloadData(); }
void TableView::insertRows(const std::vector<IndexPath>&, RowAnimation) { reloadData(); }
void TableView::reloadRows(const std::vector<IndexPath>&, RowAnimation) { reloadData(); }

bool TableView::canSwipeToDelete(const IndexPath& ip) {
    auto ds = dataSource_.lock();
    if (!ds || !ds->answersCommitEditingStyle() || !ds->canEditRow(*this, ip)) return false;
    auto d = tableDelegate_.lock();
    // Without a delegate the style counts as Delete, the same answer the delegate gives by
    // default.
    const CellEditingStyle style = d ? d->editingStyleForRow(*this, ip) : CellEditingStyle::Delete;
    return style == CellEditingStyle::Delete;
}

void TableView::swiped(GestureRecognizer& r) {
    if (r.state() != GestureRecognized) return;
    auto ip = indexPathForRowAtPoint(r.locationInView(this));
    // Checked again because the swipe may be recognized over a different row from the one the gate
    // was asked about.
    if (!ip || !canSwipeToDelete(*ip)) return;
    endSwipeEditing();
    // Looked up only after the previous row was closed, since its didEndEditingRow callback may
    // have reloaded the table.
    auto cell = cellForRow(*ip);
    if (!cell) return;
    auto d = tableDelegate_.lock();
    if (d) d->willBeginEditingRow(*this, *ip);
    swipedRow_ = ip;
    const std::string title = d ? d->titleForDeleteConfirmationButton(*this, *ip) : "Delete";
    const IndexPath row = *ip;
    TableView* self = this;
    // The table holds the cell, the cell its button and the button this closure, so a strong
    // pointer here would keep the table alive through itself.
    std::weak_ptr<View> weakSelf = sharedFromThis();
    cell->showDeleteConfirmation(title, [self, weakSelf, row] {
        auto keep = weakSelf.lock();
        if (!keep) return;
        auto ds = self->dataSource_.lock();
        self->endSwipeEditing();
        if (ds) ds->commitEditingStyle(*self, CellEditingStyle::Delete, row);
    });
}

void TableView::endSwipeEditing() {
    if (!swipedRow_) return;
    const IndexPath ip = *swipedRow_;
    // Cleared before the delegate is called, so a callback that leads back here returns at once.
    swipedRow_.reset();
    if (auto c = cellForRow(ip)) c->hideDeleteConfirmation();
    if (auto d = tableDelegate_.lock()) d->didEndEditingRow(*this, ip);
}

void TableView::touchesBegan(const Touch& touch) {
    // With no pressed row, touchesEnded does nothing. The early returns below rely on this to
    // swallow the whole touch.
    pressed_.reset();
    if (swipedRow_) {
        // A touch elsewhere only puts the delete button away.
        endSwipeEditing();
        return;
    }
    if (!allowsSelection || (editing_ && !allowsSelectionDuringEditing)) return;
    pressed_ = indexPathForRowAtPoint(touch.locationInView(this));
    if (pressed_)
        if (auto c = cellForRow(*pressed_); c && c->selectionStyle != CellSelectionStyle::None) c->setHighlighted(true, false);
}

void TableView::touchesMoved(const Touch&) {}

void TableView::touchesEnded(const Touch& touch) {
    if (!pressed_) return;
    const IndexPath ip = *pressed_;
    pressed_.reset();
    if (auto c = cellForRow(ip)) c->setHighlighted(false, false);
    // Lifting the finger over another row, or over none, cancels the tap after the highlight is
    // gone.
    if (indexPathForRowAtPoint(touch.locationInView(this)) != std::optional<IndexPath>(ip)) return;
    auto d = tableDelegate_.lock();
    // The old row is deselected and reported before the new one. Tapping the row that is already
    // selected skips this but still sends didSelectRow.
    if (selected_ && *selected_ != ip) {
        const IndexPath old = *selected_;
        deselectRow(old, false);
        if (d) d->didDeselectRow(*this, old);
    }
    selectRow(ip, false);
    if (d) d->didSelectRow(*this, ip);
}

void TableView::touchesCancelled(const Touch&) {
    if (pressed_)
        if (auto c = cellForRow(*pressed_)) c->setHighlighted(false, false);
    pressed_.reset();
}

void TableView::draw(GraphicsContext& ctx, const Rect&) {
    if (separatorStyle == TableViewSeparatorStyle::None) return;
    for (auto& [ip, c] : visible_) {
        const Rect r = rectForRow(ip);
        // A half-point line along the row's bottom edge, indented 15 points like the text: a row
        // ending at 44 gets it from 43.5 to 44.
        ctx.fillRect({15, r.maxY() - 0.5, r.width() - 15, 0.5}, separatorColor);
    }
}

} // namespace kit::ui
