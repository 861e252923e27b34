/*
 * Runs the offline screen: two tabs over one fetched list, with play, pause, edit and delete. The
 * table has a single section, and its rows are mapped to the fetched section whose status fits the
 * current tab. While the screen is in front it is the delegate of both the download engine and the
 * fetched results; on leaving, it gives the latter back to the engine. Edit mode pauses the queue
 * and ending it resumes it. Questions go through alerts that carry the record itself, so an answer
 * still fits after rows have moved.
 */
#include "src/offline/OfflineViewController.h"

#include "src/model/Video.h"
#include "src/offline/OfflineCell.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/player/VideoSource.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"

#include "kit/base/Strings.h"
#include "kit/base/Text.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Slider.h"

#include <algorithm>
#include <cmath>

namespace qelu {

using namespace kit::ui;
using kit::Value;

namespace {

// The interface "OfflineViewController": a title bar with the back button, the two tabs and
// the edit button; the list; a bottom bar with the disk line at the left and, at the right,
// the download lock (or, in edit mode, choose all and delete).
const Rect kPageFrame{0, 0, 1024, 768};
const Rect kBackFrame{20, 30, 64, 44};
const Rect kTitleFrame{100, 34, 220, 36};
// The two tabs touch: the first covers 352 to 512 and the second 512 to 672.
const Rect kDownloadingTabFrame{352, 30, 160, 44};
const Rect kDownloadedTabFrame{512, 30, 160, 44};
const Point kEditButtonOrigin{950, 36};
// The list fills the space from 90 to 704, exactly where the bottom bar begins.
const Rect kTableFrame{0, 90, 1024, 614};
const Rect kNoContentFrame{362, 287, 300, 220};
const Rect kBottomBarFrame{0, 704, 1024, 64};
const Rect kDiskLineFrame{24, 724, 520, 24};
const Rect kDescriptionFrame{540, 724, 220, 24};
const Rect kYesFrame{770, 716, 80, 40};
const Rect kNoFrame{870, 716, 80, 40};
// In the yes and no buttons: the check box, then its word.
const Rect kCheckBoxFrame{0, 8, 24, 24};
// The word lies over its button: the button covers 770 to 850, the check box in it 770 to 794, and
// the word starts at 800.
const Rect kYesLabelFrame{800, 724, 40, 24};
const Rect kNoLabelFrame{900, 724, 40, 24};
// These two buttons share the right end of the bar with the yes and no choices, so only one set
// may be visible; editStyleChange switches between them.
const Rect kChooseAllFrame{720, 714, 130, 44};
const Rect kDeleteAllFrame{866, 714, 130, 44};
const Color kPageColor = Color::rgb255(28, 29, 33);
const Color kTitleColor = Color::rgb255(232, 69, 92);
const Color kTextColor = Color::rgb255(232, 227, 211);
const Color kChooseAllColor = Color::rgb255(74, 78, 87);
const Color kDeleteAllColor = Color::rgb255(232, 69, 92);

// The names identify the delayed calls, so that scheduleQueueCall can cancel one that is still
// waiting.
constexpr const char* kPauseCall = "OfflineViewController.pauseAll";
constexpr const char* kResumeCall = "OfflineViewController.resumeAll";

std::shared_ptr<Label> makeLabel(const Rect& frame, const std::string& text, const Color& color,
                                 double size) {
    auto label = std::make_shared<Label>(frame);
    label->setText(text);
    label->setTextColor(color);
    label->setBackgroundColor(Color::clear());
    label->setFont(Tools::fontWithHeitiMediumSize(size));
    return label;
}

std::shared_ptr<Button> makeTitledButton(const Rect& frame, const std::string& title, const Color& color) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(frame);
    button->setTitle(title);
    button->setTitleColor(Color::whiteColor());
    button->setTitleFont(Tools::fontWithHeitiMediumSize(17));
    button->setBackgroundColor(color);
    button->layer().setCornerRadius(6);
    return button;
}

// Adds a tap action that reaches the screen through a weak reference: the screen owns these
// buttons, and a strong one would keep it alive in a circle. A tap after the screen has gone does
// nothing.
template <class Fn>
void wire(Button& button, const std::weak_ptr<OfflineViewController>& weak, const char* name, Fn fn) {
    button.addTarget(
        weak, name,
        [weak, fn](Control& sender, const Touch*) {
            if (auto screen = weak.lock()) fn(*screen, sender);
        },
        ControlEventTouchUpInside);
}

// False for a null record, which is why toggleState can be handed one without a check.
bool isState(const DownloadRecordRef& record, DownloadState state) {
    return record && record->state() == state;
}

} // namespace

