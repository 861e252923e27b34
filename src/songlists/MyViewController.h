#pragma once
// The personal page: the signed-in user's song lists as a grid of tiles (with a tile that
// creates a list while fewer than nine are loaded), and the play history, in two tabs over one
// content area. The page is the song-list store's delegate while it is shown.

#include "src/model/SongList.h"
#include "src/songlists/SongListManager.h"
#include "src/widgets/MVAlertView.h"
#include "src/widgets/NoNetView.h"

#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

namespace qelu {

class PlayRecordViewController;

// One tile of the grid: the list's cover, its name, its count and its menu button.
class SongListCell : public kit::ui::View {
public:
    static constexpr const char* kNibName = "SongListCell";
    explicit SongListCell(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "SongListCell"; }
    // A new tile from its interface.
    [[nodiscard]] static std::shared_ptr<SongListCell> cell();

    std::shared_ptr<kit::ui::Button> itemButton;
    std::shared_ptr<kit::ui::Label> nameLabel;
    std::shared_ptr<kit::ui::Label> countLabel;
    std::shared_ptr<kit::ui::Button> menuButton;
};

// A list's menu: play, rename and delete over a background; `type` lays it out (1 at the right
// of its button, 2 at the left edge of the right column, 3 play only).
class SongListMenuView : public kit::ui::View {
public:
    static constexpr const char* kNibName = "SongListMenuView";
    explicit SongListMenuView(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "SongListMenuView"; }
    [[nodiscard]] static std::shared_ptr<SongListMenuView> menuView();

    void setType(int type);
    [[nodiscard]] int type() const { return type_; }

    std::shared_ptr<kit::ui::ImageView> bgView;
    std::shared_ptr<kit::ui::Button> playButton;
    std::shared_ptr<kit::ui::Button> editButton;
    std::shared_ptr<kit::ui::Button> deleteButton;

private:
    int type_ = 0;
};

class MyViewController : public kit::ui::ViewController,
                         public SongListManagerDelegate,
                         public MVAlertViewDelegate,
                         public NoNetViewDelegate {
public:
    static constexpr const char* kNibName = "MyViewController";
    static constexpr int kTileTagBase = 1000;
    static constexpr int kMaxLists = SongListManager::kMaxSonglists;
    static constexpr const char* kCountFormat = "歌单: %d/9   曲目: %d首";
    static constexpr const char* kTileCountFormat = "共%d首";
    static constexpr const char* kWorkingText = "正在处理...";
    static constexpr const char* kCreateFailedToast = "创建歌单失败";
    static constexpr const char* kDeleteQuestion = "确定删除该歌单及歌单内所有歌曲？";
    static constexpr const char* kClearQuestion = "确定清空所有播放记录？";
    static constexpr const char* kDeleteEvent = "songlistDelete";
    static constexpr int kDeleteAlertTag = 1;
    static constexpr int kClearAlertTag = 2;
    static constexpr int kPlayTotal = 150;
    static constexpr double kProgressTimeout = 20;
    // Beyond this the menu would leave the screen: it opens at kMenuLeftX instead.
    static constexpr double kMenuMaxX = 800;
    static constexpr double kMenuLeftX = 736;

    MyViewController();
    ~MyViewController() override;
    [[nodiscard]] std::string className() const override { return "MyViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // ---- Actions
    void back();
    void showSongList();
    void showPlayRecord();
    // `tag`: the tile's tag (1000 + index).
    void showSongListDetail(int tag);
    // The add tile's cover (`fromMenu` false) or the menu's rename button.
    void showSongListEditView(bool fromMenu);
    void showSongListMenuView(kit::ui::Button& menuButton);
    void playSongListButtonPressed();
    void editSongListButtonPressed();
    void deleteSongListButtonPressed();
    void playAllButtonPressed();
    void pickSongListButtonPressed();
    void clearButtonPressed();
    void refreshButtonPressed();
    void gotoOfflineVC();
    void showNoNetworkView();
    // ---- NoNetViewDelegate
    void clickDownload() override { gotoOfflineVC(); }
    void clickRefresh() override { refreshButtonPressed(); }

    // ---- The page's own operations
    void reloadSongList();
    void updateCountLabel();

    // ---- SongListManagerDelegate
    void songlistFetched(const kit::Dictionary& reply) override;
    void songlistCreated(const kit::Dictionary& reply) override;
    void songlistUpdated(const kit::Dictionary& reply) override;
    void songlistDeleted(const kit::Dictionary& reply) override;
    void protocolErrorForNoNetwork(const kit::Dictionary& error) override;
    // A server error or an unreadable reply: the work in progress ends like a failure.
    void songlistRequestFailed(const kit::Dictionary& error) override;
    // ---- MVAlertViewDelegate
    void alertView(MVAlertView& alertView, int buttonIndex) override;

    // ---- State, for the owner and tests
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& backButton() const { return backButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& songListButton() const { return songListButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& playRecordButton() const { return playRecordButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& clearButton() const { return clearButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& countLabel() const { return countLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& contentView() const { return contentView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& songListContentView() const { return songListContentView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& recordContentView() const { return recordContentView_; }
    [[nodiscard]] const std::shared_ptr<PlayRecordViewController>& playRecordViewController() const {
        return playRecordViewController_;
    }
    [[nodiscard]] std::shared_ptr<SongListCell> tile(int index) const;
    [[nodiscard]] int songTotalCount() const { return songTotalCount_; }
    [[nodiscard]] const std::shared_ptr<SongListMenuView>& menuView() const { return menuView_; }
    [[nodiscard]] const std::shared_ptr<NoNetView>& noNetView() const { return noNetView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& playAllButton() const { return playAllButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& pickButton() const { return pickButton_; }

private:
    friend struct MyViewControllerOutlets;
    [[nodiscard]] std::shared_ptr<MyViewController> self();
    void configureListTile(SongListCell& cell, const SongList& list, int tag);
    void configureAddTile(SongListCell& cell);
    void showProgress(const std::string& text);
    void removeProgress();
    [[nodiscard]] SongListPtr listAt(int index) const;
    void playList(const SongListPtr& list);

    std::shared_ptr<kit::ui::Button> backButton_;
    std::shared_ptr<kit::ui::Label> titleLabel_;
    std::shared_ptr<kit::ui::Button> songListButton_;
    std::shared_ptr<kit::ui::Button> playRecordButton_;
    std::shared_ptr<kit::ui::Button> clearButton_;
    std::shared_ptr<kit::ui::Label> countLabel_;
    std::shared_ptr<kit::ui::View> contentView_;
    std::shared_ptr<kit::ui::View> songListContentView_;
    std::shared_ptr<kit::ui::View> recordContentView_;
    std::shared_ptr<PlayRecordViewController> playRecordViewController_;
    std::shared_ptr<kit::ui::Button> playAllButton_;
    std::shared_ptr<kit::ui::Button> pickButton_;
    std::shared_ptr<SongListMenuView> menuView_;
    std::shared_ptr<NoNetView> noNetView_;
    int songTotalCount_ = 0;
};

} // namespace qelu
