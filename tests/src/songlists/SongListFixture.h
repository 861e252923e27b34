#pragma once
// The song-list store in a fresh app world (kit::testing::Environment: temporary home, manual
// clock, every host on an in-process devserver, Wi-Fi) with a key window for the toasts, a
// screen view the popup can rise in, and a listener that records what the store tells it.

#include "src/protocol/StorageTools.h"
#include "src/songlists/SongListManager.h"

#include "tests/support/IdleWait.h"
#include "tests/support/ScreenFixture.h"

#include "devserver/Server.h"

#include "kit/base/Shared.h"
#include "kit/net/Reachability.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/testing/Environment.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace songlist_test {

using qelu::SongListManager;
using qelu::StorageTools;

// Every callback the store sends, in order: "fetched", "songs", "created", "updated",
// "deleted", "picked", "nonetwork:<protocol>", "dismissed", "autohide".
struct Listener : qelu::SongListManagerDelegate {
    std::vector<std::string> log;
    std::vector<kit::Dictionary> replies;
    void songlistFetched(const kit::Dictionary& d) override { note("fetched", d); }
    void songsFetched(const kit::Dictionary& d) override { note("songs", d); }
    void songlistCreated(const kit::Dictionary& d) override { note("created", d); }
    void songlistUpdated(const kit::Dictionary& d) override { note("updated", d); }
    void songlistDeleted(const kit::Dictionary& d) override { note("deleted", d); }
    void songlistPicked(const kit::Dictionary& d) override { note("picked", d); }
    void protocolErrorForNoNetwork(const kit::Dictionary& e) override {
        note("nonetwork:" + kit::stringAt(e, "protocol").value_or("?"), e);
    }
    void songlistViewDismissed() override { log.push_back("dismissed"); }
    void autoHideControlPanel() override { log.push_back("autohide"); }
    [[nodiscard]] int count(const std::string& what) const {
        return int(std::count(log.begin(), log.end(), what));
    }

private:
    void note(std::string what, const kit::Dictionary& d) {
        log.push_back(std::move(what));
        replies.push_back(d);
    }
};

class SongListTest : public test_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        listener_ = std::make_shared<Listener>();
    }
    void TearDown() override {
        env_->loop().settle();
        listener_.reset();
        ScreenTest::TearDown();
    }

    static std::shared_ptr<SongListManager> store() { return SongListManager::sharedInstance(); }
    // The store with the listener as its delegate.
    std::shared_ptr<SongListManager> listened() {
        auto s = store();
        s->setDelegate(listener_);
        return s;
    }

    // ---- The account
    [[nodiscard]] const devserver::User& user(std::size_t i = 0) const {
        return server_->catalogue().users.at(i);
    }
    void signIn(std::size_t i = 0) {
        StorageTools::saveValueWithKey("userid", kit::Value(user(i).userid));
        StorageTools::saveValueWithKey("user_hex", kit::Value(user(i).userHex));
    }
    // The lists a user has on the server, in reply order (the default list last).
    void describeLists(const std::string& userId,
                       const std::vector<std::pair<std::string, std::string>>& lists) {
        kit::Array described;
        for (const auto& [id, name] : lists)
            described.push_back(kit::Dictionary{{"id", id}, {"songlist_name", name}, {"is_share", 1}});
        server_->withCatalogue([&](devserver::Catalogue& c) { c.extras["songlists"][userId] = described; });
    }
    // A list's MVs on the server until it is first changed.
    void describeVideos(const std::string& userId, const std::string& listId,
                        const std::vector<std::string>& flvids) {
        kit::Array ids(flvids.begin(), flvids.end());
        server_->withCatalogue(
            [&](devserver::Catalogue& c) { c.extras["songlist_videos"][userId + "/" + listId] = ids; });
    }
    [[nodiscard]] const devserver::MV& mv(std::size_t i) const { return server_->catalogue().mvs.at(i); }

    // ---- Waiting
    // Every request answered and its answer handled.
    bool idle() {
        return kit::testing::untilIdle(
            *env_, [this](const std::function<bool()>& pred) { return env_->runUntil(pred); });
    }
    // The signed-in user's lists, loaded into the store.
    void loadLists() {
        store()->doGetAllSongList();
        ASSERT_TRUE(idle());
    }

    // ---- What came out
    [[nodiscard]] std::vector<devserver::Request> sent(std::string_view type) const {
        return server_->requestsOfType(type);
    }
    // The store's list ids, index 0 first.
    [[nodiscard]] static std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& l : store()->songlists())
            out.push_back(l->songlistId.value_or("?"));
        return out;
    }
    // The analytics events recorded so far as "id" or "id:label", oldest first.
    [[nodiscard]] static std::vector<std::string> events() {
        std::vector<std::string> out;
        for (const auto& r : kit::Analytics::shared().records())
            if (r.kind == kit::AnalyticsRecord::Kind::Event)
                out.push_back(r.id + (r.label ? ":" + *r.label : ""));
        return out;
    }

    std::shared_ptr<Listener> listener_;
};

} // namespace songlist_test
