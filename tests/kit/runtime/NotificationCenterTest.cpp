/*
 * Checks who hears a posted notification and when. Handlers are registered under an owner, a name
 * and an optional sender, and posting calls the matching ones before it returns, so each test can
 * compare its counters or list right away. The later tests cover how a registration ends: with its
 * owner, by identifier, by owner and name, or from inside a running handler.
 */
#include "kit/runtime/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NotificationCenter, DeliversInRegistrationOrderWithUserInfo) {
    kit::NotificationCenter center;
    auto owner = std::make_shared<int>(0);
    std::vector<std::string> heard;
    center.addObserver(owner, "stopTimer", nullptr, [&](const kit::Notification& n) {
        // Putting the value into the entry shows that the user info arrived: direction 2 gives
        // "a2".
        heard.push_back("a" + std::to_string(n.userInfo.at("direction").intValue()));
    });
    center.addObserver(owner, "stopTimer", nullptr, [&](const kit::Notification&) { heard.push_back("b"); });
    center.addObserver(owner, "other", nullptr, [&](const kit::Notification&) { heard.push_back("x"); });
    center.post("stopTimer", nullptr, {{"direction", 2}});
    EXPECT_EQ(heard, (std::vector<std::string>{"a2", "b"}));
}

TEST(NotificationCenter, SenderFilterOnlyHearsThatSender) {
    kit::NotificationCenter center;
    auto owner = std::make_shared<int>(0);
    // Only the addresses matter, as identities to filter by; the values are never used.
    int player = 0, otherPlayer = 0;
    int filtered = 0, any = 0;
    center.addObserver(owner, "loadState", &player, [&](const kit::Notification&) { ++filtered; });
    center.addObserver(owner, "loadState", nullptr, [&](const kit::Notification&) { ++any; });
    center.post("loadState", &player);
    center.post("loadState", &otherPlayer);
    center.post("loadState");
    EXPECT_EQ(filtered, 1);
    // Without a sender filter the handler hears both players and the post that names no sender,
    // while the filtered one hears just its own player.
    EXPECT_EQ(any, 3);
}

TEST(NotificationCenter, DeadOwnerNeverHearsAndExplicitRemovalWorks) {
    kit::NotificationCenter center;
    auto gone = std::make_shared<int>(0);
    auto stays = std::make_shared<int>(0);
    int goneHeard = 0, staysHeard = 0, byId = 0;
    center.addObserver(gone, "n", nullptr, [&](const kit::Notification&) { ++goneHeard; });
    center.addObserver(stays, "n", nullptr, [&](const kit::Notification&) { ++staysHeard; });
    // An empty owner does not count as a dead one: this handler hears the first post and is then
    // removed by its identifier.
    auto id = center.addObserver({}, "n", nullptr, [&](const kit::Notification&) { ++byId; });
    gone.reset();
    center.post("n");
    center.removeObserver(id);
    center.removeObserver(stays.get(), "other"); // another name: stays
    center.post("n");
    // Without a name, removal covers the owner's remaining registration. It had heard the first
    // two posts, hence 2 below.
    center.removeObserver(stays.get());
    center.post("n");
    EXPECT_EQ(goneHeard, 0);
    EXPECT_EQ(staysHeard, 2);
    EXPECT_EQ(byId, 1);
}

TEST(NotificationCenter, HandlersMayRemoveAddAndPost) {
    kit::NotificationCenter center;
    auto first = std::make_shared<int>(0);
    auto second = std::make_shared<int>(0);
    std::vector<std::string> heard;
    // The first post logs "first", then "inner" from the nested post, which is delivered before
    // post returns. The second post finds no handler left for "n", so nothing is added.
    center.addObserver(first, "n", nullptr, [&](const kit::Notification&) {
        heard.push_back("first");
        center.removeObserver(second.get()); // removed before its turn: not delivered
        second.reset();
        // Has the same owner and name as the running handler, so the removal at the end takes it
        // away too and "late" is never logged.
        center.addObserver(first, "n", nullptr, [&](const kit::Notification&) { heard.push_back("late"); });
        center.post("inner");
        center.removeObserver(first.get(), "n"); // removes itself mid-delivery
    });
    center.addObserver(second, "n", nullptr, [&](const kit::Notification&) { heard.push_back("second"); });
    center.addObserver(first, "inner", nullptr, [&](const kit::Notification&) { heard.push_back("inner"); });
    center.post("n");
    center.post("n");
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "inner"}));
}

} // namespace
