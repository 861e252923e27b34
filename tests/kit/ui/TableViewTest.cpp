/*
 * Drives a table view with simulated touches and a manual clock to check cell reuse,
 * swipe-to-delete and what happens when the table goes away mid-touch. One Source object supplies
 * the rows, answers the delegate calls and records what the table asked it to commit or select.
 * Each test builds a Source, hands it to showTable, moves touches or the offset, then compares the
 * records with the table's own state. Row heights are fixed by index, so every touch position in
 * the tests can be worked out by hand.
 */
#include "tests/support/UiTestSupport.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

using namespace kit::ui;
using kit::ui::testing::UiTest;

namespace {
// Even rows are 40 points high and odd rows 60, so each pair takes 100 points and 1000 rows take
// 50000.
struct Source : TableViewDataSource, TableViewDelegate {
    int rows = 1000;
    int made = 0;
    bool commits = true;
    std::vector<IndexPath> committed;
    std::vector<IndexPath> selected;
    int numberOfRows(TableView&, int) override { return rows; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, const IndexPath& ip) override {
        // Reuse is tried first, so made counts just the cells built because none was waiting. The
        // text is set on both paths, because a reused cell still carries the text of its earlier
        // row.
        auto cell = t.dequeueReusableCell("row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(CellStyle::Default, "row");
            ++made;
        }
        cell->textLabel()->setText("row " + std::to_string(ip.row));
        return cell;
    }
    bool answersCommitEditingStyle() const override { return commits; }
    void commitEditingStyle(TableView& t, CellEditingStyle style, const IndexPath& ip) override {
        if (style != CellEditingStyle::Delete) return;
        committed.push_back(ip);
        // The count drops before deleteRows, so that a table asking for the number of rows during
        // the deletion hears the new one.
        --rows;
        t.deleteRows({ip}, RowAnimation::Fade);
    }
    std::optional<double> heightForRow(TableView&, const IndexPath& ip) override {
        return ip.row % 2 ? 60.0 : 40.0;
    }
    std::string titleForDeleteConfirmationButton(TableView&, const IndexPath&) override { return "删除"; }
    void didSelectRow(TableView&, const IndexPath& ip) override { selected.push_back(ip); }
};
} // namespace

class TableViewTest : public UiTest {
protected:
    // A 400 x 600 table in the window, loaded from `src`.
    std::shared_ptr<TableView> showTable(const std::shared_ptr<Source>& src) {
        auto table = std::make_shared<TableView>(Rect(0, 0, 400, 600));
        table->setDataSource(src);
        table->setTableDelegate(src);
        window->addSubview(table);
        table->reloadData();
        return table;
    }
};

TEST_F(TableViewTest, ScrollingThroughAThousandRowsReusesCells) {
    auto src = std::make_shared<Source>();
    auto table = showTable(src);
    EXPECT_EQ(table->contentSize().height, 500 * 40 + 500 * 60);
    const std::size_t firstScreen = table->visibleCells().size();
    EXPECT_EQ(firstScreen, 12u); // 600 points of 40/60 rows
    // A step of 137 is no multiple of the 100-point row pair, so the offsets cut rows at varying
    // places. The last offset stays below 49400, the furthest at which the 600-point table is
    // still full.
    for (double y = 0; y < 50000 - 600; y += 137) table->setContentOffset({0, y});
    for (int i = 0; i < 5; ++i) touches.drag(200, 500, 200, 100, 0.2, 5);
    advance(5);
    // Twelve cells fill the first screen, so at most 16 may be alive or ever built after passing
    // some thousand rows.
    EXPECT_LE(table->liveCellCount(), firstScreen + 4);
    EXPECT_LE(src->made, int(firstScreen) + 4);
    // The visible rows are the ones under the offset.
    table->setContentOffset({0, 50000 - 600});
    auto rows = table->indexPathsForVisibleRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().row, 999);
    auto label = table->cellForRow(rows.back())->textLabel();
    EXPECT_EQ(label->text(), "row 999");
}

TEST_F(TableViewTest, SwipeToDeleteCommitsTheSwipedRow) {
    auto src = std::make_shared<Source>();
    // Set before showTable, since that call already loads the table.
    src->rows = 20;
    auto table = showTable(src);
    // Row 3 spans 40+60+40 = 140 .. 200.
    touches.swipe("left", 300, 170);
    ASSERT_EQ(table->rowShowingDeleteConfirmation(), (std::optional<IndexPath>{{0, 3}}));
    auto cell = table->cellForRow({0, 3});
    ASSERT_TRUE(cell && cell->showingDeleteConfirmation());
    EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), "删除");
    EXPECT_TRUE(src->selected.empty());
    // A null target view means window coordinates, the ones the touch driver takes.
    const Rect button = cell->deleteConfirmationButton()->convertRectTo(cell->deleteConfirmationButton()->bounds(), nullptr);
    touches.tap(button.midX(), button.midY());
    EXPECT_EQ(src->committed, (std::vector<IndexPath>{{0, 3}}));
    EXPECT_EQ(table->numberOfRows(0), 19);
    EXPECT_FALSE(table->rowShowingDeleteConfirmation());

    // A plain tap selects.
    touches.tap(100, 20);
    // Row 0 spans 0 to 40, so y = 20 hits it.
    EXPECT_EQ(src->selected, (std::vector<IndexPath>{{0, 0}}));

    // Without a commit answer there is no swipe-to-delete.
    src->commits = false;
    touches.swipe("left", 300, 170);
    EXPECT_FALSE(table->rowShowingDeleteConfirmation());
}

TEST_F(TableViewTest, ATableReleasedMidTouchHearsNothingOfTheRest) {
    auto src = std::make_shared<Source>();
    src->rows = 20;
    auto table = showTable(src);
    // A weak pointer watches the table without keeping it alive, so it expires once both the
    // window and the test have let go.
    std::weak_ptr<TableView> weak = table;
    // The finger lands on a row; then the page is rebuilt under it (a late answer, say).
    touches.down(300, 170);
    table->removeFromSuperview();
    table.reset();
    // The row's cell outlives the table while the touch holds it; the table itself is gone.
    EXPECT_TRUE(weak.expired());
    // The rest of a left swipe reaches no recogniser of the gone table.
    for (int step = 1; step <= 5; ++step) {
        // The finger goes through 260, 220, 180 and 140 to 100, where it is lifted, far enough
        // left for a swipe had the table still been there.
        touches.move(300 - 40 * step, 170);
        advance(0.02);
    }
    touches.up(100, 170);
    settle();
    EXPECT_TRUE(src->committed.empty());
    EXPECT_TRUE(src->selected.empty());
}
