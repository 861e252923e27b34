#pragma once
// The scrolling content of the home page: the focus carousel at the top left, four side tiles
// beside it and a three-column grid of MV tiles below, filled page by page (48 list items a
// page, pages from 1) from "get_recommend_videos". Page 1's whole answer is kept under
// "recommend_cache" and shown again when the network fails. Dragging past the end asks for
// the next page; an end label says when there is no more. Tile pictures load only where the
// user looks. It is the long-press host of its tiles and of the carousel.
//
// Its owner (the home page) is its rootDelegate and its scroll-view delegate, and forwards
// the drag end to vScrollViewDidEndDragging.

#include "src/browse/FocusScrollView.h"
#include "src/browse/MVItemHost.h"
#include "src/model/Video.h"
#include "src/protocol/ProtocolTools.h"

#include "kit/ui/ScrollView.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kit::ui {
class Button;
class GestureRecognizer;
class ImageView;
class Label;
} // namespace kit::ui

namespace qelu {

class MVItemView;

class RootScrollViewDelegate : public MVItemHostDelegate {
public:
    // After every answer and after a page-1 failure: whether there is content to show.
    virtual void freshNetWorkUI(bool /*ok*/) {}
};

class RootScrollView : public kit::ui::ScrollView,
                       public ProtocolToolsDelegate,
                       public FocusScrollViewDelegate {
public:
    static constexpr int kPageSize = 48;
    static constexpr int kFirstPageTiles = 55; // 7 first tiles and 48 list tiles
    static constexpr double kScreenHeight = 768;
    static constexpr const char* kProtocol = "foucus";
    static constexpr const char* kCacheKey = "recommend_cache";
    static constexpr const char* kFreshDateKey = "freshDate";
    static constexpr const char* kShowNavViewNotification = "showNavView";
    static constexpr const char* kEndText = "这里已经是最后一页了^^试试左右滑动";

    [[nodiscard]] static std::shared_ptr<RootScrollView> create(const kit::ui::Rect& frame);
    explicit RootScrollView(const kit::ui::Rect& frame);
    ~RootScrollView() override;
    [[nodiscard]] std::string className() const override { return "RootScrollView"; }

    // (Re)builds the list: a new client, carousel, empty tables, the end label and the logo.
    // Sends no request.
    void initData();
    // Makes page p's tiles, then asks for page p.
    void addMVItemViewWithPage(int p);
    // The tiles of page p (the count is not used; a page's earlier tiles are replaced).
    void addMVItemView(int count, int p);
    void getFocusData(int p);
    // The home page's reload: page 1 again.
    void refreshData();

    // Captions (and first-screen pictures) of page p's tiles; page 1 clears every later page.
    void refreshUI(int p);
    // Pictures of the tiles on screen, then the failed pages again.
    void refreshFailedUI(kit::ui::ScrollView& scrollView);
    void downloadImage(kit::ui::ScrollView& scrollView) { refreshFailedUI(scrollView); }
    // Page 1 (network or cache). Returns whether the answer had usable data; only then are the
    // tiles, the page table and (from the network) "freshDate" updated.
    bool praseData(const kit::Dictionary& answer, bool fromNetwork);
    void addFocusMVItemView();

    // Forwarded by the owner from the scroll-view delegate.
    void vScrollViewDidScroll(kit::ui::ScrollView&) {}
    void vScrollViewDidEndDragging(kit::ui::ScrollView& scrollView, bool decelerate);

    // ProtocolToolsDelegate
    void protocolFinish(const kit::Dictionary& result) override;
    void protocolError(const kit::Dictionary& error) override;
    // FocusScrollViewDelegate
    void playVideo(int index) override;

    // The host contract of the tiles.
    void addPressGesture(kit::ui::View& view);
    void longPressedOncell(kit::ui::GestureRecognizer& recognizer);
    void goToPlayer(kit::ui::Button& button);
    void changeFoucs();
    void changeNormal(MVItemView& tile);
    // 0 tile normal, 1 tile pressed, 2 carousel pressed, 3 carousel normal.
    void setFoucusState(MVItemView* tile, int state);

    // The owner detaches the client while its page is hidden (answers are dropped) and
    // attaches it again before it shows. Later pages that were in flight at the detach go to
    // the failed table; the result says whether page 1 was among them.
    void detachClient();
    bool attachClient();
    [[nodiscard]] bool isClientAttached() const { return attached_; }

    // Layout of tile position k (counted over the whole list).
    [[nodiscard]] static kit::ui::Rect tileFrame(int k);
    [[nodiscard]] static int tileType(int k);
    // Positions of page p: page 1 holds 0..54, page p >= 2 holds (p-1)*48+7 .. p*48+6.
    [[nodiscard]] static int firstPosition(int p);
    [[nodiscard]] static int tileCount(int p);

    // The tiles among the list's subviews, in order.
    [[nodiscard]] std::vector<std::shared_ptr<MVItemView>> tiles() const;
    // As the platform purges images on a memory warning: the tiles off screen give back their
    // decoded pictures, which the next scroll stop that shows them loads again from the disk cache.
    void releasePicturesOffScreen();
    // The page table's list for a page, nullptr when absent.
    [[nodiscard]] const std::vector<VideoPtr>* pageList(int p) const;

    [[nodiscard]] const std::shared_ptr<ProtocolTools>& protocolTools() const { return protocolTools_; }
    [[nodiscard]] int page() const { return page_; }
    [[nodiscard]] const std::shared_ptr<FocusScrollView>& focusScrollView() const { return focusScrollView_; }
    [[nodiscard]] const std::vector<VideoPtr>& foucusArray() const { return foucusArray_; }
    [[nodiscard]] const std::vector<VideoPtr>& otherArray() const { return otherArray_; }
    [[nodiscard]] const PageTable& dataForDictionary() const { return dataForDictionary_; }
    [[nodiscard]] const std::set<int>& failedDataForDictionary() const { return failed_; }
    [[nodiscard]] const std::set<int>& pagesInFlight() const { return inFlight_; }
    [[nodiscard]] int totalCount() const { return totalCount_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& lastLael() const { return lastLael_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& logoImageView() const { return logoImageView_; }
    [[nodiscard]] const VideoPtr& longPressedVideo() const { return press_.video(); }
    void setRootDelegate(std::weak_ptr<RootScrollViewDelegate> d) { rootDelegate_ = std::move(d); }
    [[nodiscard]] std::shared_ptr<RootScrollViewDelegate> rootDelegate() const {
        return rootDelegate_.lock();
    }

private:
    void observeMemoryWarnings();
    bool memoryObserved_ = false;
    [[nodiscard]] std::shared_ptr<RootScrollView> self();
    void updateContentSize(const MVItemView& lastTile);

    std::shared_ptr<ProtocolTools> protocolTools_;
    int page_ = 1;
    std::shared_ptr<FocusScrollView> focusScrollView_;
    std::vector<VideoPtr> foucusArray_;
    std::vector<VideoPtr> otherArray_;
    PageTable dataForDictionary_;
    std::set<int> failed_;
    int totalCount_ = 0;
    std::shared_ptr<kit::ui::Label> lastLael_;
    std::shared_ptr<kit::ui::ImageView> logoImageView_;
    TilePressReport press_;
    std::weak_ptr<RootScrollViewDelegate> rootDelegate_;
    std::set<int> inFlight_;
    std::set<int> inFlightAtDetach_;
    bool attached_ = true;
};

} // namespace qelu
