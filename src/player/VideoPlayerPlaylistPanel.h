#pragma once
// The queue panel at the right edge of the full-screen player: a table of the queue's MVs
// with the playing one marked. A tapped row plays; scrolling near the end asks the queue for
// its next page. The screen slides it in and out; `showing` says the listener wants it in,
// so it comes back with the other panels.
//
// The table asks only for rows the queue has now: a row past the end (the queue was emptied
// by the exit while the table still lays out) gets an empty cell.

#include "kit/ui/TableView.h"
#include "kit/ui/View.h"

#include <memory>

namespace qelu {

class VideoPlayerPanelDelegate;
class VideoPlayerPlaylistCell;

class VideoPlayerPlaylistPanel : public kit::ui::View,
                                 public kit::ui::TableViewDataSource,
                                 public kit::ui::TableViewDelegate {
public:
    static constexpr double kWidth = 300;
    static constexpr double kRowHeight = 89;
    // How far past the end of the rows a scroll asks for the next page.
    static constexpr double kLoadMoreSlack = 40;
    // The playing row stands this many rows below the top once the queue allows.
    static constexpr int kFocusRowsAbove = 3;

    explicit VideoPlayerPlaylistPanel(const kit::ui::Rect& frame);
    ~VideoPlayerPlaylistPanel() override;
    [[nodiscard]] std::string className() const override { return "VideoPlayerPlaylistPanel"; }

    // Follows the queue's "playlist_changed" until viewDidUnload.
    void viewDidLoad();
    void viewDidUnload();
    // The queue changed: the table again.
    void updatePlaylist();
    // Marks the playing row and scrolls so that it stands fourth from the top.
    void updateFocus();

    // Pictures load only while the panel lies on screen (the rows made off screen get theirs
    // when it slides in).
    void setFrame(const kit::ui::Rect& frame) override;
    [[nodiscard]] bool isOnScreen() const;

    [[nodiscard]] bool showing() const { return showing_; }
    void setShowing(bool on) { showing_ = on; }
    [[nodiscard]] bool isLoading() const { return isLoading_; }
    void setDelegate(std::weak_ptr<VideoPlayerPanelDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] const std::shared_ptr<kit::ui::TableView>& tableView() const { return tableView_; }

    // TableViewDataSource
    int numberOfRows(kit::ui::TableView& table, int section) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRow(kit::ui::TableView& table,
                                                       const kit::ui::IndexPath& path) override;
    bool canEditRow(kit::ui::TableView&, const kit::ui::IndexPath&) override { return false; }
    // TableViewDelegate
    std::optional<double> heightForRow(kit::ui::TableView&, const kit::ui::IndexPath&) override {
        return kRowHeight;
    }
    void didSelectRow(kit::ui::TableView& table, const kit::ui::IndexPath& path) override;
    void scrollViewDidScroll(kit::ui::ScrollView& scrollView) override;

private:
    void attachTable();

    std::shared_ptr<kit::ui::TableView> tableView_;
    std::weak_ptr<VideoPlayerPanelDelegate> delegate_;
    bool showing_ = false;
    bool isLoading_ = false;
    bool attached_ = false;
};

} // namespace qelu
