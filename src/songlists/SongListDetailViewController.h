/*
 * Declares a screen controller that is data source and delegate of its own table and takes the
 * callbacks of the song list store, of its own requests and of the confirm dialog. A caller hands
 * in the list through setSonglist(), and tracks, edit mode and selection are then held as private
 * state. Answers arrive through two separate delegate interfaces, the store's and the request
 * object's, but at this one object. A page travels as a {"data", "num"} value, the shape shared by
 * the cache functions and loadData().
 */
#pragma once
// The tracks of one song list, 20 a page, to play from any track. An own list can also be
// shared or not, lose single tracks by a swipe and several in edit mode, and its first page is
// kept on the device so that it fills at once next time. Another user's list is read-only,
// names its owner, and tells the server it was picked.

#include "src/model/SongList.h"
#include "src/model/Video.h"
#include "src/protocol/ProtocolTools.h"
#include "src/songlists/SongListManager.h"
#include "src/widgets/MVAlertView.h"

#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::ui {
// Forward declarations are enough because Button and Label are held only through shared_ptr; code
// that creates or uses them needs the full headers. The base classes, by contrast, must be
// complete types, so their headers are included above.
class Button;
class ImageView;
class Label;
} // namespace kit::ui

namespace qelu {

class LastTipView;

class SongListDetailViewController : public kit::ui::ViewController,
                                     public kit::ui::TableViewDataSource,
                                     public kit::ui::TableViewDelegate,
                                     public SongListManagerDelegate,
                                     public ProtocolToolsDelegate,
                                     public MVAlertViewDelegate {
public:
    static constexpr int kPageSize = 20;
    static constexpr double kRowHeight = 101;
    static constexpr double kPullDistance = 40;
    static constexpr double kOtherListExtraHeight = 80;
    static constexpr const char* kReuseIdentifier = "SongDetailCell";
    // The placeholder keeps the pages of different lists apart: 42 gives get_songlist_videos_42.
    // Pages already stored would no longer be found if this text changed.
    static constexpr const char* kCacheKeyFormat = "get_songlist_videos_%@";
    static constexpr const char* kDeleteSong = "delete_song";
    static constexpr const char* kReportPick = "report_pick_songlist";
    // The placeholder wants an int, so a size_t count has to be cast first; 35 gives 曲目(共35首).
    static constexpr const char* kCountFormat = "曲目(共%d首)";
    // Argument order matters: the owner's name comes first, then the list's, as in Amy的歌单-Rock.
    static constexpr const char* kOtherNameFormat = "%@的歌单-%@";
    static constexpr const char* kLoadingText = "加载中，请稍后...";
    static constexpr const char* kChooseFirstToast = "请勾选您要编辑的曲目！";
    static constexpr const char* kConfirmDelete = "确定删除曲目？";
    static constexpr const char* kDeletedToast = "删除成功！";
    static constexpr const char* kDeleteFailedToast = "删除失败！";

    SongListDetailViewController();
    ~SongListDetailViewController() override;
    [[nodiscard]] std::string className() const override { return "SongListDetailViewController"; }

    // Swaps the pointer and nothing else: songs_ keeps the tracks it had and no label is redrawn,
    // so a change on a visible screen does not show by itself.
    void setSonglist(SongListPtr list) { songlist_ = std::move(list); }
    [[nodiscard]] const SongListPtr& songlist() const { return songlist_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;

    // ---- Actions
    void back();
    void playButtonPressed();
    void editButtonPressed();
    void shareYesButtonPressed();
    void shareNoButtonPressed();
    void goButtonPressed();
    void finishBtnAction();
    void selectedAllBtnAction();
    void deleteBtnAction();
    void playVideoAtIndex(int index);
    // A row chosen in edit mode: by its check box (`fromCheckBox`) or by a tap on the row.
    void chooseTrack(int row, bool fromCheckBox);
    void setIsEditing(bool editing);

    // ---- Display
    void updateUI();
    void showNoSongView();
    // {"data", "num"} of a page, or none.
    void loadData(const std::optional<kit::Value>& page);
    // "&lt;" and the like, in one pass.
    [[nodiscard]] static std::string replaceHtmlChar(const std::string& text);

    // ---- The cached first page ({"data", "num"}), own lists only
    [[nodiscard]] std::string cacheKey() const;
    // The result has the type loadData() takes, so an absent page can be handed on as it is.
    [[nodiscard]] std::optional<kit::Value> cachedPage() const;
    // Can be const because the page lives outside this object; the call still changes what is
    // stored for the list.
    void storePage(const kit::Value& page) const;
    // Tracks are named by id rather than by row, so the argument stays right after rows have moved
    // in songs_.
    void removeCacheWith(const std::vector<std::string>& flvids) const;

    // ---- State, for the screen's tests
    [[nodiscard]] bool isMySongList() const { return isMySongList_; }
    [[nodiscard]] bool isEditing() const { return isEditing_; }
    [[nodiscard]] std::size_t selectedCount() const { return selectedCount_; }
    // A reference to the live vector, not a copy: it follows later changes, and iterators into it
    // may become invalid when tracks are added or removed.
    [[nodiscard]] const std::vector<VideoPtr>& songs() const { return songs_; }
    // This and the other view getters share ownership, so a caller that stores the result keeps
    // the view alive beyond the screen. They return null as long as the member has not been
    // assigned.
    [[nodiscard]] std::shared_ptr<kit::ui::View> containerView() const { return containerView_; }
    [[nodiscard]] std::shared_ptr<kit::ui::TableView> tableView() const { return tableView_; }
    [[nodiscard]] std::shared_ptr<kit::ui::View> topPanel() const { return topPanel_; }
    [[nodiscard]] std::shared_ptr<kit::ui::View> bottomPanel() const { return bottomPanel_; }
    [[nodiscard]] std::shared_ptr<kit::ui::Label> songlistNameLabel() const { return songlistNameLabel_; }
    [[nodiscard]] std::shared_ptr<kit::ui::Label> countLabel() const { return countLabel_; }
    [[nodiscard]] std::shared_ptr<kit::ui::Button> editButton() const { return editButton_; }
    [[nodiscard]] std::shared_ptr<kit::ui::Button> playAllButton() const { return playAllButton_; }
    [[nodiscard]] std::shared_ptr<kit::ui::Button> backButton() const { return backButton_; }
    [[nodiscard]] std::shared_ptr<kit::ui::Button> shareYesButton() const { return shareYesButton_; }
    [[nodiscard]] std::shared_ptr<kit::ui::Button> shareNoButton() const { return shareNoButton_; }
    [[nodiscard]] std::shared_ptr<kit::ui::View> noSongView() const { return noSongView_; }
    [[nodiscard]] std::shared_ptr<kit::ui::Button> finishButton() const { return finish_; }
    [[nodiscard]] std::shared_ptr<kit::ui::View> editBottom() const { return editBottom_; }
    [[nodiscard]] std::shared_ptr<kit::ui::Button> selectAllButton() const { return selectAll_; }
    [[nodiscard]] std::shared_ptr<kit::ui::Button> deleteButton() const { return delete_; }
    [[nodiscard]] std::shared_ptr<LastTipView> lastTipView() const { return lastTipView_; }

    // ---- Table
    int numberOfRows(kit::ui::TableView&, int section) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRow(kit::ui::TableView& table,
                                                       const kit::ui::IndexPath& ip) override;
    bool canEditRow(kit::ui::TableView&, const kit::ui::IndexPath&) override;
    // True whichever list is shown, so this cannot be what keeps another user's list read-only;
    // that has to be decided per row in canEditRow().
    [[nodiscard]] bool answersCommitEditingStyle() const override { return true; }
    void commitEditingStyle(kit::ui::TableView&, kit::ui::CellEditingStyle style,
                            const kit::ui::IndexPath& ip) override;
    // Does not depend on the track: row n starts n * 101 below the first, and a full page of 20
    // takes 2020. A cell layout of another height needs kRowHeight changed with it.
    std::optional<double> heightForRow(kit::ui::TableView&, const kit::ui::IndexPath&) override {
        return kRowHeight;
    }
    void didSelectRow(kit::ui::TableView& table, const kit::ui::IndexPath& ip) override;
    void scrollViewDidScroll(kit::ui::ScrollView& scrollView) override;

    // ---- The store's answers
    void songsFetched(const kit::Dictionary& reply) override;
    void songlistUpdated(const kit::Dictionary& reply) override;
    void protocolErrorForNoNetwork(const kit::Dictionary& error) override;
    void songDeleted(const kit::Dictionary& reply) override;
    void songlistRequestFailed(const kit::Dictionary& error) override;

    // ---- Its own requests
    void protocolFinish(const kit::Dictionary& result) override;
    // Neither callback is told which request it answers except through its dictionary, so a new
    // kind of request needs something there, or in the controller's state, to tell it apart.
    void protocolError(const kit::Dictionary& error) override;

    // ---- The confirm dialog
    void alertView(MVAlertView& alertView, int buttonIndex) override;

private:
    // Opens the private members below to that struct, so renaming one of them can break it as
    // well.
    friend struct SongListDetailViewControllerOutlets;
    [[nodiscard]] std::shared_ptr<SongListDetailViewController> self();
    void requestPage(int start);
    void deleteSongRequest(const std::string& flvids);
    void reportPick();
    void afterDeleted();
    void startEdit();
    void endEdit();
    void updateCountLine();
    void placeLastTip();
    void showLoadingView(const std::string& text);
    void removeLoadingView();
    void toast(const std::string& text);
    // The list's first page again, from the server (it also rewrites the cache).
    void refetchFirstPage();

    SongListPtr songlist_;
    std::vector<VideoPtr> songs_;
    // Starts as true, so the screen counts as showing an own list until something sets it
    // otherwise.
    bool isMySongList_ = true;
    bool isEditing_ = false;
    bool isSelectedAll_ = false;
    // Unsigned, so subtracting at zero would wrap to a huge number. It is stored apart from
    // songs_, so code that drops or reloads tracks has to bring it up to date too.
    std::size_t selectedCount_ = 0;
    // Holds tracks, not row numbers, so an entry still means the same track after songs_ has
    // shifted.
    std::vector<VideoPtr> deleteSongs_;
    std::shared_ptr<ProtocolTools> protocolTools_;

    std::shared_ptr<kit::ui::View> containerView_, topPanel_, bottomPanel_, noSongView_;
    std::shared_ptr<kit::ui::TableView> tableView_;
    std::shared_ptr<kit::ui::Label> songlistNameLabel_, countLabel_, shareLabel_, shareYesLabel_,
        shareNoLabel_;
    std::shared_ptr<kit::ui::Button> shareYesButton_, shareNoButton_, editButton_, playAllButton_,
        backButton_;
    std::shared_ptr<kit::ui::Button> finish_, selectAll_, delete_;
    std::shared_ptr<kit::ui::View> editBottom_;
    std::shared_ptr<LastTipView> lastTipView_;
};

} // namespace qelu
