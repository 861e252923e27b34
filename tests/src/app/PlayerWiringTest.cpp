// The launched app connects the engine to the screens and kits that show its prompt and
// record its events: on the mobile network the player pauses and asks, "继续播放" goes on.

#include "src/app/AppDelegate.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/player/VideoPlayer.h"
#include "src/player/VideoPlayerState.h"
#include "src/widgets/MVAlertView.h"

#include "tests/src/player/PlayerFixture.h"
#include "tests/src/protocol/SpineFixture.h"

#include "kit/runtime/Application.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Button.h"
#include "kit/ui/TouchDriver.h"
#include "kit/ui/Window.h"

namespace {

using namespace qelu;
using namespace kit::ui;

// Starts the app through its delegate and not through a window of its own, so the links between
// engine, prompt and analytics are those the app makes.
class PlayerWiringTest : public spine_test::SpineTest {
protected:
    // Passes the fixture's environment on to the player helper, with a limit in kit seconds.
    bool untilMoving(const std::function<bool()>& pred, double kitSeconds = 30) {
        return player_test::untilMoving(*env_, pred, kitSeconds);
    }
    // Looks through the direct subviews of the window's first view. Null means no prompt is up;
    // window must be set and have a view.
    std::shared_ptr<MVAlertView> prompt() const {
        for (auto& v : window->subviews().front()->subviews())
            if (auto a = std::dynamic_pointer_cast<MVAlertView>(v)) return a;
        return nullptr;
    }

    std::shared_ptr<Window> window;
};

TEST_F(PlayerWiringTest, OnTheMobileNetworkThePlayerAsksAndContinuePlaysOn) {
    player_test::useStreamProfile();
    auto app = AppDelegate::install();
    kit::Application::shared().fireDidFinishLaunching();
    env_->settle();
    window = app->window();
    ASSERT_TRUE(window);

    PlayerEntrySequence::Entry entry;
    entry.totalcount = 1;
    entry.videos = {Video::videoWithDictionary(
        server_->catalogue().videoJson(server_->catalogue().mvs.at(0), server_->baseUrl()))};
    PlayerEntrySequence::perform(entry, app->rootViewController());
    // Asks for the shared player on every call, so no check relies on a pointer taken earlier.
    auto engine = [] { return VideoPlayer::sharedInstance(); };
    ASSERT_TRUE(untilMoving([&] { return engine()->state() == VideoPlayerStatePlay; }));

    // Playback has to be running first: the change to mobile is what pauses it.
    setReachability(1);
    ASSERT_TRUE(untilMoving([&] { return prompt() != nullptr; }, 2));
    auto box = prompt();
    EXPECT_EQ(box->tag(), 99);
    EXPECT_EQ(engine()->state(), VideoPlayerStatePause);
    EXPECT_FALSE(kit::Analytics::shared().records().empty()) << "the engine's events reach analytics";

    // The confirm button is "继续播放": the prompt closes and the MV plays on.
    TouchDriver touches;
    // The button's rectangle in window coordinates, so the tap goes through normal hit testing.
    const Rect b = box->confirmButton()->convertRectTo(box->confirmButton()->bounds(), nullptr);
    touches.tap(b.x() + b.width() / 2, b.y() + b.height() / 2);
    // Reachability is still 1 here, so it is the answer to the prompt that lets playback go on.
    ASSERT_TRUE(untilMoving([&] { return engine()->state() == VideoPlayerStatePlay; }, 10));
    EXPECT_EQ(prompt(), nullptr);
}

} // namespace
