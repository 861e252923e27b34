#pragma once
// The search page: presented modally over the screen on top when the user searches from the
// toolbar. It shows the toolbar in its own layout (with a back button), a tip with the keyword
// and the number of MVs found, and the paged grid of the results. When nothing is found it
// shows the no-result panel with recommended MVs instead. A tap on an MV plays it alone.
// Searching again on the page starts the list over for the new keyword.

#include "src/browse/CategoryView.h"
#include "src/widgets/MyAlertView.h"

#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace kit::ui {
class Label;
class View;
} // namespace kit::ui

namespace qelu {

class NOSearchResultScrollView;
class SearchLogic;

class SearchViewController : public kit::ui::ViewController,
                             public CategoryScrollViewDelegate1,
                             public MyAlertDelegate,
                             public kit::ui::TableViewDelegate {
public:
    static constexpr const char* kPageName = "SearchViewController";
    static constexpr const char* kTipFormat = "与“%s”相关的共%d首";
    static constexpr int kTypeResults = 0;
    static constexpr int kTypeNoResult = 1;
    static constexpr int kEntryTotalCount = 150;
    static constexpr int kLoginPromptTag = 1002;

    SearchViewController();
    ~SearchViewController() override;
    [[nodiscard]] std::string className() const override { return "SearchViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

    // A new search on the open page, for the toolbar's keyword.
    void freshData();
    // The tip for a keyword and a total.
    [[nodiscard]] static std::string tipText(const std::string& keyword, int total);

    // ---- From the grid and the panel
    void gotoPlayer(const VideoPtr& video) override;
    void protocolEnd(std::optional<NetworkResultType> firstPageFailure) override;

    // ---- The quick-play prompt
    void clickAlert(MyAlertView& alertView, int type) override;

    // ---- The grid's table
    void scrollViewDidScroll(kit::ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ui::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(kit::ui::ScrollView& scrollView) override;

    void addNotification();
    void removeNotification();
    void becomeActive();

    [[nodiscard]] const std::shared_ptr<SearchLogic>& searchLogic() const { return searchLogic_; }
    [[nodiscard]] const std::shared_ptr<CategoryView>& searchScrollView() const { return searchScrollView_; }
    [[nodiscard]] const std::shared_ptr<NOSearchResultScrollView>& noResultscrollView() const {
        return noResultscrollView_;
    }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& tipLabel() const { return tipLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& noResutlView() const { return noResutlView_; }
    [[nodiscard]] bool noResultPlay() const { return noResultPlay_; }
    [[nodiscard]] bool isPlay() const { return isPlay_; }
    [[nodiscard]] int type() const { return type_; }

private:
    friend struct SearchViewControllerOutlets;
    [[nodiscard]] std::shared_ptr<SearchViewController> self();

    std::shared_ptr<SearchLogic> searchLogic_;
    std::shared_ptr<CategoryView> searchScrollView_;
    std::shared_ptr<NOSearchResultScrollView> noResultscrollView_;
    std::shared_ptr<kit::ui::Label> tipLabel_;
    std::shared_ptr<kit::ui::View> noResutlView_;
    bool noResultPlay_ = false;
    bool isPlay_ = false;
    int type_ = kTypeResults;
};

} // namespace qelu
