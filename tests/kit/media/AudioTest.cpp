/*
 * Changes the volume and the audio route on shared objects and checks what observers receive.
 * Delivery is deferred: the calls only queue notices, so each test acts, settles the loop and then
 * compares the values its observer collected.
 */
#include "MediaFixture.h"

#include "kit/media/AudioSession.h"
#include "kit/media/MusicPlayer.h"

namespace kit_media_test {
namespace {

TEST_F(MediaTest, VolumeChangesPostOnceEachAfterTheCall) {
    auto& music = kit::MusicPlayer::applicationMusicPlayer();
    std::vector<double> heard;
    kit::NotificationCenter::defaultCenter().addObserver(
        token_, kit::SystemVolumeDidChangeNotification, nullptr, [&](const kit::Notification& n) {
            heard.push_back(kit::find(n.userInfo, kit::AudioVolumeNotificationParameter)->doubleValue());
        });
    music.setVolume(0.2f);
    EXPECT_FLOAT_EQ(music.volume(), 0.2f);
    EXPECT_TRUE(heard.empty()); // never from inside the call
    loop_->settle();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NEAR(heard[0], 0.2, 1e-6);

    // Only three of these four calls notify, and they are not merged although the loop turns once:
    // 7 is cut to 1.0, -1 to 0.0, and one volume step up from 0 gives 1/16. With the first notice
    // that makes four.
    music.setVolume(0.2f); // no change, no notice
    music.setVolume(7);    // clamped
    music.hardwareVolumeChange(-1);
    music.volumeUp();
    loop_->settle();
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[1], 1.0);
    EXPECT_EQ(heard[2], 0.0);
    EXPECT_NEAR(heard[3], 1.0 / 16, 1e-6);
}

TEST_F(MediaTest, RouteChangeReachesListenersWithItsReason) {
    auto& session = kit::AudioSession::shared();
    EXPECT_TRUE(session.setCategory(kit::AudioSessionCategoryPlayback));
    EXPECT_EQ(session.category(), kit::AudioSessionCategoryPlayback);

    std::vector<int> reasons;
    // Holds the listener's registration: once it is released, the callback is no longer called.
    auto owner = std::make_shared<int>(0);
    session.addRouteChangeListener(owner, [&](const kit::Dictionary& change) {
        reasons.push_back(kit::find(change, kit::AudioRouteChangeReasonKey)->intValue());
    });
    listen(kit::AudioSessionRouteChangeNotification);
    session.headphonesUnplugged();
    EXPECT_TRUE(reasons.empty());
    loop_->settle();
    EXPECT_EQ(reasons, std::vector<int>{2});
    session.headphonesPlugged();
    loop_->settle();
    EXPECT_EQ(reasons, (std::vector<int>{2, 1}));
    // The notification center carried the same two changes as the direct listener.
    EXPECT_EQ(heard_.size(), 2u);

    owner.reset(); // a gone listener hears nothing
    session.routeChanged(2);
    loop_->settle();
    EXPECT_EQ(reasons.size(), 2u);
}

} // namespace
} // namespace kit_media_test
