/*
 * Declares a table together with the two interfaces it calls back into. The data source must give
 * the row counts and the cells, while the delegate is optional and its methods have defaults for
 * height, editing style and button title. The table keeps both weakly, and works from the counts
 * and heights it read last. After a change to the data, to rowHeight or to either object, the
 * caller has to reload.
 */
#pragma once
// A plain table: rows tiled as the offset changes, cells reused by identifier, selection,
// editing with per-row styles, swipe-to-delete with its confirmation button, and row updates
// (shown at once).

#include "kit/ui/Font.h"
#include "kit/ui/ScrollView.h"

#include <compare>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::ui {

class Button;
class ImageView;
class Label;
class TableView;

// Orders by section and then by row, so {0, 9} comes before {1, 0}. Used as the key of visible_,
// this makes the table walk its cells from top to bottom.
struct IndexPath {
    int section = 0;
    int row = 0;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

// Cell layout treats only Subtitle specially; the other styles are laid out alike.
enum class CellStyle { Default = 0, Value1, Value2, Subtitle };
// The code tests only for None, which turns off the press highlight and the selected look. The row
// can still be selected and reported.
enum class CellSelectionStyle { None = 0, Blue, Gray, Default };
enum class CellEditingStyle { None = 0, Delete = 1, Insert = 2, MultiSelect = 3 };
enum class CellAccessoryType { None = 0, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewStyle { Plain = 0, Grouped };
enum class TableViewSeparatorStyle { None = 0, SingleLine };
enum class TableViewScrollPosition { None = 0, Top, Middle, Bottom };
enum class RowAnimation { Fade = 0, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };

// A row's view. The labels and image sit in a content view that narrows to make room for the
// delete button, while the two backgrounds span the full cell.
class TableViewCell : public View {
public:
    explicit TableViewCell(CellStyle style = CellStyle::Default, std::string reuseIdentifier = {});
    [[nodiscard]] std::string className() const override { return "TableViewCell"; }
    [[nodiscard]] const std::string& reuseIdentifier() const { return reuseId_; }
    [[nodiscard]] std::shared_ptr<View> contentView() const { return content_; }
    // Made on first use, inside the content view.
    [[nodiscard]] std::shared_ptr<Label> textLabel();
    [[nodiscard]] std::shared_ptr<Label> detailTextLabel();
    [[nodiscard]] std::shared_ptr<ImageView> imageView();

    void setBackgroundView(std::shared_ptr<View> v);
    [[nodiscard]] std::shared_ptr<View> backgroundView() const { return background_; }
    void setSelectedBackgroundView(std::shared_ptr<View> v);
    CellSelectionStyle selectionStyle = CellSelectionStyle::Blue;
    CellAccessoryType accessoryType = CellAccessoryType::None;

    [[nodiscard]] bool isSelected() const { return selected_; }
    // The table calls this each time it dequeues or places a cell, so an override must cope with
    // repeated calls for the same state. It should call the base, which stores the flag and
    // updates the background.
    virtual void setSelected(bool on, bool animated);
    [[nodiscard]] bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on, bool animated);
    [[nodiscard]] bool isEditing() const { return editing_; }
    virtual void setEditing(bool on, bool animated);
    [[nodiscard]] bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }
    [[nodiscard]] std::shared_ptr<Button> deleteConfirmationButton() const { return deleteButton_; }
    // Runs inside dequeueReusableCell, before the data source gets the cell, so an override can
    // clear what the last row left behind.
    virtual void prepareForReuse() {}
    // Called as the cell is about to be shown for a row.
    virtual void willTransitionToState(unsigned /*state*/) {}

    void layoutSubviews() override;

private:
    // Lets the table alone put the delete button up and away, which keeps it in step with
    // swipedRow_.
    friend class TableView;
    void showDeleteConfirmation(const std::string& title, std::function<void()> onDelete);
    void hideDeleteConfirmation();
    CellStyle style_;
    std::string reuseId_;
    std::shared_ptr<View> content_;
    std::shared_ptr<Label> text_, detail_;
    std::shared_ptr<ImageView> image_;
    std::shared_ptr<View> background_, selectedBackground_;
    std::shared_ptr<Button> deleteButton_;
    bool selected_ = false, highlighted_ = false, editing_ = false;
};

// Asked for all counts on each reload, but for a cell only when its row comes on screen without
// one.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) = 0;
    virtual bool canEditRow(TableView&, const IndexPath&) { return true; }
    // Swipe-to-delete is offered only when the data source answers commit.
    [[nodiscard]] virtual bool answersCommitEditingStyle() const { return false; }
    // Called after the delete button was pressed and put away. The table does not remove the row
    // itself: the data source changes its data and then calls deleteRows or reloadData.
    virtual void commitEditingStyle(TableView&, CellEditingStyle, const IndexPath&) {}
};

// Extends the scroll delegate because setTableDelegate registers one object for both roles.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // nullopt: the table's rowHeight.
    virtual std::optional<double> heightForRow(TableView&, const IndexPath&) { return std::nullopt; }
    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual void didSelectRow(TableView&, const IndexPath&) {}
    virtual void didDeselectRow(TableView&, const IndexPath&) {}
    virtual CellEditingStyle editingStyleForRow(TableView&, const IndexPath&) { return CellEditingStyle::Delete; }
    virtual std::string titleForDeleteConfirmationButton(TableView&, const IndexPath&) { return "Delete"; }
    virtual void willBeginEditingRow(TableView&, const IndexPath&) {}
    virtual void didEndEditingRow(TableView&, const IndexPath&) {}
};

