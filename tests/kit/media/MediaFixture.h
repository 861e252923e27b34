/*
 * Gives media tests a server that starts only when asked for and a log of notifications. Observers
 * added by listen() are registered under token_ and append to heard_ whenever the loop delivers,
 * which names() reduces to an ordered list for comparison.
 */
#pragma once
// The kit's test ground (tests/support/KitFixture.h) and, on first use, the devserver on an
// ephemeral loopback port; notifications are recorded in the order they arrive.

#include "tests/support/KitFixture.h"

#include "kit/base/Shared.h"
#include "devserver/Server.h"
#include "kit/runtime/NotificationCenter.h"

#include <memory>
#include <string>
#include <vector>

namespace kit_media_test {

struct Heard {
    std::string name;
    const void* sender;
    kit::Dictionary info;
};

class MediaTest : public kit_test::KitFixture {
protected:
    MediaTest() : KitFixture(kit::Dictionary{{"device", kit::Dictionary{{"system_version", "7.1"}}}}) {}

    devserver::Server& server() {
        if (!server_) {
            server_ = std::make_unique<devserver::Server>();
            // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns
            // a value.
            EXPECT_TRUE(server_->start(0));
        }
        return *server_;
    }

    void listen(const std::string& name, const void* sender = nullptr) {
        kit::NotificationCenter::defaultCenter().addObserver(
            token_, name, sender, [this](const kit::Notification& n) { heard_.push_back({n.name, n.object, n.userInfo}); });
    }
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& h : heard_) out.push_back(h.name);
        return out;
    }

    std::unique_ptr<devserver::Server> server_;
    // Derived tests put a fresh token here to retire the observers of a player that is gone.
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
    std::vector<Heard> heard_;
};

} // namespace kit_media_test