// Friend-like helper that builds the whole page and stores its parts in the owner. With a null
// owner it still returns the view, but no member is filled and no button has an action.
struct OfflineViewControllerOutlets {
    static InterfaceObjects build(const std::shared_ptr<OfflineViewController>& owner) {
        auto view = std::make_shared<View>(kPageFrame);
        view->setBackgroundColor(kPageColor);
        auto back = Button::buttonWithType(ButtonType::Custom);
        back->setFrame(kBackFrame);
        back->setBackgroundImage(Image::named("btn_back_normal"));
        back->setBackgroundImage(Image::named("btn_back_pressed"), ControlStateHighlighted);
        auto title = makeLabel(kTitleFrame, "离线缓存", kTitleColor, 26);
        auto downloading = Button::buttonWithType(ButtonType::Custom);
        downloading->setFrame(kDownloadingTabFrame);
        // The tag holds the tab's type; changeState compares it with the type now shown to find
        // out whether the tab really changes.
        downloading->setTag(OfflineViewControllerTypeDownloading);
        auto downloaded = Button::buttonWithType(ButtonType::Custom);
        downloaded->setFrame(kDownloadedTabFrame);
        downloaded->setTag(OfflineViewControllerTypeDownloaded);
        auto edit = Button::buttonWithType(ButtonType::Custom);
        edit->setFrame({kEditButtonOrigin, OfflineViewController::kEditButtonNormal});
        edit->setBackgroundImage(Image::named("download_icon_editor_normal"));
        edit->setBackgroundImage(Image::named("download_icon_editor_pressed"), ControlStateHighlighted);

        auto table = std::make_shared<TableView>(kTableFrame);
        table->setBackgroundColor(Color::clear());
        table->separatorStyle = TableViewSeparatorStyle::None;
        table->rowHeight = OfflineCell::kRowHeight;
        auto noContent = std::make_shared<ImageView>(kNoContentFrame);
        noContent->setContentMode(ContentMode::Center);
        noContent->setHidden(true);
        noContent->setUserInteractionEnabled(false);

        auto bar = std::make_shared<ImageView>(kBottomBarFrame);
        auto disk = makeLabel(kDiskLineFrame, "", kTextColor, 15);
        auto description = makeLabel(kDescriptionFrame, "退到后台时继续缓存：", kTextColor, 15);
        description->setTextAlignment(TextAlignment::Right);
        auto yes = Button::buttonWithType(ButtonType::Custom);
        yes->setFrame(kYesFrame);
        auto no = Button::buttonWithType(ButtonType::Custom);
        no->setFrame(kNoFrame);
        auto lock = Button::buttonWithType(ButtonType::Custom);
        lock->setFrame(kCheckBoxFrame);
        auto unlock = Button::buttonWithType(ButtonType::Custom);
        unlock->setFrame(kCheckBoxFrame);
        // Each check box sits inside its yes or no button and shows the current choice; setLock,
        // setUnlock and freshLock swap the pictures.
        yes->addSubview(lock);
        no->addSubview(unlock);
        auto yesLabel = makeLabel(kYesLabelFrame, "是", kTextColor, 15);
        auto noLabel = makeLabel(kNoLabelFrame, "否", kTextColor, 15);
        // The words are added after the buttons and lie on top of them, so they must let taps
        // through.
        for (auto& label : {yesLabel, noLabel})
            label->setUserInteractionEnabled(false);
        auto chooseAll = makeTitledButton(kChooseAllFrame, "全选", kChooseAllColor);
        auto deleteAll = makeTitledButton(kDeleteAllFrame, "删除", kDeleteAllColor);

        // The order sets what covers what: the bar comes before the texts and buttons that stand
        // on it.
        for (auto v : std::initializer_list<std::shared_ptr<View>>{
                 back, title, downloading, downloaded, edit, table, noContent, bar, disk, description, yes,
                 no, yesLabel, noLabel, chooseAll, deleteAll})
            view->addSubview(v);

        if (owner) {
            owner->backButton_ = back;
            owner->titleLabel_ = title;
            owner->downloadingButton_ = downloading;
            owner->downloadedButton_ = downloaded;
            owner->editButton_ = edit;
            owner->tableView_ = table;
            owner->noCotentView_ = noContent;
            owner->memory1_ = bar;
            owner->totalSizeLabel_ = disk;
            owner->offlineDescriptionLabel_ = description;
            owner->yesButton_ = yes;
            owner->noButton_ = no;
            owner->lockButton_ = lock;
            owner->unlockButton_ = unlock;
            owner->yesLabel_ = yesLabel;
            owner->noLabel_ = noLabel;
            owner->chooseAllButton_ = chooseAll;
            owner->deleteAllButton_ = deleteAll;

            std::weak_ptr<OfflineViewController> weak = owner;
            wire(*back, weak, "back", [](OfflineViewController& s, Control&) { s.back(); });
            for (auto& tab : {downloading, downloaded})
                wire(*tab, weak, "changeState",
                     [](OfflineViewController& s, Control& c) { s.changeState(c); });
            wire(*edit, weak, "editTableStyle",
                 [](OfflineViewController& s, Control&) { s.editTableStyle(); });
            wire(*chooseAll, weak, "chooseAllCell",
                 [](OfflineViewController& s, Control&) { s.chooseAllCell(); });
            wire(*deleteAll, weak, "deleteAllCell",
                 [](OfflineViewController& s, Control&) { s.deleteAllCell(); });
            // The box and the button around it are both controls, so both get the same action and
            // a tap on either one works.
            for (auto& b : {yes, lock})
                wire(*b, weak, "setLock", [](OfflineViewController& s, Control&) { s.setLock(); });
            for (auto& b : {no, unlock})
                wire(*b, weak, "setUnlock", [](OfflineViewController& s, Control&) { s.setUnlock(); });
        }
        return {{view}};
    }
};

