#pragma once
// The recommendation home page, first of the root's four pages. It hosts the home list with
// its carousel and tiles, the shared search toolbar, a no-network view and the drag
// thumbnail; pulls the toolbar down when the user pulls the list, shows the root's page
// indicator while the list scrolls, reloads at most twice a day, lets a logged-in user drag an
// MV onto a song list and starts playback of a tapped MV.

#include "src/browse/RootScrollView.h"
#include "src/widgets/MyAlertView.h"
#include "src/widgets/NoNetView.h"

#include "kit/ui/ScrollView.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <string>

namespace kit::ui {
class ImageView;
}

namespace qelu {

class SongListDrag;

class RecommendViewController : public kit::ui::ViewController,
                                public RootScrollViewDelegate,
                                public kit::ui::ScrollViewDelegate,
                                public NoNetViewDelegate,
                                public MyAlertDelegate {
public:
    static constexpr const char* kLoadingText = "加载中，请稍后...";
    static constexpr const char* kPageName = "RecommendViewController";
    static constexpr const char* kFirstAppearanceKey = "isfirstRec";
    static constexpr const char* kRefreshNotification = "postfreshNotifcation";
    static constexpr const char* kNavExpandNotification = "navexpand";
    static constexpr int kLoginPromptTag = 1001;
    static constexpr int kEntryTotalCount = 150;
    // List and toolbar origins.
    static constexpr double kListHiddenToolbarY = 20;
    static constexpr double kListShownToolbarY = 87;
    static constexpr double kListFirstAppearanceY = 256;
    static constexpr double kToolbarShownY = 20;
    static constexpr double kToolbarHiddenY = -47;

    RecommendViewController();
    ~RecommendViewController() override;
    [[nodiscard]] std::string className() const override { return "RecommendViewController"; }

    // ---- Life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

    // ---- Own operations
    // Reload page 1 (also the root's refresh and "postfreshNotifcation").
    void freshData();
    // The at-most-twice-a-day rule: a later day, or morning to afternoon of the same day.
    void controlFreshDate();
    // Toolbar shown when the list is pulled below -2, else hidden.
    void freshUI(kit::ui::ScrollView* scrollView);
    void navexpand();
    void freshNetWorkUI(bool ok) override;
    void showHUD(const std::string& text);
    void hiddenHUD();
    void fresh();
    void gotoOffline();
    void showAlert(const std::string& text, int tag);
    void clickAlert(MyAlertView& alertView, int type) override;
    void addNotification();
    void removeNotication();
    void enterBackground();
    void becomeActive();

    // ---- RootScrollViewDelegate
    void gestureRecognizerStateBegan(const VideoPtr& video, kit::ui::Point point) override;
    void gestureRecognizerStateChanged(kit::ui::Point point) override;
    void gestureRecognizerStateEnded(const VideoPtr& video) override;
    void gestureRecognizerStateCancelled() override;
    void gotoPlayer(const VideoPtr& video) override;

    // ---- The list's scroll-view delegate
    void scrollViewDidScroll(kit::ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ui::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(kit::ui::ScrollView& scrollView) override;

    // ---- The no-network view's buttons
    void clickRefresh() override { fresh(); }
    void clickDownload() override { gotoOffline(); }

    [[nodiscard]] const std::shared_ptr<RootScrollView>& rootScrollView() const { return rootScrollView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& imageView() const { return imageView_; }
    [[nodiscard]] const std::shared_ptr<NoNetView>& noNetWorkView() const { return noNetWorkView_; }
    [[nodiscard]] bool first() const { return first_; }
    // Whether the running long press was accepted as a drag to a song list.
    [[nodiscard]] bool isDragAccepted() const;

    // Whether an external link may be opened: an absolute http or https URL.
    [[nodiscard]] static bool isOpenableURL(const std::optional<std::string>& url);
    // The reload rule on calendar fields: whether `now` is a later day than `saved`, or the
    // same day with `saved` in the morning and `now` in the afternoon.
    [[nodiscard]] static bool isReloadDue(double saved, double now);

private:
    friend struct RecommendViewControllerOutlets;
    [[nodiscard]] std::shared_ptr<RecommendViewController> self();
    void placeToolbar(bool shown);
    // The thumbnail's top-left for a point in the list's content coordinates.
    [[nodiscard]] kit::ui::Point thumbOrigin(kit::ui::Point point) const;

    std::shared_ptr<RootScrollView> rootScrollView_;
    std::shared_ptr<kit::ui::ImageView> imageView_;
    bool first_ = false;
    std::shared_ptr<NoNetView> noNetWorkView_;
    std::unique_ptr<SongListDrag> drag_;
};

} // namespace qelu
