#pragma once
// Launches of the root page controller in one home, as the application delegate makes it:
// the per-launch flag set, the window's root first (its set-up sends the launch-picture
// request and shows what is ready), its four pages after, then the window shows. The pages
// are plain screens: what lies over them is under test, and the home page's own first answer
// is played by the test (recommend_cache and "showNavView"). The image cache keeps its
// pictures on disk under the home, and a new launch starts with its memory empty, as a new
// process would.

#include "src/app/MVRootViewController.h"
#include "src/app/RootPages.h"
#include "src/browse/ImageLaucher.h"
#include "src/protocol/StorageTools.h"
#include "src/widgets/MyAlertView.h"

#include "tests/src/protocol/SpineFixture.h"

#include "kit/net/ImageCache.h"
#include "kit/render/Painter.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/storage/Home.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace launch_test {

class LaunchTest : public spine_test::SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        kit::ImageCache::shared()->setDiskFolder(kit::Home::caches() + "/ImageCache");
        lifetime_ = std::make_shared<int>(0);
        kit::NotificationCenter::defaultCenter().addObserver(lifetime_, "showHaoping", nullptr,
                                                             [this](const kit::Notification&) { ++haoping; });
    }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        root.reset();
        window.reset();
        SpineTest::TearDown();
    }

    // One launch; waits until its launch-picture answer has been taken in.
    void launch() {
        const std::size_t asked = server_->requestsOfType("get_start_pic").size();
        if (window) window->setRootViewController(nullptr);
        root.reset();
        kit::ImageCache::shared()->clearMemory();
        qelu::StorageTools::saveValueWithKey("isfirstMv", kit::Value("yes"));
        window = std::make_shared<kit::ui::Window>();
        root = std::make_shared<qelu::MVRootViewController>();
        window->setRootViewController(root);
        std::vector<std::shared_ptr<kit::ui::ViewController>> pages;
        for (int i = 0; i < qelu::kRootPageCount; ++i)
            pages.push_back(std::make_shared<kit::ui::ViewController>());
        root->setViewControllers(pages);
        window->makeKeyAndVisible();
        env_->settle();
        ASSERT_TRUE(until([&] {
            return server_->requestsOfType("get_start_pic").size() > asked &&
                   root->imageLaucher()->protocolTools()->pendingRequestCount() == 0;
        }));
        env_->settle();
    }
    // The prompt boxes in the root's view.
    [[nodiscard]] std::size_t boxes() const {
        std::size_t n = 0;
        for (auto& v : root->view()->subviews())
            if (std::dynamic_pointer_cast<qelu::MyAlertView>(v)) ++n;
        return n;
    }
    [[nodiscard]] int indexInRoot(const std::shared_ptr<kit::ui::View>& v) const {
        const auto& subs = root->view()->subviews();
        auto it = std::find(subs.begin(), subs.end(), v);
        return it == subs.end() ? -1 : int(it - subs.begin());
    }
    [[nodiscard]] bool onTop(const std::shared_ptr<kit::ui::View>& v) const {
        return v && indexInRoot(v) == int(root->view()->subviews().size()) - 1;
    }
    static kit::ui::Point centerOf(const kit::ui::View& v) {
        return v.convertPointTo({v.bounds().width() / 2, v.bounds().height() / 2}, nullptr);
    }
    void tap(const kit::ui::View& v) {
        auto p = centerOf(v);
        touches.tap(p.x, p.y);
    }
    static void wait(double seconds) { kit::ui::TouchDriver::wait(seconds); }
    // A picture of the window for a look by eye: into $QELU_ROOT_SHOTS when set, else the
    // test's home (gone with it).
    void shot(const std::string& name) {
        const char* dir = std::getenv("QELU_ROOT_SHOTS");
        const std::string out = (dir ? std::string(dir) : env_->home() + "/shots") + "/" + name;
        std::string why;
        EXPECT_TRUE(kit::render::saveWindowPng(*window, out, 1, &why)) << why;
    }

    std::shared_ptr<kit::ui::Window> window;
    std::shared_ptr<qelu::MVRootViewController> root;
    kit::ui::TouchDriver touches;
    int haoping = 0;

private:
    std::shared_ptr<int> lifetime_;
};

} // namespace launch_test