namespace {
// An owner of another type becomes null in the cast, and the page is then built without actions.
const InterfaceRegistration
    kRegistration("OfflineViewController", [](const std::shared_ptr<Responder>& owner) {
        return OfflineViewControllerOutlets::build(std::dynamic_pointer_cast<OfflineViewController>(owner));
    });
} // namespace

OfflineViewController::OfflineViewController() : ViewController("OfflineViewController") {}

OfflineViewController::~OfflineViewController() {
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<OfflineViewController> OfflineViewController::self() {
    // Works only while a shared_ptr owns the screen, so it must not be called from the constructor
    // or the destructor.
    return std::static_pointer_cast<OfflineViewController>(sharedFromThis());
}

// ---- Life cycle

void OfflineViewController::viewDidLoad() {
    if (!tableView_) {
        // A view set from outside: the screen's own parts still go into it.
        auto parts = OfflineViewControllerOutlets::build(self()).first();
        // Walks over a copy of the list, because adding a view to a new parent takes it out of the
        // old one and would change the list during the loop.
        for (auto subviews = parts->subviews(); auto& v : subviews)
            view()->addSubview(v);
    }
    memory1_->setImage(Image::named("bottom_bg"));
    // The type must be set before setTabPictures, which reads it to choose the pressed picture.
    offlineViewControllerType_ = OfflineViewControllerTypeDownloaded;
    setTabPictures();
    selectedArray_.clear();
    selectedRecords_.clear();
    chooseAllButton_->setHidden(true);
    deleteAllButton_->setHidden(true);
    dataManager_ = DataManager::sharedInstance();
    fetchedResultsController_ = dataManager_->fetchedResultsController();
    tableView_->setDataSource(self());
    tableView_->setTableDelegate(self());
    // Rows toggle their marks in edit mode.
    tableView_->allowsSelectionDuringEditing = true;
    totalSizeLabel_->setText(diskLineText());
    freshLock();
    // Keeps a second finger from switching tabs while edit mode is being switched, or the other
    // way round.
    editButton_->setExclusiveTouch(true);
    downloadingButton_->setExclusiveTouch(true);
    downloadedButton_->setExclusiveTouch(true);
}

void OfflineViewController::viewWillAppear(bool) {
    // Both objects take one delegate at a time. The screen claims them on each appearance, since
    // viewWillDisappear gives them up.
    dataManager_->setDelegate(self());
    fetchedResultsController_->setDelegate(self());
    kit::Analytics::shared().beginLogPageView(kPageName);
    std::weak_ptr<OfflineViewController> weak = self();
    auto& center = kit::NotificationCenter::defaultCenter();
    // Removing first keeps a repeated appearance from registering the screen twice and handling
    // each activation twice.
    center.removeObserver(this);
    center.addObserver(std::static_pointer_cast<const void>(self()),
                       kit::ApplicationDidBecomeActiveNotification, nullptr,
                       [weak](const kit::Notification&) {
                           if (auto s = weak.lock()) s->becomeActive();
                       });
    // The records went on changing while something else was in front.
    totalSizeLabel_->setText(diskLineText());
    reloadData();
}

void OfflineViewController::viewWillDisappear(bool) {
    // Leaving in edit mode would leave every download paused until the next Wi-Fi change:
    // edit mode ends here, which resumes them.
    if (tableView_->isEditing()) {
        selectedArray_.clear();
        selectedRecords_.clear();
        // The table must leave edit mode before editStyleChange runs, as that method reads the
        // table's state to decide between pausing and resuming.
        tableView_->setEditing(false, false);
        editStyleChange();
    }
    dataManager_->setDelegate({});
    // The fetched results report to the engine again while this screen is not in front. The
    // engine's own delegate is cleared in the line before.
    fetchedResultsController_->setDelegate(dataManager_);
    kit::Analytics::shared().endLogPageView(kPageName);
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

// Drops the views so that viewDidLoad can build them anew; it takes a null tableView_ as the sign
// to do so. The engine is fetched again there as well.
void OfflineViewController::viewDidUnload() {
    tableView_.reset();
    totalSizeLabel_.reset();
    downloadingButton_.reset();
    downloadedButton_.reset();
    noCotentView_.reset();
    lockButton_.reset();
    unlockButton_.reset();
    editButton_.reset();
    chooseAllButton_.reset();
    deleteAllButton_.reset();
    yesButton_.reset();
    noButton_.reset();
    yesLabel_.reset();
    noLabel_.reset();
    offlineDescriptionLabel_.reset();
    memory1_.reset();
    dataManager_.reset();
}

void OfflineViewController::back() {
    dismissViewController(true);
}

// ---- What the screen shows

std::string OfflineViewController::diskLineText() {
    // The temporary strings live until the end of the whole expression, so their c_str pointers
    // stay valid during the formatting.
    return kit::text::format(kDiskFormat, Tools::totalDiskSpace().c_str(), Tools::usedDiskSpace().c_str(),
                             Tools::availableDiskSpace().c_str());
}

// Finds the section by name and not by a fixed index, because a status without records has no
// section. With both kinds present the finished records are section 1; once no unfinished ones are
// left they become section 0. An empty optional means the tab has nothing to show.
std::optional<int> OfflineViewController::shownSection() const {
    if (!fetchedResultsController_) return std::nullopt;
    const char* wanted = offlineViewControllerType_ == OfflineViewControllerTypeDownloading
                             ? kDownloadStatusIncomplete
                             : kDownloadStatusComplete;
    const auto& sections = fetchedResultsController_->sections();
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i].name == wanted) return int(i);
    return std::nullopt;
}

