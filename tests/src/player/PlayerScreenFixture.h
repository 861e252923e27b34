#pragma once
// The player test environment plus a window with a root screen from which play entries present
// the full-screen player, and the touch helpers the screen tests share.

#include "PlayerFixture.h"

#include "src/player/PlayerEntrySequence.h"
#include "src/player/VideoPlayerViewController.h"

#include "kit/render/Painter.h"
#include "kit/ui/Button.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace player_test {

class PlayerScreenFixture : public PlayerTest {
protected:
    // `streamSeconds`: how long every stream lasts.
    explicit PlayerScreenFixture(double streamSeconds = 200) : streamSeconds_(streamSeconds) {}

    void SetUp() override {
        PlayerTest::SetUp();
        profileStreams(streamSeconds_);
        // The root screen takes the plain screen's place in the window.
        screen_->removeFromSuperview();
        root_ = std::make_shared<kit::ui::ViewController>();
        window_->setRootViewController(root_);
    }
    void TearDown() override {
        loop_->settle();
        player_.reset();
        root_.reset();
        PlayerTest::TearDown();
    }

    [[nodiscard]] qelu::VideoPtr video(std::size_t i) const {
        return qelu::Video::videoWithDictionary(server_->catalogue().videoJson(mv(i), server_->baseUrl()));
    }
    // A play entry of the first `count` catalogue MVs, presented from the root screen.
    void enter(int source, std::size_t count, int index = 0, int total = 150,
               const std::function<void(qelu::Video&)>& edit = nullptr) {
        qelu::PlayerEntrySequence::Entry entry;
        entry.source = source;
        entry.totalcount = total;
        for (std::size_t i = 0; i < count; ++i) {
            auto v = video(i);
            if (edit) edit(*v);
            entry.videos.push_back(v);
        }
        entry.index = index;
        qelu::PlayerEntrySequence::perform(entry, root_);
        player_ =
            std::dynamic_pointer_cast<qelu::VideoPlayerViewController>(root_->presentedViewController());
        ASSERT_TRUE(player_);
        kit::ui::TouchDriver::wait(0.5); // the presentation slides in
    }
    bool untilPlaying() {
        return until(
            [] { return qelu::VideoPlayer::sharedInstance()->state() == qelu::VideoPlayerStatePlay; });
    }
    [[nodiscard]] static kit::ui::Point centreOf(const kit::ui::View& v) {
        return v.convertPointTo({v.bounds().midX(), v.bounds().midY()}, nullptr);
    }
    void tap(const kit::ui::View& v) {
        const kit::ui::Point p = centreOf(v);
        touches_.tap(p.x, p.y);
    }
    static std::string pictureOf(const kit::ui::Button& b, unsigned state = kit::ui::ControlStateNormal) {
        auto img = b.imageForState(state);
        return img ? img->name() : "<none>";
    }
    // Headless pictures of the screen, for the eye: into $QELU_SHOT_DIR when set.
    void shot(const std::string& name) {
        const char* dir = std::getenv("QELU_SHOT_DIR");
        if (!dir) return;
        std::string why;
        EXPECT_TRUE(kit::render::saveWindowPng(*window_, std::string(dir) + "/" + name, 1, &why)) << why;
    }

    std::shared_ptr<kit::ui::ViewController> root_;
    std::shared_ptr<qelu::VideoPlayerViewController> player_;
    kit::ui::TouchDriver touches_{};

private:
    double streamSeconds_;
};

} // namespace player_test
