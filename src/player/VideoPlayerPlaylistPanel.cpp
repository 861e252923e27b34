/*
 * Shows the shared queue as a table and turns touches on it into queue and engine calls. The panel
 * keeps no copy of the queue: row counts, cells and taps read PlayListManager afresh, and its
 * change notice reloads the table. Pictures are requested while the panel lies on screen, either
 * as a row is built or when the panel slides in. Scrolling also re-arms the panels' hide, pages
 * the queue and runs the control bar's end rule. viewDidLoad has to run after a shared_ptr owns
 * the panel, since it hands out pointers to itself.
 */
#include "src/player/VideoPlayerPlaylistPanel.h"

#include "src/player/PlayListManager.h"
#include "src/player/VideoPlayer.h"
#include "src/player/VideoPlayerBottomPanel.h"
#include "src/player/VideoPlayerPanelDelegate.h"
#include "src/player/VideoPlayerPlaylistCell.h"

#include "kit/runtime/NotificationCenter.h"

#include <algorithm>

namespace qelu {

using namespace kit::ui;

namespace {
constexpr double kScreenWidth = 1024;
}

VideoPlayerPlaylistPanel::VideoPlayerPlaylistPanel(const Rect& frame) : View(frame) {
    setBackgroundColor(Color(0.08, 0.07, 0.06, 0.85));
    tableView_ = std::make_shared<TableView>(Rect(0, 0, frame.width(), frame.height()));
    tableView_->rowHeight = kRowHeight;
    tableView_->setBackgroundColor(Color::clear());
    tableView_->separatorColor = Color(1, 1, 1, 0.08);
    addSubview(tableView_);
}

// Covers a panel destroyed without viewDidUnload.
VideoPlayerPlaylistPanel::~VideoPlayerPlaylistPanel() {
    kit::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

// Kept out of the constructor because sharedFromThis needs an owning shared_ptr, which doesn't
// exist yet there. The flag makes a repeated viewDidLoad harmless here.
void VideoPlayerPlaylistPanel::attachTable() {
    if (attached_) return;
    attached_ = true;
    auto self = std::static_pointer_cast<VideoPlayerPlaylistPanel>(sharedFromThis());
    tableView_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    tableView_->setTableDelegate(std::static_pointer_cast<TableViewDelegate>(self));
}

void VideoPlayerPlaylistPanel::viewDidLoad() {
    attachTable();
    std::weak_ptr<VideoPlayerPlaylistPanel> weak =
        std::static_pointer_cast<VideoPlayerPlaylistPanel>(sharedFromThis());
    auto& center = kit::NotificationCenter::defaultCenter();
    // Removing first keeps a second viewDidLoad from observing twice and reloading the table twice
    // per change.
    center.removeObserver(static_cast<const void*>(this));
    center.addObserver(weak, PlayListManager::kPlaylistChangedNotification, nullptr,
                       [weak](const kit::Notification&) {
                           if (auto self = weak.lock()) self->updatePlaylist();
                       });
    tableView_->reloadData();
}

void VideoPlayerPlaylistPanel::viewDidUnload() {
    kit::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

// Touching the edge counts as off screen: a 300-wide panel at x 724 is on, at x 1024 it is off.
bool VideoPlayerPlaylistPanel::isOnScreen() const {
    const Rect f = frame();
    return f.x() < kScreenWidth && f.maxX() > 0;
}

// The base call comes first because isOnScreen reads the new frame. Rows built off screen were
// left without a request by cellForRow, so the visible ones ask now; loadPicture ignores repeats,
// so calling this many times during a slide is cheap.
void VideoPlayerPlaylistPanel::setFrame(const Rect& frame) {
    View::setFrame(frame);
    if (!tableView_ || !isOnScreen()) return;
    for (const auto& cell : tableView_->visibleCells())
        if (auto row = std::dynamic_pointer_cast<VideoPlayerPlaylistCell>(cell)) row->loadPicture();
}

void VideoPlayerPlaylistPanel::updatePlaylist() {
    tableView_->reloadData();
}

void VideoPlayerPlaylistPanel::updateFocus() {
    // Counted from the table rather than the queue, which may have changed since the last reload.
    const int rows = tableView_->numberOfSections() > 0 ? tableView_->numberOfRows(0) : 0;
    if (rows == 0) return;
    for (const auto& cell : tableView_->visibleCells())
        if (auto row = std::dynamic_pointer_cast<VideoPlayerPlaylistCell>(cell)) row->setIsPresent(false);
    const int index = PlayListManager::sharedInstance()->playingItemIndex();
    // The row to bring to the top must exist in the table as it is now.
    const int top = std::clamp(index - kFocusRowsAbove, 0, rows - 1);
    // With enough rows, playing row 7 gives top row 4, leaving three rows above it; playing row 1
    // gives -2, clamped to 0.
    tableView_->scrollToRow({0, top}, TableViewScrollPosition::Top, true);
    // If the table has no cell for the row yet, cellForRow sets the mark when it builds one.
    if (index >= 0 && index < rows)
        if (auto cell =
                std::dynamic_pointer_cast<VideoPlayerPlaylistCell>(tableView_->cellForRow({0, index})))
            cell->setIsPresent(true);
}

// ---- The table

int VideoPlayerPlaylistPanel::numberOfRows(TableView&, int section) {
    if (section != 0) return 0;
    return int(PlayListManager::sharedInstance()->playList().size());
}

std::shared_ptr<TableViewCell> VideoPlayerPlaylistPanel::cellForRow(TableView& table, const IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<VideoPlayerPlaylistCell>(
        table.dequeueReusableCell(VideoPlayerPlaylistCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<VideoPlayerPlaylistCell>();
    auto queue = PlayListManager::sharedInstance();
    const auto& list = queue->playList();
    if (path.row < 0 || std::size_t(path.row) >= list.size() || !list[std::size_t(path.row)]) {
        cell->show("", "");
        cell->setIsPresent(false);
        return cell;
    }
    const auto& video = *list[std::size_t(path.row)];
    cell->show(video.title.value_or(""), video.bpic.value_or(""));
    if (isOnScreen()) cell->loadPicture();
    cell->setIsPresent(path.row == queue->playingItemIndex());
    return cell;
}

void VideoPlayerPlaylistPanel::didSelectRow(TableView&, const IndexPath& path) {
    auto queue = PlayListManager::sharedInstance();
    // The queue may have shrunk since the row was laid out.
    if (path.row < 0 || std::size_t(path.row) >= queue->playList().size()) return;
    // The engine stops while the index still names the old MV and plays once it names the tapped
    // one; playing before the index moves would start from the old position.
    VideoPlayer::sharedInstance()->stop();
    queue->setPlayingItemIndex(path.row);
    VideoPlayer::sharedInstance()->play();
}

void VideoPlayerPlaylistPanel::scrollViewDidScroll(ScrollView& scrollView) {
    if (auto d = delegate_.lock()) d->autoHideControlPanel();
    auto queue = PlayListManager::sharedInstance();
    const double bottom = scrollView.contentOffset().y + scrollView.bounds().height();
    // With content 890 high in a table 600 high, the normal end is offset 290, and a page is asked
    // for beyond 330. The isGettingData check keeps further scroll reports of the same pull from
    // asking again.
    if (bottom > scrollView.contentSize().height + kLoadMoreSlack && !queue->isGettingData())
        queue->updatePlayList();
    // The control panel's end rule, at the engine's time now; it ignores an MV whose length is
    // unknown and one it has already ended.
    auto engine = VideoPlayer::sharedInstance();
    if (auto panel = std::dynamic_pointer_cast<VideoPlayerBottomPanel>(engine->delegate()))
        panel->checkEndOfVideo(engine->currentPlaybackTime());
}

} // namespace qelu