// Turns a table row into a record of the current tab. Null when the tab has no section or the row
// is past its end, which can happen if the records changed after the row was drawn.
DownloadRecordRef OfflineViewController::recordAtRow(int row) const {
    auto section = shownSection();
    if (!section) return nullptr;
    return fetchedResultsController_->objectAtIndexPath({*section, row});
}

// Unlike recordAtRow, this looks in the section of the given status, whichever tab is selected.
DownloadRecordRef OfflineViewController::recordIn(const char* status, int row) const {
    const auto& sections = fetchedResultsController_->sections();
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i].name == status) return fetchedResultsController_->objectAtIndexPath({int(i), row});
    return nullptr;
}

// A tab without a section counts as zero rows, the case that brings up the picture for an empty
// list.
int OfflineViewController::rowCount() const {
    auto section = shownSection();
    return section ? int(fetchedResultsController_->sections()[std::size_t(*section)].objects.size()) : 0;
}

void OfflineViewController::reloadData() {
    if (tableView_) tableView_->reloadData();
}

void OfflineViewController::setTabPictures() {
    const bool finished = offlineViewControllerType_ == OfflineViewControllerTypeDownloaded;
    downloadingButton_->setBackgroundImage(
        Image::named(finished ? "btn_downloading_normal" : "btn_downloading_pressed"));
    downloadedButton_->setBackgroundImage(Image::named(finished ? "btn_done_pressed" : "btn_done_normal"));
}

// ---- Table

int OfflineViewController::numberOfRows(TableView&, int) {
    const int count = rowCount();
    if (count > 0) {
        // The empty-list picture is switched here because each reload asks for the row count, so
        // it follows the records without separate bookkeeping.
        noCotentView_->setHidden(true);
        return count;
    }
    noCotentView_->setImage(Image::named(offlineViewControllerType_ == OfflineViewControllerTypeDownloading
                                             ? "download_prompt2_none"
                                             : "download_prompt_none"));
    noCotentView_->setHidden(false);
    return 0;
}

std::shared_ptr<TableViewCell> OfflineViewController::cellForRow(TableView& table,
                                                                 const kit::ui::IndexPath& path) {
    // A dequeued cell still has the look of its last record. configureCell therefore has to set
    // both groups, the texts and the mark anew.
    auto cell =
        std::dynamic_pointer_cast<OfflineCell>(table.dequeueReusableCell(OfflineCell::kReuseIdentifier));
    if (!cell) cell = OfflineCell::fromInterface(self());
    configureCell(*cell, path);
    return cell;
}