class TableView : public ScrollView {
public:
    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;
    [[nodiscard]] std::string className() const override { return "TableView"; }

    // Does not reload. An empty table picks up the new source at its next layout, but one that
    // already has sections needs reloadData.
    void setDataSource(std::weak_ptr<TableViewDataSource> ds) { dataSource_ = std::move(ds); }
    void setTableDelegate(std::weak_ptr<TableViewDelegate> d);
    [[nodiscard]] std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }

    // Read while the geometry is built, for rows where the delegate gives no height, so a new
    // value shows only after reloadData.
    double rowHeight = 44;
    TableViewSeparatorStyle separatorStyle = TableViewSeparatorStyle::SingleLine;
    Color separatorColor = Color::rgb255(224, 224, 224);
    // Both flags are checked when a touch begins; selectRow works regardless of them.
    bool allowsSelection = true;
    bool allowsSelectionDuringEditing = false;
    void setBackgroundView(std::shared_ptr<View> v);
    [[nodiscard]] std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    void setTableFooterView(std::shared_ptr<View> v);

    void reloadData();
    [[nodiscard]] std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    // Answers from the last geometry, not from the data source, so it can lag behind the data
    // until reloadData.
    [[nodiscard]] int numberOfSections() const { return int(sections_.size()); }
    [[nodiscard]] int numberOfRows(int section) const;
    // Only visible rows have cells.
    [[nodiscard]] std::shared_ptr<TableViewCell> cellForRow(const IndexPath& ip) const;
    [[nodiscard]] std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    [[nodiscard]] std::vector<IndexPath> indexPathsForVisibleRows() const;
    [[nodiscard]] std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    [[nodiscard]] std::optional<IndexPath> indexPathForRowAtPoint(Point p) const; // content coordinates
    [[nodiscard]] Rect rectForRow(const IndexPath& ip) const;
    void scrollToRow(const IndexPath& ip, TableViewScrollPosition position, bool animated);

    void selectRow(const IndexPath& ip, bool animated, TableViewScrollPosition position = TableViewScrollPosition::None);
    void deselectRow(const IndexPath& ip, bool animated);
    [[nodiscard]] std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }

    [[nodiscard]] bool isEditing() const { return editing_; }
    void setEditing(bool on, bool animated);
    void deleteRows(const std::vector<IndexPath>& rows, RowAnimation animation);
    void insertRows(const std::vector<IndexPath>& rows, RowAnimation animation);
    void reloadRows(const std::vector<IndexPath>& rows, RowAnimation animation);
    // Does nothing, so row calls made before endUpdates reload at once and the data source must be
    // consistent at each of them.
    void beginUpdates() {}
    void endUpdates() { reloadData(); }

    // Cells made so far that are alive (visible or waiting for reuse): tests check reuse.
    [[nodiscard]] std::size_t liveCellCount() const;
    // At most one row shows the button, as a new swipe first closes the old one.
    [[nodiscard]] std::optional<IndexPath> rowShowingDeleteConfirmation() const { return swipedRow_; }
    // Swipe-to-delete applies: the data source answers commit, the row can be edited and its
    // editing style is delete.
    [[nodiscard]] bool canSwipeToDelete(const IndexPath& ip);

    void layoutSubviews() override;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void draw(GraphicsContext& context, const Rect& rect) override;

protected:
    void contentOffsetDidChange() override;

private:
    void computeGeometry();
    void tile();
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    void swiped(GestureRecognizer& r);
    void endSwipeEditing();
    [[nodiscard]] double heightOf(const IndexPath& ip);

    TableViewStyle style_;
    // Locked at each use, so a data source that has gone away gives an empty table on the next
    // reload.
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    std::vector<std::vector<double>> sections_; // row tops per section, content coordinates
    // Same shape as sections_: heights_[s][r] belongs to the top in sections_[s][r]. The two are
    // rebuilt together and must stay equal in size, since lookups use one index for both.
    std::vector<std::vector<double>> heights_;
    double contentHeight_ = 0;
    // Cells now placed in the table. A cell is either here or in reuse_, not in both.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    // Cells taken out of the view tree, by reuse identifier, with the last one in handed out
    // first.
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuse_;
    // May name a row that is off screen and has no cell.
    std::optional<IndexPath> selected_;
    // The row under the current touch, set only while a tap could still select it.
    std::optional<IndexPath> pressed_;
    std::optional<IndexPath> swipedRow_;
    bool editing_ = false;
    // True while tile runs, to stop it from entering itself.
    bool tiling_ = false;
    std::shared_ptr<View> backgroundView_, header_, footer_;
    std::shared_ptr<SwipeGestureRecognizer> swipe_;
    // Held as the base type because its real class is local to the .cpp file; the destructor casts
    // it back.
    std::shared_ptr<GestureRecognizerDelegate> swipeGate_;
};

} // namespace kit::ui
