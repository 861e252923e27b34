#pragma once
// The personal page: the signed-in user's song lists as a grid of tiles (with a tile that
// creates a list while fewer than nine are loaded), and the play history, in two tabs over one
// content area. The page is the song-list store's delegate while it is shown.

#include "src/model/SongList.h"
#include "src/songlists/SongListManager.h"

#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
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

class MyViewController : public kit::ui::ViewController, public SongListManagerDelegate {
public:
    static constexpr const char* kNibName = "MyViewController";
    static constexpr int kTileTagBase = 1000;
    static constexpr int kMaxLists = 9;
    static constexpr const char* kCountFormat = "歌单: %d/9   曲目: %d首";
    static constexpr const char* kTileCountFormat = "共%d首";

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

    // ---- The page's own operations
    void reloadSongList();
    void updateCountLabel();

    // ---- SongListManagerDelegate
    void songlistFetched(const kit::Dictionary& reply) override;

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

private:
    friend struct MyViewControllerOutlets;
    [[nodiscard]] std::shared_ptr<MyViewController> self();
    void configureListTile(SongListCell& cell, const SongList& list, int tag);
    void configureAddTile(SongListCell& cell);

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
    int songTotalCount_ = 0;
};

} // namespace qelu
