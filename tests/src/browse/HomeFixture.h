#pragma once
// The home page in a fresh app world: a key window whose root is the home page, as the root
// page controller's first slot shows it.

#include "src/browse/MVItemView.h"
#include "src/browse/RecommendViewController.h"
#include "src/browse/RootScrollView.h"
#include "src/protocol/StorageTools.h"

#include "tests/src/browse/BrowseFixture.h"

#include "devserver/BrowseApi.h"

#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"

#include <set>
#include <string>
#include <vector>

namespace home_test {

using namespace kit::ui;
using qelu::MVItemView;
using qelu::RecommendViewController;
using qelu::RootScrollView;

class HomeTest : public browse_test::BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        // Every launch resets the first-appearance flag, as the application delegate does.
        qelu::StorageTools::saveValueWithKey("isfirstRec", kit::Value("yes"));
        showNavViewObserver = kit::NotificationCenter::defaultCenter().addObserver(
            lifetime, RootScrollView::kShowNavViewNotification, nullptr,
            [this](const kit::Notification&) { ++showNavViewPosts; });
    }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        page.reset();
        BrowseTest::TearDown();
    }

    // A launch of the home page: made, put on screen, settled.
    void launch() {
        page = std::make_shared<RecommendViewController>();
        window->setRootViewController(page);
        env_->settle();
    }
    // The page goes away and a new one comes, as on the next launch of the app.
    void relaunch() {
        window->setRootViewController(nullptr);
        page.reset();
        env_->settle();
        qelu::StorageTools::saveValueWithKey("isfirstRec", kit::Value("yes"));
        launch();
    }
    // Page 1 on screen, the overlay faded and the list's slides over.
    bool launchAndSettle() {
        launch();
        if (!waitForPage(1)) return false;
        TouchDriver::wait(1.5);
        return true;
    }
    [[nodiscard]] RootScrollView& list() const { return *page->rootScrollView(); }

    bool waitForPage(int p) {
        return until([&] { return list().pageList(p) != nullptr; });
    }
    bool waitForRequests(std::size_t n) {
        return until([&] { return server_->requestsOfType("get_recommend_videos").size() >= n; });
    }
    [[nodiscard]] std::size_t pageRequests() const {
        return server_->requestsOfType("get_recommend_videos").size();
    }
    // The "start" values asked for, in order.
    [[nodiscard]] std::vector<std::string> askedStarts() const {
        std::vector<std::string> out;
        for (const auto& r : server_->requestsOfType("get_recommend_videos")) {
            auto start = r.params ? kit::stringAt(*r.params, "start") : std::nullopt;
            out.push_back(start.value_or("?"));
        }
        return out;
    }

    // The items of the feed as the devserver hands them out.
    [[nodiscard]] devserver::RecommendFeed feed() { return devserver::recommendFeed(server_->catalogue()); }
    void setFeed(kit::Dictionary settings) {
        server_->withCatalogue(
            [&](devserver::Catalogue& c) { c.extras["recommend"] = kit::Value(std::move(settings)); });
    }
    [[nodiscard]] std::string titleOf(const std::string& flvid) const {
        return server_->catalogue().findMV(flvid)->title;
    }

    [[nodiscard]] std::shared_ptr<MVItemView> tile(int page, int index) const {
        for (auto& t : list().tiles())
            if (t->page() == page && t->index() == index) return t;
        return nullptr;
    }
    [[nodiscard]] int tilesOfPage(int p) const {
        int n = 0;
        for (auto& t : list().tiles())
            n += t->page() == p;
        return n;
    }
    // The texts of the toasts and overlays on the window.
    [[nodiscard]] std::vector<std::string> toasts() const { return toastsOn(*window); }
    [[nodiscard]] bool hudOnPage() const {
        for (auto& hud : ProgressHUD::allHUDsForView(*page->view()))
            if (hud->isShowing()) return true;
        return false;
    }
    [[nodiscard]] bool noNetworkShown() const { return page->noNetWorkView()->superview() != nullptr; }

    // The application's life-cycle notifications, as the page observes them.
    static void becomeActive() {
        kit::NotificationCenter::defaultCenter().post(kit::ApplicationDidBecomeActiveNotification, nullptr);
    }
    static void enterBackground() {
        kit::NotificationCenter::defaultCenter().post(kit::ApplicationDidEnterBackgroundNotification,
                                                      nullptr);
    }

    std::shared_ptr<RecommendViewController> page;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
    std::uint64_t showNavViewObserver = 0;
    int showNavViewPosts = 0;
};

} // namespace home_test
