#pragma once
// The player test environment plus a window showing the random-watch page, a record of the
// menu-button notifications, and the helpers the page's tests share.

#include "PlayerFixture.h"

#include "src/player/PlayerLoadingView.h"
#include "src/player/RandomWatchViewController.h"
#include "src/player/VideoPlayerBottomPanel.h"

#include "kit/render/Painter.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/Window.h"

#include "kit/testing/HangLimit.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace random_watch_test {

using namespace qelu;
using namespace kit::ui;

inline constexpr const char* kGet = RandomWatchViewController::kGetLikeVideo;

class RandomWatchTest : public player_test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        profileStreams(400); // longer than any catalogue MV
        auto& center = kit::NotificationCenter::defaultCenter();
        for (const char* name : {"showNavTool", "hideNavTool"})
            center.addObserver(std::weak_ptr<const void>(token_), name, nullptr,
                               [this](const kit::Notification& n) { navTool_.push_back(n.name); });
        // The page is the key window's whole screen.
        screen_->removeFromSuperview();
        page_ = std::make_shared<RandomWatchViewController>();
        window_->setRootViewController(page_);
    }
    void TearDown() override {
        loop_->settle();
        page_.reset();
        PlayerTest::TearDown();
    }

    // ---- The server
    void signIn(std::size_t user = 0) {
        const auto& u = server_->catalogue().users.at(user);
        StorageTools::saveValueWithKey("userid", kit::Value(u.userid));
        StorageTools::saveValueWithKey("user_hex", kit::Value(u.userHex));
    }
    // Every visitor is served these catalogue MVs, in order, round and round.
    void pool(std::vector<std::size_t> indexes) {
        kit::Array ids;
        for (std::size_t i : indexes)
            ids.push_back(mv(i).flvid);
        server_->withCatalogue([&](devserver::Catalogue& c) { c.extras["random_pool"] = ids; });
    }
    [[nodiscard]] std::vector<devserver::Request> sent(const char* type) const {
        return server_->requestsOfType(type);
    }
    // The button a request type disables until its answer.
    [[nodiscard]] std::shared_ptr<Button> buttonOf(std::string_view type) const {
        const auto& strip = *page_->playerControlSongView();
        if (type == RandomWatchViewController::kFavLikeVideo) return strip.goodBtn();
        if (type == RandomWatchViewController::kDeleteLikeVideo) return strip.delBtn();
        return strip.nextBtn();
    }
    // Waits until `count` requests of the type went out and the page has heard the last answer.
    bool answered(const char* type, std::size_t count = 1) {
        auto button = buttonOf(type);
        return until([&] { return sent(type).size() >= count && button->isEnabled(); }, 5);
    }
    // Lets in the answers of every request the page has out, and what they set off on the main
    // loop (for checks that nothing more happens).
    bool settleAnswers() {
        const bool done = loop_->runUntil([&] { return page_->protocolTools()->pendingRequestCount() == 0; },
                                          kit::testing::kHangSeconds);
        loop_->settle();
        return done;
    }
    bool untilState(int state) {
        return until([&] { return VideoPlayer::sharedInstance()->state() == state; });
    }
    [[nodiscard]] static VideoPtr playing() { return PlayListManager::sharedInstance()->playingVideo(); }

    // ---- The screen
    // Another screen takes the window, and gives it back.
    void leave() { window_->setRootViewController(other_); }
    void comeBack() { window_->setRootViewController(page_); }
    [[nodiscard]] static Point centreOf(const View& v) {
        return v.convertPointTo({v.bounds().midX(), v.bounds().midY()}, nullptr);
    }
    void tap(const View& v) {
        const Point p = centreOf(v);
        touches_.tap(p.x, p.y);
    }
    void tapPlay() { tap(*page_->firstBtn()); }
    static std::string pictureOf(const Button& b, unsigned state = ControlStateNormal) {
        auto img = b.imageForState(state);
        return img ? img->name() : "<none>";
    }
    static std::string backgroundOf(const Button& b, unsigned state = ControlStateNormal) {
        auto img = b.backgroundImageForState(state);
        return img ? img->name() : "<none>";
    }
    [[nodiscard]] bool loadingShown() const {
        return page_->playerContainer()->loadingView()->superviewPtr() != nullptr;
    }
    [[nodiscard]] std::string toastText() const {
        for (const auto& hud : ProgressHUD::allHUDsForView(*page_->view()))
            return hud->labelText();
        return "";
    }
    // Headless pictures of the page, for the eye: into $QELU_SHOT_DIR when set.
    void shot(const std::string& name) {
        const char* dir = std::getenv("QELU_SHOT_DIR");
        if (!dir) return;
        std::string why;
        EXPECT_TRUE(kit::render::saveWindowPng(*window_, std::string(dir) + "/" + name, 1, &why)) << why;
    }
    // Plays the first MV the server picks, from the big button.
    void playFirst() {
        tapPlay();
        ASSERT_TRUE(answered(RandomWatchViewController::kGetLikeVideo, 1));
        ASSERT_TRUE(untilState(VideoPlayerStatePlay));
    }

    std::shared_ptr<int> token_ = std::make_shared<int>(0);
    std::vector<std::string> navTool_;
    std::shared_ptr<RandomWatchViewController> page_;
    std::shared_ptr<ViewController> other_ = std::make_shared<ViewController>();
    TouchDriver touches_{};
};

} // namespace random_watch_test
