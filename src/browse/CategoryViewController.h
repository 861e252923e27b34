#pragma once
// The categories, third of the root's four pages: the MVs of four filters (area, style,
// artist, language) in the paged grid. Each filter button of the bar at the top opens a
// chooser of that filter's values from the server's category tree, which is kept whole in the
// user defaults ("category") and asked for again at every appearance. A choice starts the grid
// over with the four ids. A pull on the grid, or a downward finger drag on the page, brings
// the shared search toolbar down over the bar; a long press drags an MV onto a song list.

#include "src/browse/CategoryChooserView.h"
#include "src/browse/CategoryView.h"
#include "src/browse/PageSearchToolbar.h"
#include "src/protocol/ProtocolTools.h"
#include "src/widgets/MyAlertView.h"
#include "src/widgets/NoNetView.h"

#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace kit::ui {
class Button;
class Control;
class ImageView;
} // namespace kit::ui

namespace qelu {

class SongListDrag;

class CategoryViewController : public kit::ui::ViewController,
                               public ProtocolToolsDelegate,
                               public CategoryScrollViewDelegate1,
                               public CategoryChooserDelegate,
                               public MyAlertDelegate,
                               public NoNetViewDelegate,
                               public kit::ui::TableViewDelegate {
public:
    static constexpr const char* kPageName = "CategoryVC";
    static constexpr const char* kProtocol = "category";
    static constexpr const char* kTreeKey = "category";
    static constexpr int kLoginPromptTag = 1001;
    static constexpr int kEntryTotalCount = 150;
    // The two layouts: toolbar hidden and shown.
    struct Layout {
        double toolbarY, tableY, barY;
    };
    static constexpr Layout kToolbarHidden{-47, 145, 0};
    static constexpr Layout kToolbarShown{20, 232, 87};

    // One filter: its button's tag, initial title, key in the tree and pictures.
    struct Filter {
        int tag;
        const char* title;
        const char* key;
        const char* normal;
        const char* pressed;
    };
    static constexpr Filter kFilters[] = {
        {1, "全部地区", "area", "btn_area_normal", "btn_area_pressed"},
        {2, "全部风格", "style", "btn_style_normal", "btn_style_pressed"},
        {3, "全部艺人", "singer", "btn_artist_normal", "btn_artist_pressed"},
        {4, "全部语种", "language", "btn_language_normal", "btn_language_pressed"},
    };

    CategoryViewController();
    ~CategoryViewController() override;
    [[nodiscard]] std::string className() const override { return "CategoryViewController"; }

    // ---- Life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

    void initUI();
    void initData();
    // The category tree (with a network), else the "nonetwork" toast.
    void loadData();
    // Page 1 of the grid again, with the filters as they stand.
    void reFreshData();

    // ---- Filters
    void clickChooseBtn(kit::ui::Button& button);
    void chooseWithID(const std::string& id, const std::string& title) override;
    void dismissChooser() override;

    // ---- Notifications
    void addNotification();
    void removeNotication();
    void navexpand() { hideSearchView(); }
    void enterBackground();
    void becomeActive();

    // ---- The search toolbar
    void showSearchView() { searchToolbar_.show(); }
    void hideSearchView() { searchToolbar_.hide(); }
    void addSearchView() { searchToolbar_.add(); }
    void removeSearchView() { PageSearchToolbar::remove(); }

    // ---- The no-network view
    void initNoNetView();
    void clickRefresh() override;
    void clickDownload() override;

    // ---- The grid
    void gestureRecognizerStateBegan(const VideoPtr& video, kit::ui::Point point) override;
    void gestureRecognizerStateChanged(kit::ui::Point point) override;
    void gestureRecognizerStateEnded(const VideoPtr& video) override;
    void gestureRecognizerStateCancelled() override;
    void gotoPlayer(const VideoPtr& video) override;
    void protocolEnd(std::optional<NetworkResultType> firstPageFailure) override;
    void protocolError() override;
    void showAlert(const std::string& text, int tag);
    void clickAlert(MyAlertView& alertView, int type) override;

    // ---- The category tree's client
    void protocolFinish(const kit::Dictionary& answer) override;
    void protocolError(const kit::Dictionary& error) override;

    // ---- Touches on the page and the grid's scrolling
    void touchesBegan(const kit::ui::Touch& touch) override;
    void touchesEnded(const kit::ui::Touch& touch) override;
    void scrollViewDidScroll(kit::ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ui::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(kit::ui::ScrollView& scrollView) override;

    // ---- Properties
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& zoneBtn() const { return zoneBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& styleBtn() const { return styleBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& singerBtn() const { return singerBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& languageBtn() const { return languageBtn_; }
    // The filter button of a tag (1 to 4), nullptr for another.
    [[nodiscard]] std::shared_ptr<kit::ui::Button> filterButton(int tag) const;
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& operateView() const { return operateView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& longTouchIV() const { return longTouchIV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& titleIV() const { return titleIV_; }
    [[nodiscard]] const std::shared_ptr<CategoryView>& categorySV() const { return categorySV_; }
    [[nodiscard]] const std::shared_ptr<NoNetView>& noNetView() const { return noNetView_; }
    [[nodiscard]] const std::shared_ptr<ProtocolTools>& protocolTools() const { return protocolTools_; }
    [[nodiscard]] const std::shared_ptr<CategoryChooserView>& chooser() const { return chooser_; }
    [[nodiscard]] bool isShowSearch() const { return searchToolbar_.isShown(); }
    [[nodiscard]] bool isShowNoNet() const { return isShowNoNet_; }
    [[nodiscard]] bool isDragAccepted() const;

private:
    friend struct CategoryViewControllerOutlets;
    [[nodiscard]] std::shared_ptr<CategoryViewController> self();
    void placeViews(const Layout& layout);

    std::shared_ptr<kit::ui::Button> zoneBtn_;
    std::shared_ptr<kit::ui::Button> styleBtn_;
    std::shared_ptr<kit::ui::Button> singerBtn_;
    std::shared_ptr<kit::ui::Button> languageBtn_;
    std::shared_ptr<kit::ui::View> operateView_;
    std::shared_ptr<kit::ui::ImageView> longTouchIV_;
    std::shared_ptr<kit::ui::ImageView> titleIV_;
    std::shared_ptr<CategoryView> categorySV_;
    std::shared_ptr<NoNetView> noNetView_;
    std::shared_ptr<ProtocolTools> protocolTools_;
    std::shared_ptr<CategoryChooserView> chooser_;
    std::unique_ptr<SongListDrag> drag_;
    // The filter button whose chooser is open.
    std::weak_ptr<kit::ui::Button> clickType_;
    bool isShowNoNet_ = false;
    bool isShowChooser_ = false;
    PageSearchToolbar searchToolbar_;
};

} // namespace qelu
