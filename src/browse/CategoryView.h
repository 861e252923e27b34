#pragma once
// The paged MV grid of the category page (type 0, the MVs of the chosen filters from
// "get_mv_videos") and of the search results page (type 1, the MVs found for a keyword from
// "get_search_videos"). It is no view itself: it owns a table that the host adds to its view
// and whose delegate the host is; the host forwards the table's scroll events here.
//
// Rows hold four list tiles; the list loads 20 MVs a page, the next page when the user drags
// to the end. Rows of pages asked for and not yet here show blank tiles. A later category
// page that fails is asked again when scrolling stops or the app becomes active; a later page
// of either list cancelled when the host leaves is asked again when the host shows again.
// The first page of a category list is kept in the user defaults and shown when page 1 can't
// be had. Taps, long presses and the end of every request go to the host through
// CategoryScrollViewDelegate1.
//
// Starting a list over (page 1: new filters, a new keyword, a refresh) cancels what the list
// still waits for, so an answer for an earlier list never lands in the new one.
//
//   grid = CategoryView::create(); grid->initData(0); grid->setCategoryDelegate(host);
//   grid->tableView()->setTableDelegate(host); host view ->addSubview(grid->tableView());
//   grid->freshData();  (or grid->setKeyWord(text))  grid->addMVItemViewWithPage(1);

#include "src/browse/MVItemHost.h"
#include "src/model/Video.h"
#include "src/protocol/ProtocolTools.h"

#include "kit/ui/TableView.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kit::ui {
class Button;
class GestureRecognizer;
class ImageView;
class Label;
class ProgressHUD;
} // namespace kit::ui

