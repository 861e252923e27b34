#pragma once
// The promotion wall's panel of the settings page: a titled panel around the wall service's
// grid, which it feeds (two columns, six entries a page), with a 40-second guard on the load
// and the no-content view, whose refresh loads again, when nothing arrives. A configured
// fixed entry for another app of the maker goes in front of the first list that loads.

#include "kit/services/PromotionWall.h"
#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit {
class Timer;
} // namespace kit
namespace kit::ui {
class ActivityIndicator;
class Label;
class ViewController;
} // namespace kit::ui

namespace qelu {

class UMGridView : public kit::ui::View,
                   public kit::PromotionGridDataSource,
                   public kit::PromotionGridDelegate,
                   public kit::PromotionLoadDelegate {
public:
    static inline const kit::ui::Rect kFrame{100, 118, 912, 592};
    static inline const kit::ui::Rect kTitleFrame{36, 22, 100, 25};
    static inline const kit::ui::Rect kGridFrame{14, 62, 890, 529};
    static inline const kit::ui::Rect kLoadFrame{440, 315, 40, 40};
    static constexpr double kTimeout = 40.0;
    static constexpr int kColumns = 2;
    static constexpr int kEntriesPerPage = 6;
    static constexpr double kRowHeight = 173;
    static constexpr int kNoContentTag = 909090;
    static constexpr int kFixedButtonTag = 1056;
    static constexpr const char* kLoadingText = "加载中，请稍后...";
    // One event id for a promotion chosen in the grid and for the fixed entry's button.
    static constexpr const char* kPromotionClickEvent = "promotionClick";
    // The key that marks the fixed entry among the service's entries.
    static constexpr const char* kFixedEntryMark = "qelu_fixed_entry";

    // The panel with its grid; `controller` presents what the wall opens.
    [[nodiscard]] static std::shared_ptr<UMGridView>
    initWithFrame(const kit::ui::Rect& frame, std::weak_ptr<kit::ui::ViewController> controller);
    explicit UMGridView(const kit::ui::Rect& frame);
    ~UMGridView() override;
    [[nodiscard]] std::string className() const override { return "UMGridView"; }

    // Loads the entries unless the grid holds some already. Also the no-content view's refresh.
    void update();
    void noContentAction() { update(); }
    void timeOut();
    void showNoContentView();
    void removeNoContentView();
    void showHUD();
    void hiddenHUD();

    // The panel leaving the screen (the settings page closing it) ends the load's guard: its
    // time-out must not act on a closed page.
    void willMoveToWindow(kit::ui::Window* newWindow) override;

    // ---- The grid's data source, delegate and load delegate
    int numberOfColumns(kit::PromotionGridView&) override { return kColumns; }
    int numberOfEntriesPerPage(kit::PromotionGridView&) override { return kEntriesPerPage; }
    std::shared_ptr<kit::PromotionGridCell> cellForPosition(kit::PromotionGridView&, int row,
                                                            int column) override;
    void fillCell(kit::PromotionGridView& grid, kit::PromotionGridCell& cell, int row, int column) override;
    double rowHeight(kit::PromotionGridView&) override { return kRowHeight; }
    void didSelectEntry(kit::PromotionGridView& grid, int index, const kit::Dictionary& entry) override;
    void loadDidFinish(kit::PromotionGridView& grid, int count) override;
    void loadDidFail(kit::PromotionGridView& grid, const kit::ServiceError& error) override;

    // The fixed entry's action: the other app when it is installed, else its store page.
    void openFixedEntry();

    [[nodiscard]] const std::shared_ptr<kit::PromotionGridView>& gridView() const { return gridView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& titleLabel() const { return title_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ActivityIndicator>& loadView() const { return loadView_; }
    [[nodiscard]] bool isFirst() const { return isFirst_; }
    [[nodiscard]] bool isTimerRunning() const;

private:
    void build(std::weak_ptr<kit::ui::ViewController> controller);
    void stopTimer();
    // The configured fixed entry, marked, or nothing when the build names none.
    [[nodiscard]] static std::optional<kit::Dictionary> fixedEntry();

    std::shared_ptr<kit::PromotionGridView> gridView_;
    std::shared_ptr<kit::Timer> timer_;
    std::shared_ptr<kit::ui::Label> title_;
    std::shared_ptr<kit::ui::ActivityIndicator> loadView_;
    bool isFirst_ = true;
};

} // namespace qelu
