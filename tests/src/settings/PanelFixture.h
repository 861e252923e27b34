#pragma once
// A panel of the settings page on its own, in a fresh app world (temporary home, manual
// clock, every host on an in-process devserver, Wi-Fi): a key window holds a page view (the
// settings page's stand-in) with the panel where the settings page places it. The application delegate is
// installed (not launched), so the sleep timer and the panels' calls into it work.

#include "src/app/AppDelegate.h"
#include "src/protocol/StorageTools.h"

#include "tests/src/protocol/SpineFixture.h"

#include "kit/render/Painter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/Window.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace panel_test {

class PanelTest : public spine_test::SpineTest {
protected:
    static inline const kit::ui::Point kPanelOrigin{100, 118};

    void SetUp() override {
        SpineTest::SetUp();
        app = qelu::AppDelegate::install();
        window = std::make_shared<kit::ui::Window>();
        window->makeKeyAndVisible();
        page = std::make_shared<kit::ui::View>(kit::ui::Rect{0, 0, 1024, 768});
        page->setBackgroundColor(kit::ui::Color::rgb255(24, 18, 16));
        window->addSubview(page);
    }
    void TearDown() override {
        if (app) app->cancelTimer();
        if (panel_) panel_->removeFromSuperview();
        panel_.reset();
        page.reset();
        window.reset();
        app.reset();
        SpineTest::TearDown();
    }

    // Puts a panel in the window at the settings page's place.
    void place(const std::shared_ptr<kit::ui::View>& panel) {
        if (panel_) panel_->removeFromSuperview();
        panel_ = panel;
        auto f = panel->frame();
        panel->setFrame({kPanelOrigin.x, kPanelOrigin.y, f.width(), f.height()});
        page->addSubview(panel);
        env_->settle();
    }

    static kit::ui::Point centerOf(const kit::ui::View& v) {
        return v.convertPointTo({v.bounds().width() / 2, v.bounds().height() / 2}, nullptr);
    }
    void tap(const kit::ui::View& v) {
        auto p = centerOf(v);
        touches.tap(p.x, p.y);
    }

    // The toast showing in the panel or the window (the app's own toast goes on the window's
    // first subview), or "".
    [[nodiscard]] std::string toastText() const {
        for (auto* host : toastHosts())
            for (auto& h : kit::ui::ProgressHUD::allHUDsForView(*host))
                if (h->passThroughTouches && h->isShowing()) return h->labelText();
        return "";
    }
    void clearToasts() const {
        for (auto* host : toastHosts())
            kit::ui::ProgressHUD::hideAllHUDsForView(*host, false);
    }
    [[nodiscard]] static std::vector<std::string> eventLabels(std::string_view id) {
        std::vector<std::string> out;
        for (const auto& r : kit::Analytics::shared().events(id))
            out.push_back(r.label.value_or(""));
        return out;
    }

    // A picture of the window for a look by eye: into $QELU_PANEL_SHOTS when set, else the
    // test's home (gone with it).
    void shot(const std::string& name) {
        const char* dir = std::getenv("QELU_PANEL_SHOTS");
        const std::string out = (dir ? std::string(dir) : env_->home() + "/shots") + "/" + name;
        std::string why;
        EXPECT_TRUE(kit::render::saveWindowPng(*window, out, 1, &why)) << why;
    }

    std::shared_ptr<qelu::AppDelegate> app;
    std::shared_ptr<kit::ui::Window> window;
    std::shared_ptr<kit::ui::View> page;
    kit::ui::TouchDriver touches;

private:
    [[nodiscard]] std::vector<kit::ui::View*> toastHosts() const {
        std::vector<kit::ui::View*> hosts{window.get(), page.get()};
        if (panel_) hosts.push_back(panel_.get());
        return hosts;
    }

    std::shared_ptr<kit::ui::View> panel_;
};

} // namespace panel_test
