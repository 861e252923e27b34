#pragma once
// A sheet or panel opened over a page, in a fresh app world (spine_test::SpineTest): a key
// window whose root is a plain page of type `Opener`, which opens what is tested and hears
// when it closes. The application delegate is installed (not launched) so the URLs the social
// stand-ins hand back reach the app, and the kit's log is kept in `log_`.

#include "src/app/AppDelegate.h"

#include "tests/src/protocol/SpineFixture.h"

#include "kit/base/FileIO.h"
#include "kit/base/Log.h"
#include "kit/storage/UserDefaults.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <memory>
#include <string>
#include <string_view>

namespace test_support {

template <class Opener> class OpenerTest : public spine_test::SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        kit::setLogSink([this](kit::LogLevel, std::string_view area, std::string_view message) {
            log_ += std::string(area) + ": " + std::string(message) + "\n";
        });
        qelu::AppDelegate::install();
        window = std::make_shared<kit::ui::Window>();
        window->makeKeyAndVisible();
        opener = std::make_shared<Opener>();
        window->setRootViewController(opener);
        lifetime_ = std::make_shared<int>(0);
    }
    // What the test opened goes first, in the fixture's own TearDown.
    void TearDown() override {
        kit::setLogSink(nullptr);
        if (window) window->setRootViewController(nullptr);
        opener.reset();
        window.reset();
        SpineTest::TearDown();
    }

    // ---- Acting as a person would
    static kit::ui::Point centerOf(const kit::ui::View& v) {
        return v.convertPointTo({v.bounds().width() / 2, v.bounds().height() / 2}, nullptr);
    }
    void tap(const kit::ui::View& v) {
        auto p = centerOf(v);
        touches.tap(p.x, p.y);
    }

    // ---- Watching
    // Requests the devserver received on a path.
    [[nodiscard]] std::size_t sent(const std::string& path) const { return server_->requests(path).size(); }
    // The user defaults file as it stands on disk.
    [[nodiscard]] std::string defaultsFile() const {
        auto bytes = kit::readFile(kit::UserDefaults::standard().path());
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }

    std::shared_ptr<kit::ui::Window> window;
    std::shared_ptr<Opener> opener;
    kit::ui::TouchDriver touches;
    // Owns the test's notification observers.
    std::shared_ptr<int> lifetime_;
    std::string log_;
};

} // namespace test_support
