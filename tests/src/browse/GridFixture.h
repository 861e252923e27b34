#pragma once
// The paged grid in a fresh app world, hosted by a small screen that uses it the way the category and search
// pages do: it adds the grid's table to its view, is the table's delegate and forwards the scroll events.

#include "src/browse/CategoryView.h"
#include "src/browse/CategoryViewCell.h"
#include "src/browse/MVItemView.h"
#include "src/protocol/StorageTools.h"

#include "tests/src/browse/BrowseFixture.h"

#include "devserver/ListingApi.h"

#include "kit/ui/ViewController.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace grid_test {

using namespace kit::ui;
using qelu::CategoryView;
using qelu::CategoryViewCell;
using qelu::MVItemView;
using qelu::VideoPtr;

class GridHost : public ViewController, public TableViewDelegate, public qelu::CategoryScrollViewDelegate1 {
public:
    explicit GridHost(int type) : type_(type) {}

    void viewDidLoad() override {
        view()->setBackgroundColor(Color::rgb255(28, 29, 33));
        grid = CategoryView::create();
        grid->initData(type_);
        auto self = std::static_pointer_cast<GridHost>(sharedFromThis());
        grid->setCategoryDelegate(self);
        grid->tableView()->setTableDelegate(self);
        view()->addSubview(grid->tableView());
    }
    // The pages' return: what leaving cancelled is asked for again.
    void viewWillAppear(bool) override { grid->askAgainOnReturn(); }
    void viewWillDisappear(bool) override {
        grid->cancleRequest();
        grid->hideToast();
    }
    void becomeActive() { grid->downloadImage(*grid->tableView()); }

    void scrollViewDidScroll(ScrollView& s) override { grid->vScrollViewDidScroll(s); }
    void scrollViewDidEndDragging(ScrollView& s, bool decelerate) override {
        grid->vScrollViewDidEndDragging(s, decelerate);
        if (!decelerate) grid->downloadImage(s);
    }
    void scrollViewDidEndDecelerating(ScrollView& s) override { grid->downloadImage(s); }

    void gestureRecognizerStateBegan(const VideoPtr& video, Point point) override {
        began.push_back(video);
        points.push_back(point);
    }
    void gestureRecognizerStateChanged(Point point) override { points.push_back(point); }
    void gestureRecognizerStateEnded(const VideoPtr& video) override { ended.push_back(video); }
    void gotoPlayer(const VideoPtr& video) override { played.push_back(video); }
    void protocolEnd(std::optional<qelu::NetworkResultType> failure) override { ends.push_back(failure); }
    void protocolError() override { ++errors; }

    std::shared_ptr<CategoryView> grid;
    std::vector<VideoPtr> began, ended, played;
    std::vector<Point> points;
    std::vector<std::optional<qelu::NetworkResultType>> ends;
    int errors = 0;

private:
    int type_;
};

class GridTest : public browse_test::BrowseTest {
protected:
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        host.reset();
        BrowseTest::TearDown();
    }

    // A host of the given type on screen; the grid is set up and has asked for nothing yet.
    CategoryView& show(int type) {
        if (window) window->setRootViewController(nullptr);
        host = std::make_shared<GridHost>(type);
        window->setRootViewController(host);
        env_->settle();
        return grid();
    }
    [[nodiscard]] CategoryView& grid() const { return *host->grid; }
    [[nodiscard]] TableView& table() const { return *host->grid->tableView(); }

    // A category list for these filters (area, style, singer, language), from page 1.
    void category(std::vector<std::string> filters = {"", "", "", ""}) {
        grid().freshData();
        grid().setArea_id(filters[0]);
        grid().setStyle_id(filters[1]);
        grid().setSinger_id(filters[2]);
        grid().setLanguage_id(filters[3]);
        grid().addMVItemViewWithPage(1);
    }
    void search(const std::string& keyword) {
        grid().setKeyWord(keyword);
        grid().addMVItemViewWithPage(1);
    }
    bool waitForPage(int p) {
        return until([&] { return grid().pageList(p) != nullptr && !grid().pagesInFlight().contains(p); });
    }
    bool waitForEnds(std::size_t n) {
        return until([&] { return host->ends.size() >= n; });
    }
    // Every list from now on holds n MVs (going round the catalogue).
    void setListLength(const char* table, int n) {
        server_->withCatalogue([&](devserver::Catalogue& c) {
            c.extras[table] = kit::Dictionary{{"num", kit::Value(n)}};
        });
    }

    // The user lets go at the end of the list, as the host hears it.
    void endDragAtBottom() {
        table().setContentOffset(table().maximumContentOffset());
        host->scrollViewDidEndDragging(table(), false);
    }

    [[nodiscard]] std::vector<std::string> requestParams(const char* type, const char* key) const {
        std::vector<std::string> out;
        for (const auto& r : server_->requestsOfType(type))
            out.push_back(r.params ? kit::stringAt(*r.params, key).value_or("?") : "?");
        return out;
    }
    // The row's cell, when the row is on screen.
    [[nodiscard]] std::shared_ptr<CategoryViewCell> row(int r) const {
        return std::dynamic_pointer_cast<CategoryViewCell>(table().cellForRow({0, r}));
    }
    std::shared_ptr<GridHost> host;
};

} // namespace grid_test