void OfflineViewController::configureCell(OfflineCell& cell, const kit::ui::IndexPath& path) {
    auto record = recordAtRow(path.row);
    // The row may have no record any more; the cell then keeps what it shows.
    if (!record) return;
    const DownloadItem& item = record->item();
    // updateState finds its record through this tag, so it has to be set again each time the cell
    // is given a row.
    cell.stateButton()->setTag(path.row);
    cell.title()->setText(item.title.value_or(""));
    // Rows that only pass by fetch no picture.
    const Rect row = tableView_->rectForRow(path);
    const Rect shown = tableView_->bounds();
    // Strict comparisons leave out a row that only touches the edge. In an unscrolled list 614
    // high with rows of 101, row 6 (606 to 707) counts as visible and row 7 (707 to 808) does not.
    const bool visible = row.maxY() > shown.minY() && row.minY() < shown.maxY();
    if (visible && item.pic && !item.pic->empty())
        cell.showPicture(*item.pic);
    else if (visible)
        cell.showPlaceholder();

    if (offlineViewControllerType_ == OfflineViewControllerTypeDownloading) {
        // Both groups are set in each branch, since a reused cell may come from the other tab.
        cell.downloadingView()->setHidden(false);
        cell.downloadedView()->setHidden(true);
        cell.playIconView()->setHidden(true);
        // The fraction is cut off and not rounded, so 0.999 shows as 99 and the bar reaches 100
        // only at full progress. The clamp keeps values outside 0 to 1 from giving odd
        // percentages.
        const int percent = int(std::clamp(item.progress, 0.0, 1.0) * 100);
        cell.progress()->setText(kit::text::format("%d％", percent));
        const std::string size = Tools::fileSizeStringValue(Value(item.size));
        // A size that formats as "0.0" is shown as blank.
        cell.fileSizeLabel()->setText(size == "0.0" ? "" : size);
        // initSlider leaves the bar at 100, so the real value has to be set after it.
        cell.initSlider();
        cell.slider()->setValue(percent);
        // A waiting record gets the same picture as a running one, matching updateState, where a
        // tap pauses either.
        const bool running = item.state == DownloadState::Downloading || item.state == DownloadState::Waiting;
        cell.stateButton()->setImage(
            Image::named(running ? "download_icon_play_normal" : "download_icon_suspend_normal"));
    } else {
        cell.downloadingView()->setHidden(true);
        cell.downloadedView()->setHidden(false);
        cell.playIconView()->setHidden(false);
        const std::string singer = item.singer.value_or("");
        // A missing singer and an empty one are treated alike.
        cell.singerLabel()->setText(singer.empty() ? kUnknownSinger : singer);
        cell.sizeLabel()->setText(Tools::fileSizeStringValue(Value(item.size)));
        const double ms = item.duration ? Value(*item.duration).doubleValue() : 0;
        cell.durationLabel()->setText(Tools::formatTimeDuration(Tools::wholeSeconds(ms) / 1000));
    }
    // A reused cell may come from a row that was open for a swipe, where the check picture was
    // turned off.
    cell.setShowCustomDeleteIcon(true);
    // The mark is read from selectedArray_ and not from the cell, so it returns when a marked row
    // scrolls back into view. Outside edit mode no row is marked.
    const bool marked = tableView_->isEditing() &&
                        std::find(selectedArray_.begin(), selectedArray_.end(), path) != selectedArray_.end();
    cell.setChecked(marked);
}

std::optional<double> OfflineViewController::heightForRow(TableView&, const kit::ui::IndexPath&) {
    return OfflineCell::kRowHeight;
}

CellEditingStyle OfflineViewController::editingStyleForRow(TableView& table, const kit::ui::IndexPath&) {
    // A row is asked about outside edit mode when it is swiped, and then it offers a single
    // delete. In edit mode rows are marked instead.
    return table.isEditing() ? CellEditingStyle::MultiSelect : CellEditingStyle::Delete;
}

// Switches the check picture off for a swiped row, so that the cell's setEditing stops after its
// base call and the row shows just the delete button. didEndEditingRow allows it again.
void OfflineViewController::willBeginEditingRow(TableView& table, const kit::ui::IndexPath& path) {
    if (auto cell = std::dynamic_pointer_cast<OfflineCell>(table.cellForRow(path)))
        cell->setShowCustomDeleteIcon(false);
}

void OfflineViewController::didEndEditingRow(TableView& table, const kit::ui::IndexPath& path) {
    if (auto cell = std::dynamic_pointer_cast<OfflineCell>(table.cellForRow(path)))
        cell->setShowCustomDeleteIcon(true);
}

void OfflineViewController::didSelectRow(TableView& table, const kit::ui::IndexPath& path) {
    table.deselectRow(path, true);
    if (table.isEditing()) {
        auto cell = std::dynamic_pointer_cast<OfflineCell>(table.cellForRow(path));
        // Each tap flips the mark. selectedArray_ holds paths for drawing marks and
        // selectedRecords_ holds the records to delete; both must change together, or the user
        // would delete something other than what is marked.
        auto at = std::find(selectedArray_.begin(), selectedArray_.end(), path);
        if (at == selectedArray_.end()) {
            if (cell) cell->setChecked(true);
            selectedArray_.push_back(path);
            if (auto record = recordAtRow(path.row)) selectedRecords_.push_back(record);
        } else {
            if (cell) cell->setChecked(false);
            selectedArray_.erase(at);
            if (auto record = recordAtRow(path.row)) std::erase(selectedRecords_, record);
        }
        return;
    }
    if (offlineViewControllerType_ == OfflineViewControllerTypeDownloading) {
        // Without this test a tap with no network could pass in silence, since updateState does
        // nothing for a reachability status it doesn't handle.
        if (!Tools::isNetworkAvailable()) {
            Tools::showToastInWindow(kit::localizedString("nonetwork"));
            return;
        }
        // A tap on the row acts like a tap on its button, so both go through the same network
        // rules. The button's tag carries the row.
        if (auto cell = std::dynamic_pointer_cast<OfflineCell>(table.cellForRow(path)))
            updateState(*cell->stateButton());
        return;
    }
    dataChange(path);
}

// ---- Pause, resume, play

