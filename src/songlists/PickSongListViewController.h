#pragma once
// The pick page: the signed-in user picks a random song list another user shared. The server
// chooses the list ("get_share_songlist" through the song-list store) and counts the user's
// picks of the day; the page allows 5 a day, skips lists the user has already opened from here,
// and opens the picked list in the song-list page.
//
// A list is fetched ahead each time the page comes on screen, so the first tap usually opens
// one at once; otherwise a waiting dialog shows until a list arrives or the user gives up.

#include "src/model/SongList.h"
#include "src/songlists/SongListManager.h"
#include "src/widgets/MVAlertView.h"

#include "kit/ui/Geometry.h"
#include "kit/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

namespace qelu {

class PickSongListViewController : public kit::ui::ViewController,
                                   public MVAlertViewDelegate,
                                   public SongListManagerDelegate {
public:
    static constexpr const char* kNibName = "PickSongListViewController";
    static constexpr int kButtonCount = 8;
    static constexpr unsigned kDailyPicks = 5;
    static constexpr int kLimitCode = -3;
    // Automatic re-asks for an unseen list after one tap (or one appearance) before giving up.
    static constexpr int kMaxReasks = 3;
    static constexpr double kFlyDuration = 2.0;
    static constexpr const char* kPromptKey = "pick_prompt";
    static constexpr const char* kCountFormat = "%d/%d次";
    static constexpr const char* kLimitToast = "您今日的捡歌单次数已用尽！";
    static constexpr const char* kWaitingText = "捡取中，请耐心等待哦^ ^";
    static constexpr const char* kFailedToast = "获取失败！";

    // Makes the page that shows a picked list; unset (the default), a SongListDetailViewController
    // with the list. Tests put a stand-in here.
    using SongListPageFactory = std::function<std::shared_ptr<kit::ui::ViewController>(const SongListPtr&)>;
    static void setSongListPageFactory(SongListPageFactory factory);

    PickSongListViewController();
    ~PickSongListViewController() override;
    [[nodiscard]] std::string className() const override { return "PickSongListViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // ---- Actions
    void close();
    // `tag` 1 to 8.
    void songlistButtonPressed(int tag);

    // ---- The page's own operations
    [[nodiscard]] bool canPick();
    // Today against the stored reset date; a new day empties the opened lists and stores today.
    bool isNewDay();
    [[nodiscard]] bool isPickListOk(const std::string& songlistId) const;
    // Today's date text, "yyyy-MM-dd" in local time.
    [[nodiscard]] static std::string todayText();

    // ---- SongListManagerDelegate
    void songlistPicked(const kit::Dictionary& reply) override;
    void protocolErrorForNoNetwork(const kit::Dictionary& error) override;
    // A server error or a reply without a numeric "num": the waiting ends with the failure toast.
    void songlistRequestFailed(const kit::Dictionary& error) override;
    // ---- MVAlertViewDelegate
    void alertView(MVAlertView& alertView, int buttonIndex) override;

    // ---- State, for the owner and tests
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& countLabel() const { return countLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& prompt() const { return prompt_; }
    [[nodiscard]] std::shared_ptr<kit::ui::Button> button(int tag) const;
    [[nodiscard]] const std::vector<kit::ui::Rect>& targetFrame() const { return targetFrame_; }
    [[nodiscard]] const SongListPtr& pickedSongList() const { return pickedSongList_; }
    [[nodiscard]] unsigned pickCount() const { return pickCount_; }
    [[nodiscard]] bool isPicking() const { return isPicking_; }
    [[nodiscard]] bool isAutoGo() const { return isAutoGo_; }
    [[nodiscard]] bool isCanceled() const { return isCanceled_; }
    [[nodiscard]] const std::shared_ptr<MVAlertView>& waitingDialog() const { return alert_; }

private:
    friend struct PickSongListViewControllerOutlets;
    [[nodiscard]] std::shared_ptr<PickSongListViewController> self();
    void initButton();
    void randomLocation();
    void animate();
    void setPickCount(unsigned count);
    void pick();
    void openSongList(const SongListPtr& list);
    void dismissWaiting();
    [[nodiscard]] static std::string userKey(const char* suffix);

    std::shared_ptr<kit::ui::Label> countLabel_;
    std::shared_ptr<kit::ui::ImageView> prompt_;
    std::vector<std::shared_ptr<kit::ui::Button>> buttons_;
    std::vector<kit::ui::Rect> targetFrame_;
    SongListPtr pickedSongList_;
    unsigned pickCount_ = 0;
    bool isPicking_ = false;
    bool isAutoGo_ = false;
    bool isCanceled_ = false;
    int reasks_ = 0;
    std::shared_ptr<MVAlertView> alert_;
};

} // namespace qelu
