#pragma once
// The app-promotion wall: a paged grid of other apps' entries, loaded from the wall host
// ("hosts.wall" + kEntriesPath, answering {"entries": [{"title", "ad_words", "icon", "url"}]}).
// The app is its data source (columns, entries per page, a cell per position, the filling of
// a cell, row height), its delegate (an entry was chosen: the wall has already opened its
// "url", http(s) and store addresses only) and its load delegate (finished with the count,
// failed). Rows run on across pages: page p shows rows p·r … p·r + r − 1 where r is entries
// per page over columns, pages side by side.

#include "kit/base/Value.h"
#include "kit/net/ImageCache.h"
#include "kit/services/ServiceError.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class HttpRequest;
namespace ui {
class ScrollView;
class ViewController;
} // namespace ui

class PromotionGridView;

// The cell base class: it knows its position.
class PromotionGridCell : public ui::View {
public:
    PromotionGridCell() = default;
    [[nodiscard]] std::string className() const override { return "UMUFPGridCell"; }
    [[nodiscard]] int row() const { return row_; }
    [[nodiscard]] int column() const { return column_; }
    void setPosition(int row, int column) {
        row_ = row;
        column_ = column;
    }

private:
    int row_ = 0, column_ = 0;
};

// An image view that shows a placeholder and then the picture at a URL.
class PromotionImageView : public ui::ImageView, public ImageLoadTarget {
public:
    explicit PromotionImageView(const ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "UMImageView"; }
    void setImageURL(const std::string& url, std::shared_ptr<const ui::Image> placeholder);
    [[nodiscard]] const std::string& imageURL() const { return url_; }
    void imageLoaded(const std::string& url, const ImageBytes& bytes) override;

    // The wall's own placeholder picture (resources/images "um_placeholder").
    [[nodiscard]] static std::shared_ptr<const ui::Image> placeholderImage();

private:
    std::string url_;
};

class PromotionGridDataSource {
public:
    virtual ~PromotionGridDataSource() = default;
    virtual int numberOfColumns(PromotionGridView& grid) = 0;
    virtual int numberOfEntriesPerPage(PromotionGridView& grid) = 0;
    virtual std::shared_ptr<PromotionGridCell> cellForPosition(PromotionGridView& grid, int row, int column) = 0;
    virtual void fillCell(PromotionGridView& grid, PromotionGridCell& cell, int row, int column) = 0;
    virtual double rowHeight(PromotionGridView& grid) = 0;
};

class PromotionGridDelegate {
public:
    virtual ~PromotionGridDelegate() = default;
    virtual void didSelectEntry(PromotionGridView& /*grid*/, int /*index*/, const Dictionary& /*entry*/) {}
};

class PromotionLoadDelegate {
public:
    virtual ~PromotionLoadDelegate() = default;
    virtual void loadDidFinish(PromotionGridView& grid, int count) = 0;
    virtual void loadDidFail(PromotionGridView& grid, const ServiceError& error) = 0;
};

class PromotionGridView : public ui::View {
public:
    static constexpr const char* kEntriesPath = "/wall/entries.json";

    PromotionGridView(const ui::Rect& frame, std::string appKey, std::string slotId,
                      std::weak_ptr<ui::ViewController> presentingController, bool autoFill);
    ~PromotionGridView() override;
    [[nodiscard]] std::string className() const override { return "UMUFPGridView"; }

    void setDataSource(std::weak_ptr<PromotionGridDataSource> d) { dataSource_ = std::move(d); }
    void setDelegate(std::weak_ptr<PromotionGridDelegate> d) { delegate_ = std::move(d); }
    void setLoadDelegate(std::weak_ptr<PromotionLoadDelegate> d) { loadDelegate_ = std::move(d); }

    // Fetches the entries; the load delegate hears the outcome on the main loop.
    void requestPromoterDataInBackground();
    [[nodiscard]] bool isLoading() const { return loading_; }
    // The loaded entries; the app may edit them, then reloadData().
    [[nodiscard]] std::vector<Dictionary>& entries() { return entries_; }
    void reloadData();
    [[nodiscard]] int indexForPosition(int row, int column) const;
    [[nodiscard]] const std::vector<std::shared_ptr<PromotionGridCell>>& cells() const { return cells_; }
    // What a tap on a cell does: opens the entry's URL and tells the delegate.
    void selectEntry(int index);

    [[nodiscard]] const std::string& appKey() const { return appKey_; }
    [[nodiscard]] bool autoFill() const { return autoFill_; }

    // Tests and demos: answer loads with these entries (or a failure) after `delay` kit-clock
    // seconds instead of asking the server.
    struct ScriptedLoad {
        std::optional<std::vector<Dictionary>> entries; // std::nullopt: the load fails
        double delay = 0;
    };
    static void setScriptedLoad(std::optional<ScriptedLoad> script);

private:
    void loaded(std::vector<Dictionary> entries);
    void loadFailed(ServiceError error);

    std::string appKey_, slotId_;
    std::weak_ptr<ui::ViewController> presenting_;
    bool autoFill_ = true;
    std::weak_ptr<PromotionGridDataSource> dataSource_;
    std::weak_ptr<PromotionGridDelegate> delegate_;
    std::weak_ptr<PromotionLoadDelegate> loadDelegate_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::vector<std::shared_ptr<PromotionGridCell>> cells_;
    std::vector<Dictionary> entries_;
    std::shared_ptr<HttpRequest> request_;
    bool loading_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace kit