void OfflineViewController::toggleState(const DownloadRecordRef& record) {
    // Pausing sets the state to paused by user, even for a record that was only waiting. Resuming
    // sets it to waiting, not to downloading. A null record, or one in another state, stays as it
    // is.
    if (isState(record, DownloadState::Downloading) || isState(record, DownloadState::Waiting))
        dataManager_->updateDownloadItemWithNSManagedObject(record, Value(int(DownloadState::PausedByUser)),
                                                            "state");
    else if (isState(record, DownloadState::PausedByUser) || isState(record, DownloadState::PausedBySystem))
        dataManager_->updateDownloadItemWithNSManagedObject(record, Value(int(DownloadState::Waiting)),
                                                            "state");
}

void OfflineViewController::updateState(View& sender) {
    // The row's record in the unfinished section; a row that is gone meanwhile does nothing.
    auto record = recordIn(kDownloadStatusIncomplete, sender.tag());
    if (!record) return;
    const DownloadState state = record->state();
    // Settles what the tap would do before looking at the network, so a record that can be neither
    // paused nor resumed never brings up a question.
    const bool pausing = state == DownloadState::Downloading || state == DownloadState::Waiting;
    const bool resuming = state == DownloadState::PausedByUser || state == DownloadState::PausedBySystem;
    if (!pausing && !resuming) return;
    // Status 2 switches the record at once. Status 1 may ask first, but just for a resume, as
    // pausing needs no consent. With other values nothing happens.
    switch (Tools::reachabilityStatus()) {
    case 2:
        toggleState(record);
        break;
    case 1:
        if (resuming && Tools::isShowWwanDialog("download_networkChange")) {
            // The record travels with the alert, and alertView toggles it on consent, even if its
            // row has changed by then.
            MVAlertView::showWithMessage(DataManager::kWwanPromptText, self(), kWwanTag, Value(record));
            break;
        }
        toggleState(record);
        break;
    default:
        break;
    }
}

// Starts the player with the finished records as its playlist, beginning at the tapped one. It
// reads the finished section directly, so path.row has to be a row of that section.
void OfflineViewController::dataChange(const kit::ui::IndexPath& path) {
    const auto& sections = fetchedResultsController_->sections();
    auto finished = std::find_if(sections.begin(), sections.end(),
                                 [](const auto& s) { return s.name == kDownloadStatusComplete; });
    if (finished == sections.end()) return;
    PlayerEntrySequence::Entry entry;
    entry.source = VideoSourceOffline;
    // -1 means the tapped record has not been met yet. If it turns out to have no playable video,
    // the index stays -1 and nothing is played.
    entry.index = -1;
    const std::string folder = Tools::downloadFinishedPath();
    for (std::size_t i = 0; i < finished->objects.size(); ++i) {
        // A record whose id can't name a file has nothing to play: it is left out of the list.
        auto video = Video::videoWithManagedObject(finished->objects[i]->item(), folder);
        if (!video) continue;
        // Skipped records make the playlist shorter than the section, so the start is counted in
        // videos. If object 0 is skipped and row 2 was tapped, the list holds one video at that
        // point and the index becomes 1. It must be taken before the push.
        if (int(i) == path.row) entry.index = int(entry.videos.size());
        entry.videos.push_back(std::move(video));
    }
    if (entry.index < 0) return;
    entry.totalcount = int(entry.videos.size());
    PlayerEntrySequence::perform(entry, self());
}

// ---- Tabs and edit mode

void OfflineViewController::changeState(Control& sender) {
    // Tapping the tab already shown only reloads. A real change also drops the marks and ends edit
    // mode, since marked paths would point at other records in the new tab.
    if (sender.tag() != offlineViewControllerType_) {
        // The flip has no changes of its own to make; the new rows come from reloadData below.
        ViewAnimation::transition(*tableView_, kFlipSeconds, ViewTransition::FlipFromLeft, [] {});
        selectedArray_.clear();
        selectedRecords_.clear();
        tableView_->setEditing(false, false);
        editStyleChange();
    }
    offlineViewControllerType_ = sender.tag() == OfflineViewControllerTypeDownloading
                                     ? OfflineViewControllerTypeDownloading
                                     : OfflineViewControllerTypeDownloaded;
    setTabPictures();
    reloadData();
}

void OfflineViewController::editTableStyle() {
    if (rowCount() == 0) return;
    selectedArray_.clear();
    selectedRecords_.clear();
    // The marks are emptied before the switch, so edit mode starts and ends with none. The reload
    // further down redraws the rows that were marked.
    tableView_->setEditing(!tableView_->isEditing(), true);
    editStyleChange();
    reloadData();
}

// Brings the bottom bar, the edit button and the download queue in line with the table. It reads
// the table's state and so has to follow setEditing in every caller.
void OfflineViewController::editStyleChange() {
    const bool editing = tableView_->isEditing();
    for (auto v : std::initializer_list<std::shared_ptr<View>>{yesButton_, noButton_, yesLabel_, noLabel_,
                                                               offlineDescriptionLabel_})
        v->setHidden(editing);
    chooseAllButton_->setHidden(!editing);
    deleteAllButton_->setHidden(!editing);
    // Only the size changes between the two looks of the button; its top left corner stays where
    // it is.
    const Point origin = editButton_->frame().origin;
    editButton_->setFrame({origin, editing ? kEditButtonEditing : kEditButtonNormal});
    editButton_->setBackgroundImage(
        Image::named(editing ? "download_icon_complete_normal" : "download_icon_editor_normal"));
    editButton_->setBackgroundImage(
        Image::named(editing ? "download_icon_complete_pressed" : "download_icon_editor_pressed"),
        ControlStateHighlighted);
    // The queue stands still in edit mode because a download that finishes would leave the list
    // and shift the rows that the marks refer to.
    if (editing)
        pausAllDownload();
    else
        resumeAllDownload();
}

