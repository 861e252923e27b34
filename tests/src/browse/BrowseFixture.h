#pragma once
// The ground of the browsing pages' tests: a fresh app world (kit::testing::Environment:
// temporary home, manual clock, every host on an in-process devserver, Wi-Fi), the picture
// cache on disk under the home, and a key window of 1024 x 768 for the page under test.

#include "tests/src/protocol/SpineFixture.h"

#include "kit/net/ImageCache.h"
#include "kit/storage/Home.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/Window.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace browse_test {

class BrowseTest : public spine_test::SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        kit::ImageCache::shared()->setDiskFolder(kit::Home::caches() + "/" + kit::ImageCache::kFolderName);
        window = std::make_shared<kit::ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        window.reset();
        SpineTest::TearDown();
    }

    // Picture requests the devserver has seen (paths).
    [[nodiscard]] std::multiset<std::string> pictureHits() const {
        std::multiset<std::string> out;
        for (const auto& r : server_->requests())
            if (r.path.rfind("/pic/", 0) == 0) out.insert(r.path);
        return out;
    }
    // Waits until the picture loads in flight have landed (and any they started in turn).
    void settlePictures() { ASSERT_TRUE(env_->settleNetwork()); }
    // The texts of the toasts and overlays shown on a view.
    [[nodiscard]] static std::vector<std::string> toastsOn(const kit::ui::View& view) {
        std::vector<std::string> out;
        for (auto& hud : kit::ui::ProgressHUD::allHUDsForView(view))
            if (hud->isShowing()) out.push_back(hud->labelText());
        return out;
    }
    static kit::ui::Point centerOf(const kit::ui::View& v) {
        return v.convertPointTo({v.bounds().width() / 2, v.bounds().height() / 2}, nullptr);
    }

    std::shared_ptr<kit::ui::Window> window;
    kit::ui::TouchDriver touches;
};

} // namespace browse_test
