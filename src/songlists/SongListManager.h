#pragma once
// The one store of the signed-in user's song lists. It holds the lists for every screen,
// sends the song-list requests, hands their replies to one delegate, toasts the outcome of
// adding an MV, and fetches the mood vocabulary the player offers ("mood_tags").
//
// The same object carries the song-list popup: nine slots rising from the bottom of a screen,
// to drop a dragged MV on (home, chart, categories), to add the playing MV with a tap (the
// players), or to pick a list to play (quick play). One popup for the whole app, in at most one
// view at a time; callers test whether it is up with isSongListViewShown().
//
// Work that waits for the lists (a quick play, MVs queued for the default list) runs after
// the next accepted "get_song_list" reply, whoever asked for it.

#include "src/model/SongList.h"
#include "src/protocol/ProtocolTools.h"

#include "kit/base/Value.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/Layer.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::ui {
class Button;
class View;
class ViewController;
} // namespace kit::ui

namespace qelu {

class SongListPopView;
class Video;

// What the store tells the screen that listens now. Every callback is optional; the reply
// callbacks pass the reply's whole callback dictionary on as it came.
class SongListManagerDelegate {
public:
    virtual ~SongListManagerDelegate() = default;
    virtual void songlistFetched(const kit::Dictionary& /*reply*/) {}
    virtual void songsFetched(const kit::Dictionary& /*reply*/) {}
    virtual void songlistCreated(const kit::Dictionary& /*reply*/) {}
    virtual void songlistUpdated(const kit::Dictionary& /*reply*/) {}
    virtual void songlistDeleted(const kit::Dictionary& /*reply*/) {}
    virtual void songlistPicked(const kit::Dictionary& /*reply*/) {}
    // A "delete_song" answer, as it came (the server may still have refused it).
    virtual void songDeleted(const kit::Dictionary& /*reply*/) {}
    // Any request of the store that failed, of whatever kind ("NetworkResultType"), besides
    // protocolErrorForNoNetwork for the no-network kinds.
    virtual void songlistRequestFailed(const kit::Dictionary& /*error*/) {}
    // A request of the store found no network, or failed on the way.
    virtual void protocolErrorForNoNetwork(const kit::Dictionary& /*error*/) {}
    // The popup starts to close.
    virtual void songlistViewDismissed() {}
    // The popup starts to close, or a slot tap added the playing MV.
    virtual void autoHideControlPanel() {}
};

class SongListManager : public ProtocolToolsDelegate,
                        public kit::ui::LayerAnimationDelegate,
                        public std::enable_shared_from_this<SongListManager> {
public:
    // Request names.
    static constexpr const char* kGetSongList = "get_song_list";
    static constexpr const char* kCreateSongList = "create_songlist";
    static constexpr const char* kUpdateSongList = "update_songlist";
    static constexpr const char* kDeleteSongList = "delete_song_list";
    static constexpr const char* kAddSong = "add_song";
    static constexpr const char* kDeleteSong = "delete_song";
    static constexpr const char* kGetSongListVideos = "get_songlist_videos";
    static constexpr const char* kGetShareSongList = "get_share_songlist";
    static constexpr const char* kGetMoodTags = "get_mood_tags";
    static constexpr const char* kGetVideoSongList = "get_video_song_list";

    static constexpr const char* kMoodTagsKey = "mood_tags";
    static constexpr const char* kLoginSuccessNotification = "loginSuccess";

    // The "add_song" outcomes.
    static constexpr const char* kAddedToast = "添加成功！";
    static constexpr const char* kAlreadyAddedToast = "这首MV已经在您的歌单里了！";
    static constexpr const char* kListFullToast = "该歌单已达上限，请选择其它或新建歌单";
    static constexpr const char* kAddFailedToast = "添加失败！";

    // The vocabulary is asked for again after a failure: 5 s, doubling after each refusal of
    // the server up to 5 minutes; without a network, when the network comes back.
    static constexpr double kMoodRetryDelay = 5.0;
    static constexpr double kMoodRetryLimit = 300.0;

    // Pending work that waits for the next accepted "get_song_list" reply.
    enum Task : int { TaskNone = 0, TaskQuickPlay = 1, TaskAddToDefault = 2 };

    // The popup: its modes (the popup view's tag), slots and geometry.
    static constexpr int kModePlay = 10;
    static constexpr int kModeAdd = 50;
    static constexpr int kSlotCount = 9;
    static constexpr int kNameLabelTag = 30;
    static constexpr int kCountLabelTag = 36;
    static constexpr int kSlotButtonTag = 800;
    static constexpr int kPlayButtonTag = 801;
    static constexpr int kMarkTagBase = 1000;
    static constexpr int kCloseButtonTag = 20;
    static constexpr double kSlotOriginX = 15;
    static constexpr double kSlotPitch = 110;
    static constexpr double kDropBand = 50; // above and below the popup
    static constexpr double kPopupBaseline = 788;
    static constexpr double kPopInDuration = 0.5;
    static constexpr double kDismissDuration = 0.3;
    static constexpr double kDropDuration = 0.5;
    static constexpr double kQuickPlayOffset = 20;
    static constexpr const char* kDismissKey = "dismiss";

    SongListManager();
    ~SongListManager() override;
    SongListManager(const SongListManager&) = delete;
    SongListManager& operator=(const SongListManager&) = delete;

    [[nodiscard]] static std::shared_ptr<SongListManager> sharedInstance();

    // ---- Requests ("user_id" is the signed-in user's unless said; nobody signed in: only
    // "type" and "app_type" go out)
    void doGetAllSongList();
    // For a screen that shows the lists: fetched when none are loaded and a user is signed in
    // (without one the server has no lists to give).
    void getSongListsIfMissing();
    void doCreateSongList(const std::string& name);
    void doUpdateSongList(const std::string& songlistId, const std::string& name, bool isShare);
    void doDeleteSongList(const std::string& songlistId);
    void doAddSongToSongList(const std::string& songlistId, const std::string& flvid);
    // `flvids`: the ids joined by ",".
    void doDeleteSongOfSongList(const std::string& songlistId, const std::string& flvids);
    // A page of a list's MVs; "user_id" is the list's owner. The reply's info carries
    // "isFirstPage", "songlist_id" and "start", so a page can tell a late reply of another list.
    void doGetSongsOfSongList(const std::string& songlistId, const std::optional<std::string>& owner,
                              int start, int num);
    void doPickSongList();
    void doGetMoodTags();
    // Which lists hold the MV: the marks clear now and come back with the reply.
    void doCheckVideo(const std::string& flvid);
    // To the default list (index 0); with no list loaded yet the id waits for the lists.
    void doAddSongToDefaultSongList(const std::string& flvid);
    // Log-off: the lists, the marks and the queued MVs of that user go.
    void forgetUserLists();

    [[nodiscard]] const std::vector<SongListPtr>& songlists() const { return songlists_; }
    [[nodiscard]] const kit::Array& videoSonglists() const { return videoSonglists_; }
    [[nodiscard]] const std::vector<std::string>& waitAddSongs() const { return waitAddSongs_; }
    [[nodiscard]] int task() const { return task_; }
    // A list, page or vocabulary fetch is under way.
    [[nodiscard]] bool isGettingData() const;
    // Requests of that name under way.
    [[nodiscard]] int pendingCount(const std::string& protocol) const;
    // Oldest first, by timestamp.
    void sortByDate();

    // Held weakly: a screen that went away hears nothing more.
    void setDelegate(std::weak_ptr<SongListManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] std::shared_ptr<SongListManagerDelegate> delegate() const { return delegate_.lock(); }

    // ---- The popup
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& contentView() const { return contentView_; }
    [[nodiscard]] bool isSongListViewShown() const;
    // A dimming view of the caller, hidden when the popup closes.
    void setMaskView(std::shared_ptr<kit::ui::View> mask) { maskView_ = std::move(mask); }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& maskView() const { return maskView_; }
    void showSongListView(const std::shared_ptr<kit::ui::View>& view, double bottomOffset);
    void dismissSongListView();
    // The drag, in the coordinates of the view the popup was shown in: `point` is the
    // thumbnail's top-left corner as the page works it out.
    void onThumbMoved(kit::ui::Point point);
    void onThumbMoveEnd(const std::shared_ptr<kit::ui::View>& thumb, const std::shared_ptr<Video>& video);
    // Plays one of the user's lists from the controller: the single one at once, a choice of
    // several in the popup, or, with none loaded yet, after the next list reply.
    void quickPlay(const std::shared_ptr<kit::ui::ViewController>& controller);
    void gotoPlayer(const SongListPtr& list, const std::shared_ptr<kit::ui::ViewController>& controller);
    void reloadData();
    void reloadImageView();
    // The pop-in: 0.1, 1.2, 0.9, 1.0 over `duration`.
    static void exChangeOut(kit::ui::View& view, double duration);

    [[nodiscard]] int mode() const;
    [[nodiscard]] int indexOfSelectedSongList() const { return indexOfSelectedSongList_; }
    [[nodiscard]] bool isDismissing() const { return dismissing_; }
    [[nodiscard]] std::shared_ptr<kit::ui::ViewController> presentVC() const { return presentVC_.lock(); }
    // Slot i (0 to 8) of the popup.
    [[nodiscard]] std::shared_ptr<kit::ui::View> slot(int index) const;

    // Slot actions.
    void songlistSelected(const kit::ui::View& slotButton);
    void playButtonPressed(const kit::ui::View& playButton);

    // ProtocolToolsDelegate
    void protocolFinish(const kit::Dictionary& result) override;
    void protocolError(const kit::Dictionary& error) override;
    // LayerAnimationDelegate
    void animationDidStop(kit::ui::LayerAnimation& animation, bool finished) override;

private:
    void start();
    void send(const char* name, kit::Params params, kit::Dictionary info = {});
    void finished(const std::string& protocol);
    void loginSuccess();
    void scheduleMoodRetry(int resultType);
    void processUndoneTask();
    [[nodiscard]] bool hasList(int index) const;
    void setSlotHighlighted(int index, bool on);
    void setMode(int mode);
    void wireCloseButton();
    // The slot tap in add mode: the playing MV into the list, with its analytics.
    void addPlayingVideo(const SongList& list);

    std::shared_ptr<ProtocolTools> protocolTools_;
    std::weak_ptr<SongListManagerDelegate> delegate_;
    std::vector<SongListPtr> songlists_;
    std::vector<std::string> waitAddSongs_;
    kit::Array videoSonglists_;
    int task_ = TaskNone;
    // Requests under way by name: a reply of one kind never clears another's.
    std::map<std::string, int, std::less<>> pending_;
    double moodRetryDelay_ = kMoodRetryDelay;
    bool moodWaitsForNetwork_ = false;

    std::shared_ptr<SongListPopView> popView_;
    std::shared_ptr<kit::ui::View> contentView_;
    std::shared_ptr<kit::ui::View> maskView_;
    std::weak_ptr<kit::ui::ViewController> presentVC_;
    int indexOfSelectedSongList_ = -1;
    int preIndexOfSelectedSongList_ = -1;
    bool dismissing_ = false;
    bool started_ = false;
};

} // namespace qelu