void OfflineViewController::scheduleQueueCall(const char* name, void (DataManager::*fn)()) {
    // The call belongs to the engine: it still runs when the screen has gone meanwhile, and it
    // never reaches the screen.
    auto& loop = kit::RunLoop::main();
    // Both calls are cancelled whichever one is wanted, so the last request wins. Entering and
    // leaving edit mode within the delay leaves just the resume waiting, and the pause never runs.
    loop.cancelDelayedCalls(dataManager_.get(), kPauseCall);
    loop.cancelDelayedCalls(dataManager_.get(), kResumeCall);
    // The waiting callback holds the engine weakly and does nothing if it is gone when the delay
    // is over.
    std::weak_ptr<DataManager> engine = dataManager_;
    loop.performAfterDelay(std::static_pointer_cast<const void>(dataManager_), name, kQueueDelay,
                           [engine, fn] {
                               if (auto dm = engine.lock()) ((*dm).*fn)();
                           });
}

void OfflineViewController::pausAllDownload() {
    scheduleQueueCall(kPauseCall, &DataManager::pauseAllDownload);
}

void OfflineViewController::resumeAllDownload() {
    scheduleQueueCall(kResumeCall, &DataManager::resumeAllDownloadPassivePause);
}

void OfflineViewController::becomeActive() {
    // The application may just have resumed everything: edit mode keeps the queue still.
    if (tableView_ && tableView_->isEditing()) dataManager_->pauseAllDownload();
}

void OfflineViewController::chooseAllCell() {
    const int count = rowCount();
    // Works as a switch: with 3 of 5 rows marked it marks all 5, and a second tap clears them.
    // Filling starts from empty lists, so rows marked by hand are not entered twice.
    if (!selectedArray_.empty() && int(selectedArray_.size()) >= count) {
        selectedArray_.clear();
        selectedRecords_.clear();
    } else {
        selectedArray_.clear();
        selectedRecords_.clear();
        for (int r = 0; r < count; ++r) {
            // The path is the table's, where the section is always 0, even if the records stand in
            // section 1 of the fetched results.
            selectedArray_.push_back({0, r});
            if (auto record = recordAtRow(r)) selectedRecords_.push_back(record);
        }
    }
    reloadData();
}

// ---- Deleting

void OfflineViewController::commitEditingStyle(TableView&, CellEditingStyle style,
                                               const kit::ui::IndexPath& path) {
    // Edit mode marks rows with its own style; only the swipe's delete goes on from here.
    if (style != CellEditingStyle::Delete) return;
    auto record = recordAtRow(path.row);
    if (!record) return;
    const bool unfinished = offlineViewControllerType_ == OfflineViewControllerTypeDownloading;
    // Nothing may finish (and move the rows) while the question is up.
    if (unfinished) dataManager_->pauseAllDownload();
    // The alert keeps the record, not the row, so the answer applies to what was swiped. The pause
    // made for an unfinished record is lifted in alertView for either answer.
    MVAlertView::showWithMessage(unfinished ? kDeleteUnfinishedText : kDeleteFinishedText, self(),
                                 kSwipeDeleteTag, Value(record));
}

void OfflineViewController::deleteAllCell() {
    if (selectedArray_.empty()) {
        Tools::showToast(kNothingMarkedText, view());
        return;
    }
    const bool unfinished = offlineViewControllerType_ == OfflineViewControllerTypeDownloading;
    // The alert gets its own list of records, so later changes to the marks don't affect what the
    // question was about.
    kit::Array marked;
    for (const auto& record : selectedRecords_)
        marked.push_back(Value(record));
    MVAlertView::showWithMessage(unfinished ? kDeleteUnfinishedText : kDeleteFinishedText, self(),
                                 kDeleteMarkedTag, Value(std::move(marked)));
}