namespace qelu {

class MVItemView;

class CategoryScrollViewDelegate1 : public MVItemHostDelegate {
public:
    // A list request ended, answered or failed; `firstPageFailure` says why page 1 failed,
    // when it did. Long-press points are in the table's content coordinates.
    virtual void protocolEnd(std::optional<NetworkResultType> /*firstPageFailure*/) {}
    // Page 1 failed after the host's first load.
    virtual void protocolError() {}
};

class CategoryView : public ProtocolToolsDelegate,
                     public kit::ui::TableViewDataSource,
                     public std::enable_shared_from_this<CategoryView> {
public:
    static constexpr int kTypeCategory = 0;
    static constexpr int kTypeSearch = 1;
    static constexpr int kPageSize = 20;
    static constexpr int kTilesPerRow = 4;
    static constexpr int kRowsPerPage = kPageSize / kTilesPerRow;
    static constexpr int kCategoryTotalCap = 1000;
    static constexpr double kRowHeight = 159;
    static constexpr int kNoResultsTag = -100;
    static constexpr const char* kCacheKey = "get_mv_videos";
    static constexpr const char* kCategoryProtocol = "get_mv_videos";
    static constexpr const char* kSearchProtocol = "search";
    static constexpr const char* kLoadingText = "加载中，请稍后...";
    static constexpr const char* kEndText = "这里已经是最后一页了^^";

    // init: initData must follow at once.
    [[nodiscard]] static std::shared_ptr<CategoryView> create();
    CategoryView() = default;
    ~CategoryView() override;
    CategoryView(const CategoryView&) = delete;
    CategoryView& operator=(const CategoryView&) = delete;

    // The client, the table with its pictures, the end label: type 0 category, 1 search.
    void initData(int type);
    // No filter: the four filter ids "".
    void freshData();
    // Page 1 starts the list over; another page is asked for and shows blank tiles meanwhile.
    void addMVItemViewWithPage(int p);
    // The request of one page (also the retry of a failed one).
    void getFocusData(int p);
    // Cancels every request of the grid (the host leaves). A cancellation is no failure of the
    // server: later pages cancelled so join the pages to ask again (at the next scroll stop,
    // activation or return); a cancelled page 1 raises firstPageCancelled.
    void cancleRequest();
    // The host shows again: what its leaving cancelled is asked for again. A cancelled page 1
    // starts the list over; otherwise every page waiting for a retry is asked for.
    void askAgainOnReturn();

    // Forwarded by the host from the table's delegate.
    void vScrollViewDidScroll(kit::ui::ScrollView&) {}
    void vScrollViewDidEndDragging(kit::ui::ScrollView& scrollView, bool decelerate);
    // The pictures of the visible rows, then every failed page again.
    void downloadImage(kit::ui::ScrollView& scrollView);
    void loadImagesForOnscreenRows();

    // The loading overlay in the key window while page 1 loads.
    void showToast(const std::string& text);
    void hideToast();

    // The table's data source.
    int numberOfRows(kit::ui::TableView& table, int section) override;
    std::shared_ptr<kit::ui::TableViewCell> cellForRow(kit::ui::TableView& table,
                                                       const kit::ui::IndexPath& path) override;

    // The host contract of the tiles.
    void goToPlayer(kit::ui::Button& button);
    void addPressGesture(kit::ui::View& tile);
    void longPressedOncell(kit::ui::GestureRecognizer& recognizer);

    void protocolFinish(const kit::Dictionary& answer) override;
    void protocolError(const kit::Dictionary& error) override;

    // The number of rows for a total and the highest page asked for.
    [[nodiscard]] static int rowCount(int totalCount, int page);

    // ---- Properties
    [[nodiscard]] std::shared_ptr<CategoryScrollViewDelegate1> categoryDelegate() const {
        return categoryDelegate_.lock();
    }
    void setCategoryDelegate(std::weak_ptr<CategoryScrollViewDelegate1> d) {
        categoryDelegate_ = std::move(d);
    }
    [[nodiscard]] int categoryScrollViewType() const { return categoryScrollViewType_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TableView>& tableView() const { return tableView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& logoImageView() const { return logoImageView_; }
    [[nodiscard]] const std::shared_ptr<ProtocolTools>& protocolTools() const { return protocolTools_; }
    [[nodiscard]] const std::string& keyWord() const { return keyWord_; }
    void setKeyWord(std::string keyWord) { keyWord_ = std::move(keyWord); }
    [[nodiscard]] bool isFirstShow() const { return isFirstShow_; }
    void setIsFirstShow(bool on) { isFirstShow_ = on; }
    [[nodiscard]] int totalCount() const { return totalCount_; }
    void setTotalCount(int count) { totalCount_ = count; }
    [[nodiscard]] const std::string& area_id() const { return area_id_; }
    void setArea_id(std::string id) { area_id_ = std::move(id); }
    [[nodiscard]] const std::string& style_id() const { return style_id_; }
    void setStyle_id(std::string id) { style_id_ = std::move(id); }
    [[nodiscard]] const std::string& singer_id() const { return singer_id_; }
    void setSinger_id(std::string id) { singer_id_ = std::move(id); }
    [[nodiscard]] const std::string& language_id() const { return language_id_; }
    void setLanguage_id(std::string id) { language_id_ = std::move(id); }
    [[nodiscard]] const std::set<int>& failedDataForDictionary() const { return failed_; }
    [[nodiscard]] const PageTable& dataForDictionary() const { return dataForDictionary_; }
    [[nodiscard]] const VideoPtr& longPressVideo() const { return press_.video(); }
    [[nodiscard]] int page() const { return page_; }
    void setPage(int page) { page_ = page; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& lastLael() const { return lastLael_; }
    [[nodiscard]] bool isHud() const { return isHud_; }
    [[nodiscard]] const std::set<int>& pagesInFlight() const { return inFlight_; }
    // Page 1 was cancelled on its way (the host left): the host asks for it again on return.
    [[nodiscard]] bool firstPageCancelled() const { return firstPageCancelled_; }
    // The list shown is the cached first page, whatever filters are set now.
    [[nodiscard]] bool showsCachedPage() const { return showsCachedPage_; }
    // The page table's list for a page, nullptr when absent.
    [[nodiscard]] const std::vector<VideoPtr>* pageList(int p) const {
        return pageListIn(dataForDictionary_, p);
    }
    // The empty-result picture.
    [[nodiscard]] std::shared_ptr<kit::ui::View> noResultsView() const;

private:
    void fillCell(kit::ui::TableViewCell& cell, int row);
    void prepareCell(kit::ui::TableViewCell& cell);
    // Every request dropped without a callback, none remembered (the list starts over).
    void dropRequests();
    void readCachedFirstPage();
    void retryFailedPages();
    void endRequest(std::optional<NetworkResultType> firstPageFailure);

    std::weak_ptr<CategoryScrollViewDelegate1> categoryDelegate_;
    std::shared_ptr<kit::ui::ProgressHUD> hud_;
    bool isHud_ = false;
    int categoryScrollViewType_ = kTypeCategory;
    std::shared_ptr<kit::ui::ImageView> logoImageView_;
    std::shared_ptr<ProtocolTools> protocolTools_;
    std::string keyWord_;
    bool isFirstShow_ = false;
    std::shared_ptr<kit::ui::TableView> tableView_;
    int totalCount_ = 0;
    std::string area_id_;
    std::string style_id_;
    std::set<int> failed_;
    TilePressReport press_;
    std::string singer_id_;
    PageTable dataForDictionary_;
    int page_ = 1;
    std::shared_ptr<kit::ui::Label> lastLael_;
    std::string language_id_;
    std::set<int> inFlight_;
    bool firstPageCancelled_ = false;
    bool showsCachedPage_ = false;
};

} // namespace qelu
