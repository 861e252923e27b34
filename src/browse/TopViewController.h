#pragma once
// The chart, second of the root's four pages: the top ten MVs from "get_top_videos" as rows
// with rank pictures. The whole answer is kept in the user defaults and shown first (also
// offline); a tap on a row plays the whole chart from that row; a long press drags the MV
// onto a song list. A pull on the table, or a downward finger drag on the page, brings the
// shared search toolbar down.

#include "src/browse/MVItemHost.h"
#include "src/browse/PageSearchToolbar.h"
#include "src/model/Video.h"
#include "src/protocol/ProtocolTools.h"
#include "src/widgets/MyAlertView.h"
#include "src/widgets/NoNetView.h"

#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::ui {
class Button;
class GestureRecognizer;
class Image;
class ImageView;
} // namespace kit::ui

namespace qelu {

class SongListDrag;
class TopCell;

class TopViewController : public kit::ui::ViewController,
                          public kit::ui::TableViewDataSource,
                          public kit::ui::TableViewDelegate,
                          public ProtocolToolsDelegate,
                          public MyAlertDelegate,
                          public NoNetViewDelegate,
                          public MVItemHostDelegate {
public:
    static constexpr const char* kPageName = "TopVC";
    static constexpr const char* kProtocol = "get_top_videos";
    static constexpr const char* kCacheKey = "get_top_videos";
    static constexpr const char* kLoadingText = "加载中，请稍后...";
    static constexpr const char* kRefreshNotification = "postfreshNotifcation";
    static constexpr const char* kNavExpandNotification = "navexpand";
    static constexpr int kLoginPromptTag = 1001;
    static constexpr int kEntryTotalCount = 10;
    static constexpr double kRowHeight = 109;
    // The two layouts: toolbar hidden and shown.
    struct Layout {
        double toolbarY, tableY, titleY, titleImageY;
    };
    static constexpr Layout kToolbarHidden{-47, 129, 0, 55};
    static constexpr Layout kToolbarShown{20, 216, 87, 142};

    TopViewController();
    ~TopViewController() override;
    [[nodiscard]] std::string className() const override { return "TopViewController"; }

    // ---- Life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

    // ---- Data
    void initData();
    // The request (with a network), or the offline outcome: placeholder without a usable
    // cache, and the "nonetwork" toast.
    void loadData();
    void reFreshData() { loadData(); }
    // The cached rows, once when the view loads.
    void loadHistoryData();

    // ---- Notifications
    void addNotification();
    void removeNotication();
    void enterBackground();
    void navexpand() { hideSearchView(); }

    // ---- The search toolbar
    void showSearchView() { searchToolbar_.show(); }
    void hideSearchView() { searchToolbar_.hide(); }
    void addSearchView() { searchToolbar_.add(); }
    void removeSearchView() { PageSearchToolbar::remove(); }

    // ---- Overlays and placeholders
    void showToast(const std::string& text);
    void hideToast();
    // No network and no cache: both buttons.
    void initNoNetWorkView();
    // No usable data otherwise: the no-content picture and only the refresh button.
    void initNoNetView();
    void clickRefresh() override;
    void clickDownload() override;

    // ---- Table
    int numberOfRows(kit::ui::TableView& table, int section) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRow(kit::ui::TableView& table,
                                                       const kit::ui::IndexPath& path) override;
    std::optional<double> heightForRow(kit::ui::TableView&, const kit::ui::IndexPath&) override {
        return kRowHeight;
    }
    // The rank picture of row `line`: "one" ... "ten", none below the tenth.
    void configLineNumCell(TopCell& cell, int line);
    [[nodiscard]] static const char* rankPictureName(int line);

    // ---- Long press, drag to a song list, play
    void addPressGesture(kit::ui::View& view);
    void longPressedOncell(kit::ui::GestureRecognizer& recognizer);
    // The page is its rows' own host: points are in the page's view.
    void gestureRecognizerStateBegan(const VideoPtr& video, kit::ui::Point point) override;
    void gestureRecognizerStateChanged(kit::ui::Point point) override;
    void gestureRecognizerStateEnded(const VideoPtr& video) override;
    void gestureRecognizerStateCancelled() override;
    void showAlert(const std::string& text, int tag);
    void clickAlert(MyAlertView& alertView, int type) override;
    void goToPlayer(kit::ui::Button& button);

    // ---- Touches on the page and the table's scrolling
    void touchesBegan(const kit::ui::Touch& touch) override;
    void touchesEnded(const kit::ui::Touch& touch) override;
    void scrollViewDidScroll(kit::ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ui::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(kit::ui::ScrollView& scrollView) override;

    // ---- The chart's client
    void protocolFinish(const kit::Dictionary& answer) override;
    void protocolError(const kit::Dictionary& error) override;

    // The rows of an answer: its "result" a dictionary whose "data" is a list; else none.
    [[nodiscard]] static std::optional<std::vector<VideoPtr>> rowsOf(const kit::Dictionary& answer);
    // The rows of the cached answer; none when the cache is missing, not JSON text, or not an
    // answer with rows.
    [[nodiscard]] static std::optional<std::vector<VideoPtr>> cachedRows();

    [[nodiscard]] const std::shared_ptr<kit::ui::TableView>& tableV() const { return tableV_; }
    [[nodiscard]] const std::vector<VideoPtr>& dataArray() const { return dataArray_; }
    [[nodiscard]] const VideoPtr& longPressVideo() const { return press_.video(); }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& titleV() const { return titleV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& titleIV() const { return titleIV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& longTouchIV() const { return longTouchIV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& logoImageView() const { return logoImageView_; }
    [[nodiscard]] const std::shared_ptr<ProtocolTools>& protocolTools() const { return protocolTools_; }
    [[nodiscard]] const std::shared_ptr<NoNetView>& noNetView() const { return noNetView_; }
    [[nodiscard]] bool isShowSearch() const { return searchToolbar_.isShown(); }
    [[nodiscard]] bool isShowNoNet() const { return isShowNoNet_; }
    // Whether the running long press was accepted as a drag to a song list.
    [[nodiscard]] bool isDragAccepted() const;

private:
    friend struct TopViewControllerOutlets;
    [[nodiscard]] std::shared_ptr<TopViewController> self();
    [[nodiscard]] VideoPtr itemAt(int row) const;
    void showRows(std::vector<VideoPtr> rows);
    void placeViews(const Layout& layout);
    // The placeholder on the page, made once; `noContent` picks the no-content form.
    void placeNoNetView(bool noContent);

    std::shared_ptr<kit::ui::TableView> tableV_;
    std::vector<VideoPtr> dataArray_;
    TilePressReport press_;
    std::shared_ptr<kit::ui::View> titleV_;
    std::shared_ptr<kit::ui::ImageView> titleIV_;
    std::shared_ptr<kit::ui::ImageView> longTouchIV_;
    std::shared_ptr<kit::ui::ImageView> logoImageView_;
    std::shared_ptr<ProtocolTools> protocolTools_;
    std::shared_ptr<NoNetView> noNetView_;
    // The placeholder's refresh button and picture as its interface made them.
    kit::ui::Rect noNetRefreshFrame_;
    std::shared_ptr<const kit::ui::Image> noNetPicture_;
    std::unique_ptr<SongListDrag> drag_;
    bool isShowNoNet_ = false;
    PageSearchToolbar searchToolbar_;
    // The chart request is on its way; and it was when the page last went away (its answer
    // is then dropped, and asked for again when the page comes back with no rows).
    bool requestOutstanding_ = false;
    bool outstandingAtDetach_ = false;
};

} // namespace qelu