// Handles the answers to all of the screen's questions, told apart by tag. Button 1 confirms and
// any other index counts as a refusal. What to act on comes from the alert's object.
void OfflineViewController::alertView(MVAlertView& alert, int buttonIndex) {
    const bool confirm = buttonIndex == 1;
    const bool unfinished = offlineViewControllerType_ == OfflineViewControllerTypeDownloading;
    // Gives null for a value that holds no object, so the delete branches skip such an entry and
    // toggleState ignores it.
    auto recordOf = [](const Value& v) {
        const kit::ObjectRef* ref = v.object();
        return ref ? ref->as<DownloadRecord>() : nullptr;
    };
    auto& analytics = kit::Analytics::shared();
    switch (alert.tag()) {
    case kSwipeDeleteTag: {
        if (!confirm) {
            // Refusing still has to lift the pause that commitEditingStyle set, or the queue would
            // stand still after a cancelled swipe.
            if (unfinished) dataManager_->resumeAllDownloadPassivePause();
            return;
        }
        analytics.event(unfinished ? "downloadingitemDelete" : "downloadItemDelete");
        if (unfinished) dataManager_->resumeAllDownloadPassivePause();
        // The record the user swiped, wherever its row is now; one already gone is skipped.
        if (auto record = recordOf(alert.obj())) dataManager_->deleteDownloadItem(record);
        return;
    }
    case kDeleteMarkedTag: {
        // Refusing keeps edit mode and the marks, so the user can change the choice; the queue
        // stays paused along with it.
        if (!confirm) return;
        analytics.event(unfinished ? "downloadingitemDeleteAll" : "downloadItemDeleteAll");
        if (unfinished) dataManager_->resumeAllDownloadPassivePause();
        std::vector<DownloadRecordRef> records;
        if (const kit::Array* marked = alert.obj().array())
            for (const auto& v : *marked)
                if (auto record = recordOf(v)) records.push_back(record);
        // Edit mode ends before the records go. The marked paths are out of date as soon as rows
        // disappear, and configureCell ignores them once the table is no longer editing.
        tableView_->setEditing(false, false);
        dataManager_->deleteAllDownloadItemWithArray(records);
        selectedArray_.clear();
        selectedRecords_.clear();
        reloadData();
        // Comes after setEditing so that it sees the new state, brings back the yes and no choices
        // and schedules the resume.
        editStyleChange();
        return;
    }
    default:
        // Stored for either answer, under the key that updateState passes to isShowWwanDialog.
        // Only a confirmation then toggles the record.
        StorageTools::saveValueWithKey("download_networkChange", Value("on"));
        if (confirm) toggleState(recordOf(alert.obj()));
        return;
    }
}

// ---- The engine and the records

void OfflineViewController::updateAvailableDiskSpace(const std::string&) {
    totalSizeLabel_->setText(diskLineText());
}

void OfflineViewController::tipDownloadType(int type) {
    // Other kinds of tip are ignored here.
    if (type == DownloadTipNoNetwork) Tools::showToastInWindow(kit::localizedString("nonetwork"));
}

// Inserts, deletes and moves shift rows, so the whole list is reloaded. An update leaves each row
// in its place; on the downloading tab refilling one cell is enough, which keeps steady progress
// reports from redrawing the list. On the finished tab updates are not drawn.
void OfflineViewController::controllerDidChangeObject(FetchedResultsController&,
                                                      const DownloadRecordRef& record,
                                                      std::optional<IndexPath>, FetchedResultsChangeType type,
                                                      std::optional<IndexPath>) {
    if (type != FetchedResultsChangeType::Update) {
        reloadData();
        return;
    }
    if (offlineViewControllerType_ == OfflineViewControllerTypeDownloading) refillCellOf(record);
}

// Finds the record's row in the current tab and fills its cell again if the table has one for it.
// A record from the other section, or a row without a cell, is passed over and gets its values
// when it is next drawn.
void OfflineViewController::refillCellOf(const DownloadRecordRef& record) {
    auto section = shownSection();
    if (!section || !tableView_) return;
    const auto& objects = fetchedResultsController_->sections()[std::size_t(*section)].objects;
    auto at = std::find(objects.begin(), objects.end(), record);
    if (at == objects.end()) return;
    // The row is the same in both, but the table's section is 0 whatever the fetched section's
    // index.
    const kit::ui::IndexPath path{0, int(at - objects.begin())};
    if (auto cell = std::dynamic_pointer_cast<OfflineCell>(tableView_->cellForRow(path)))
        configureCell(*cell, path);
}

// ---- The download lock

void OfflineViewController::setLock() {
    // Saved as the text "true" or "false", which freshLock compares when the screen loads. The
    // pictures are set right here, so no reload is needed.
    StorageTools::saveValueWithKey("lock", Value("true"));
    lockButton_->setImage(Image::named("checkbox_selected"));
    unlockButton_->setImage(Image::named("checkbox_normal"));
}

void OfflineViewController::setUnlock() {
    StorageTools::saveValueWithKey("lock", Value("false"));
    lockButton_->setImage(Image::named("checkbox_normal"));
    unlockButton_->setImage(Image::named("checkbox_selected"));
}

void OfflineViewController::freshLock() {
    const auto lock = StorageTools::stringForKey("lock");
    // With nothing saved yet the choice counts as yes. Of the saved values only the exact text
    // "true" does; any other one shows as no.
    const bool locked = !lock || *lock == "true";
    lockButton_->setImage(Image::named(locked ? "checkbox_selected" : "checkbox_normal"));
    unlockButton_->setImage(Image::named(locked ? "checkbox_normal" : "checkbox_selected"));
}

} // namespace qelu
