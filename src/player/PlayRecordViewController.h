#pragma once
// The signed-in listener's play history as the server keeps it, 20 rows a page, inside the
// personal page's record area. A row plays its MV from where the listener left it (source 4);
// a swipe deletes one entry; the personal page's clear button empties the history. While the
// record tab is entered afresh, the pages that come in rebuild the resume file of the history
// store from the server's positions.

#include "src/model/Video.h"
#include "src/protocol/RequestHelper.h"

#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace kit::ui {
class ProgressHUD;
}

namespace qelu {

class LastTipView;
class NoPlayRecordView;

class PlayRecordViewController : public kit::ui::ViewController,
                                 public kit::ui::TableViewDataSource,
                                 public kit::ui::TableViewDelegate,
                                 public RequestHelperDelegate {
public:
    static constexpr int kPageSize = 20;
    static constexpr double kRowHeight = 100;
    static constexpr double kPullDistance = 20;
    static constexpr const char* kReuseIdentifier = "song_detail_cell";
    static constexpr const char* kLoadingText = "加载中，请稍后...";
    static constexpr const char* kDeletingText = "删除中，请稍后...";
    static constexpr const char* kGetFailedKey = "获取失败!";
    static constexpr const char* kDeleteFailedKey = "删除失败!";
    static constexpr double kNoRecordY = 150;

    PlayRecordViewController();
    ~PlayRecordViewController() override;
    [[nodiscard]] std::string className() const override { return "PlayRecordViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;

    // ---- For the personal page
    void setSupperViewController(std::weak_ptr<kit::ui::ViewController> controller) {
        supperViewController_ = std::move(controller);
    }
    void setFirstEnterPlayer(bool on) { firstEnterPlayer_ = on; }
    [[nodiscard]] bool firstEnterPlayer() const { return firstEnterPlayer_; }
    // The first page afresh.
    void update();
    [[nodiscard]] int playRecordCount() const { return int(playRecords_.size()); }
    void clearePlayRecord();

    // ---- Rows
    void playVideoAtIndex(int row);
    void deletePlayRecordsAtIndex(int row);
    void showNoPlayRecordView();
    void removeNoPlayRecordView();
    // The home page, then the personal page goes.
    void toWatch();

    [[nodiscard]] const std::vector<VideoPtr>& playRecords() const { return playRecords_; }
    [[nodiscard]] int playRecordTotalCount() const { return playRecordTotalCount_; }
    [[nodiscard]] bool isLoadMore() const { return isLoadMore_; }
    [[nodiscard]] std::shared_ptr<kit::ui::TableView> tableView() const { return tableView_; }
    [[nodiscard]] std::shared_ptr<NoPlayRecordView> noPlayRecordView() const { return noPlayRecordView_; }
    [[nodiscard]] std::shared_ptr<LastTipView> lastTipView() const { return lastTipView_; }

    // ---- RequestHelper answers
    Callback callbackNamed(std::string_view name) override;
    void getPlayRecordSuccess(const kit::Dictionary& answer);
    void getPlayRecordFailed(const kit::Dictionary& answer);
    void deletePlayRecordFailed(const kit::Dictionary& answer);
    void clearPlayRecordSuccess(const kit::Dictionary& answer);
    void clearPlayRecordFailed(const kit::Dictionary& answer);

    // ---- Table
    int numberOfRows(kit::ui::TableView&, int section) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRow(kit::ui::TableView& table,
                                                       const kit::ui::IndexPath& ip) override;
    [[nodiscard]] bool answersCommitEditingStyle() const override { return true; }
    void commitEditingStyle(kit::ui::TableView&, kit::ui::CellEditingStyle style,
                            const kit::ui::IndexPath& ip) override;
    void didSelectRow(kit::ui::TableView& table, const kit::ui::IndexPath& ip) override;
    void scrollViewDidScroll(kit::ui::ScrollView& scrollView) override;

private:
    [[nodiscard]] std::shared_ptr<PlayRecordViewController> self();
    // A page from `start`; its object names the load it belongs to and where it starts.
    void requestPage(int start);
    void showLoadingView(const std::string& text);
    void removeLoadingView();
    void placeLastTip();
    // A toast of a localized text in the screen on top.
    static void showFailure(const char* key);

    std::shared_ptr<kit::ui::TableView> tableView_;
    std::vector<VideoPtr> playRecords_;
    int playRecordTotalCount_ = 0;
    bool isLoadMore_ = false;
    bool firstEnterPlayer_ = true;
    int generation_ = 0;
    bool loadingFirstPage_ = false;
    std::weak_ptr<kit::ui::ViewController> supperViewController_;
    std::shared_ptr<NoPlayRecordView> noPlayRecordView_;
    std::shared_ptr<LastTipView> lastTipView_;
    std::shared_ptr<kit::ui::ProgressHUD> loadingView_;
};

} // namespace qelu
