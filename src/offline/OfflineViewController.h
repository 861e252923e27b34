#pragma once
// The offline cache screen, presented modally: two tabs over the download records, the
// unfinished ones ("未完成": a tap pauses or resumes) and the finished ones ("已完成": a tap
// plays every finished MV from that row). Both tabs delete by a swipe or, several at once, in
// edit mode. The bottom bar shows the disk space and the two check boxes of the download lock
// "lock" (keep downloading in the background). It opens on the finished tab.
//
// While it is shown it is the delegate of the download engine and of the records' shared
// controller: progress redraws only the running row's cell, moves between the tabs reload.

#include "src/offline/DataManager.h"
#include "src/offline/FetchedResultsController.h"
#include "src/widgets/MVAlertView.h"

#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::ui {
class Button;
class Control;
class ImageView;
class Label;
} // namespace kit::ui

namespace qelu {

class OfflineCell;

enum OfflineViewControllerType : int {
    OfflineViewControllerTypeDownloading = 0,
    OfflineViewControllerTypeDownloaded = 1,
};

class OfflineViewController : public kit::ui::ViewController,
                              public kit::ui::TableViewDataSource,
                              public kit::ui::TableViewDelegate,
                              public FetchedResultsControllerDelegate,
                              public DataManagerDelegate,
                              public MVAlertViewDelegate {
public:
    static constexpr const char* kPageName = "OfflineViewController";
    static constexpr const char* kDiskFormat = "设备总容量%s，已用%s，剩余%s";
    static constexpr const char* kDeleteFinishedText = "确定删除当前已完成任务？";
    static constexpr const char* kDeleteUnfinishedText = "确定删除当前未完成任务？";
    static constexpr const char* kNothingMarkedText = "请勾选您要编辑的曲目！";
    static constexpr const char* kUnknownSinger = "未知";
    static constexpr const char* kDeleteButtonTitle = "删除";
    static constexpr int kSwipeDeleteTag = 1001;
    static constexpr int kWwanTag = 1002;
    static constexpr int kDeleteMarkedTag = 1003;
    // Edit mode stops and restarts the queue this long after the change.
    static constexpr double kQueueDelay = 0.5;
    static constexpr double kFlipSeconds = 0.5;
    static constexpr kit::ui::Size kEditButtonEditing{69, 35};
    static constexpr kit::ui::Size kEditButtonNormal{30, 31};

    OfflineViewController();
    ~OfflineViewController() override;
    [[nodiscard]] std::string className() const override { return "OfflineViewController"; }

    // ---- Life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

    // ---- Actions
    void back();
    // The tab buttons (tag 0 or 1).
    void changeState(kit::ui::Control& sender);
    void editTableStyle();
    void chooseAllCell();
    void deleteAllCell();
    void setLock();
    void setUnlock();
    void freshLock();
    // Pause or resume the unfinished record of the sender's row (its tag).
    void updateState(kit::ui::View& sender);
    // Plays every finished record from the tapped row.
    void dataChange(const kit::ui::IndexPath& path);
    void becomeActive();

    // ---- The download engine
    void updateAvailableDiskSpace(const std::string& space) override;
    void tipDownloadType(int type) override;
    // ---- The records' controller
    void controllerDidChangeObject(FetchedResultsController& controller, const DownloadRecordRef& record,
                                   std::optional<IndexPath> from, FetchedResultsChangeType type,
                                   std::optional<IndexPath> to) override;
    // ---- Dialogs (1001 swipe delete, 1002 mobile network, 1003 marked rows)
    void alertView(MVAlertView& alert, int buttonIndex) override;

    // ---- Table
    int numberOfRows(kit::ui::TableView& table, int section) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRow(kit::ui::TableView& table,
                                                       const kit::ui::IndexPath& path) override;
    [[nodiscard]] bool answersCommitEditingStyle() const override { return true; }
    void commitEditingStyle(kit::ui::TableView& table, kit::ui::CellEditingStyle style,
                            const kit::ui::IndexPath& path) override;
    std::optional<double> heightForRow(kit::ui::TableView&, const kit::ui::IndexPath&) override;
    kit::ui::CellEditingStyle editingStyleForRow(kit::ui::TableView& table,
                                                 const kit::ui::IndexPath&) override;
    std::string titleForDeleteConfirmationButton(kit::ui::TableView&, const kit::ui::IndexPath&) override {
        return kDeleteButtonTitle;
    }
    void willBeginEditingRow(kit::ui::TableView& table, const kit::ui::IndexPath& path) override;
    void didEndEditingRow(kit::ui::TableView& table, const kit::ui::IndexPath& path) override;
    void didSelectRow(kit::ui::TableView& table, const kit::ui::IndexPath& path) override;
    void configureCell(OfflineCell& cell, const kit::ui::IndexPath& path);

    // ---- What the screen shows
    [[nodiscard]] int offlineViewControllerType() const { return offlineViewControllerType_; }
    // The controller's section the tab shows, none when the tab is empty.
    [[nodiscard]] std::optional<int> shownSection() const;
    // The record of a table row of the tab shown, nullptr outside it.
    [[nodiscard]] DownloadRecordRef recordAtRow(int row) const;
    // The disk line's text now.
    [[nodiscard]] static std::string diskLineText();
    [[nodiscard]] const std::vector<kit::ui::IndexPath>& selectedArray() const { return selectedArray_; }

    [[nodiscard]] const std::shared_ptr<kit::ui::TableView>& tableView() const { return tableView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& totalSizeLabel() const { return totalSizeLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& downloadingButton() const {
        return downloadingButton_;
    }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& downloadedButton() const {
        return downloadedButton_;
    }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& noCotentView() const { return noCotentView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& lockButton() const { return lockButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& unlockButton() const { return unlockButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& editButton() const { return editButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& chooseAllButton() const { return chooseAllButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& deleteAllButton() const { return deleteAllButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& yesButton() const { return yesButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& noButton() const { return noButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& yesLabel() const { return yesLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& noLabel() const { return noLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& offlineDescriptionLabel() const {
        return offlineDescriptionLabel_;
    }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& memory1() const { return memory1_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& backButton() const { return backButton_; }

private:
    friend struct OfflineViewControllerOutlets;
    [[nodiscard]] std::shared_ptr<OfflineViewController> self();
    [[nodiscard]] int rowCount() const;
    // The record at a row of the section of that status, nullptr outside it.
    [[nodiscard]] DownloadRecordRef recordIn(const char* status, int row) const;
    // The edit controls for the table's edit mode, and the delayed pause or resume of the queue.
    void editStyleChange();
    void setTabPictures();
    void pausAllDownload();
    void resumeAllDownload();
    // Runs `fn` on the engine after kQueueDelay, replacing any earlier pause or resume.
    void scheduleQueueCall(const char* name, void (DataManager::*fn)());
    void reloadData();
    // Re-fills the cell of a record's row, when the tab shows it.
    void refillCellOf(const DownloadRecordRef& record);
    // The mobile-network prompt's way of a pause or resume: 1 and 4 pause, 3 and 5 wait.
    void toggleState(const DownloadRecordRef& record);

    std::shared_ptr<DataManager> dataManager_;
    std::shared_ptr<FetchedResultsController> fetchedResultsController_;
    int offlineViewControllerType_ = OfflineViewControllerTypeDownloaded;
    std::vector<kit::ui::IndexPath> selectedArray_;
    // The records of the marked rows as they were marked: a deletion takes these, whatever
    // rows they have moved to since.
    std::vector<DownloadRecordRef> selectedRecords_;

    std::shared_ptr<kit::ui::TableView> tableView_;
    std::shared_ptr<kit::ui::Label> totalSizeLabel_;
    std::shared_ptr<kit::ui::Button> downloadingButton_;
    std::shared_ptr<kit::ui::Button> downloadedButton_;
    std::shared_ptr<kit::ui::ImageView> noCotentView_;
    std::shared_ptr<kit::ui::Button> lockButton_;
    std::shared_ptr<kit::ui::Button> unlockButton_;
    std::shared_ptr<kit::ui::Button> editButton_;
    std::shared_ptr<kit::ui::Button> chooseAllButton_;
    std::shared_ptr<kit::ui::Button> deleteAllButton_;
    std::shared_ptr<kit::ui::Button> yesButton_;
    std::shared_ptr<kit::ui::Button> noButton_;
    std::shared_ptr<kit::ui::Label> yesLabel_;
    std::shared_ptr<kit::ui::Label> noLabel_;
    std::shared_ptr<kit::ui::Label> offlineDescriptionLabel_;
    std::shared_ptr<kit::ui::ImageView> memory1_;
    std::shared_ptr<kit::ui::Button> backButton_;
    std::shared_ptr<kit::ui::Label> titleLabel_;
};

} // namespace qelu
