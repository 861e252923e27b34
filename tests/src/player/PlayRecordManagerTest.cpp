// The play history store: records sent at once or queued per user, the queue of records made
// signed out that the next user adopts, drains one record per answer, and the per-user resume
// file whose deletion never takes a file written after it.

#include "PlayerFixture.h"

#include "src/protocol/StorageTools.h"

#include "kit/base/FileIO.h"
#include "kit/base/PropertyList.h"
#include "kit/runtime/BackgroundQueue.h"
#include "kit/storage/Files.h"
#include "kit/storage/Home.h"

#include <filesystem>
#include <future>

namespace history_test {

using namespace qelu;
using kit::Value;
using player_test::PlayerTest;

class PlayRecordManagerTest : public PlayerTest {
protected:
    static std::shared_ptr<PlayRecordManager> history() { return PlayRecordManager::sharedInstance(); }
    static void network(int status) { kit::Reachability::shared()->setForcedStatus(status); }
    static void signIn(const std::string& userid) { StorageTools::saveValueWithKey("userid", Value(userid)); }
    static void signOut() { StorageTools::removeValueForKey("userid"); }
    // What the server received: "user:flvid@time", oldest first.
    std::vector<std::string> sent() {
        env_->settleNetwork();
        std::vector<std::string> out;
        for (const auto& r : server_->requestsOfType("add_record"))
            out.push_back(r.param("user_id").value_or("<none>") + ":" + r.param("flvid").value_or("?") + "@" +
                          r.param("current_time").value_or("?"));
        return out;
    }
    // A queue as "flvid@time", in the order it drains; {"<none>"} without a file.
    static std::vector<std::string> queue(const std::optional<std::string>& owner = std::nullopt) {
        auto records = history()->offlineRecord(owner);
        if (!records) return {"<none>"};
        std::vector<std::string> out;
        for (const auto& [id, t] : *records)
            out.push_back(id + "@" + t.stringWithObject().value_or("?"));
        return out;
    }
    [[nodiscard]] std::string id(std::size_t i) const { return mv(i).flvid; }
};

TEST_F(PlayRecordManagerTest, SignedInWithANetworkARecordGoesOutAtOnceAndKeepsItsResumeEntry) {
    signIn("8801");
    history()->addRecord("197.900000", id(0));
    EXPECT_EQ(sent(), std::vector<std::string>{"8801:" + id(0) + "@197.900000"});
    const auto request = server_->requestsOfType("add_record").at(0);
    EXPECT_EQ(request.param("app_type"), "ipad");
    EXPECT_EQ(history()->getHistoryTime(id(0)), "197.900000");
    EXPECT_EQ(PlayRecordManager::cacheRecordFilePath(), kit::Home::documents() + "/8801_historyTime.plist");
    EXPECT_EQ(queue(), std::vector<std::string>{"<none>"});
    EXPECT_EQ(queue("8801"), std::vector<std::string>{"<none>"});
    // The server keeps it for the history list.
    const auto* records = server_->catalogue().extra("records", "8801");
    ASSERT_TRUE(records && records->isArray());
    EXPECT_EQ(records->at(0)->find("flvid")->stringWithObject(), id(0));
}

TEST_F(PlayRecordManagerTest, SignedInWithoutANetworkRecordsWaitAndDrainOneAnswerAtATime) {
    signIn("8801");
    network(0);
    history()->addRecord("10.000000", id(0));
    history()->addRecord("20.000000", id(1));
    history()->addRecord("0", id(2));
    EXPECT_EQ(queue("8801").size(), 3u);
    EXPECT_EQ(queue(), std::vector<std::string>{"<none>"}) << "not in the signed-out queue";
    EXPECT_EQ(history()->getHistoryTime(id(1)), "20.000000") << "the resume entry is kept offline too";
    history()->uploadOfflinePlayRecord(); // still offline
    EXPECT_TRUE(sent().empty());

    // With a network: one request, the next only after its answer.
    network(2);
    server_->holdAnswers("add_record");
    history()->uploadOfflinePlayRecord();
    ASSERT_TRUE(env_->runUntil([&] { return server_->requestsOfType("add_record").size() == 1; }));
    history()->uploadOfflinePlayRecord(); // a login while the first is on its way
    for (std::size_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(env_->runUntil([&] { return server_->heldRequestCount() == 1; }));
        EXPECT_EQ(server_->requestsOfType("add_record").size(), n);
        server_->releaseAnswers();
        // The next request is held again before the loop turns and sends it; waiting for the
        // network to drain then would wait on that held request for good.
        if (n < 3)
            server_->holdAnswers("add_record");
        else
            ASSERT_TRUE(env_->drainNetwork());
    }
    const auto all = sent();
    ASSERT_EQ(all.size(), 3u);
    for (const auto& s : all)
        EXPECT_EQ(s.rfind("8801:", 0), 0u) << s;
    EXPECT_FALSE(kit::Files::exists(*PlayRecordManager::offlineRecordFilePath("8801"))) << "gone once empty";
    EXPECT_FALSE(history()->isDraining());
}

TEST_F(PlayRecordManagerTest, SignedOutRecordsKeepOneEntryPerMVAndGoUnderTheNextUser) {
    history()->addRecord("10.000000", id(0));
    history()->addRecord("30.000000", id(0)); // the later position wins
    history()->addRecord("5.000000", id(1));
    EXPECT_EQ(queue(), (std::vector<std::string>{id(0) + "@30.000000", id(1) + "@5.000000"}));
    const auto stored = kit::plist::readFile(*PlayRecordManager::offlineRecordFilePath());
    ASSERT_TRUE(stored && stored->isDictionary());
    EXPECT_EQ(stored->find(id(0))->string() ? *stored->find(id(0))->string() : "", "30.000000");
    EXPECT_TRUE(sent().empty()) << "signed out, nothing goes out even with a network";
    EXPECT_EQ(history()->getHistoryTime(id(0)), "0") << "no resume file without a user";
    history()->uploadOfflinePlayRecord();
    EXPECT_TRUE(sent().empty());

    signIn("8802");
    history()->uploadOfflinePlayRecord();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"8802:" + id(0) + "@30.000000", "8802:" + id(1) + "@5.000000"}));
    EXPECT_FALSE(kit::Files::exists(*PlayRecordManager::offlineRecordFilePath()));
}

TEST_F(PlayRecordManagerTest, ARecordQueuedUnderOneUserIsNeverSentUnderAnother) {
    signIn("8801");
    network(0);
    history()->addRecord("44.000000", id(3));
    signOut();
    history()->addRecord("7.000000", id(4)); // signed out: anyone's to adopt
    signIn("8802");
    network(2);
    history()->uploadOfflinePlayRecord();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(sent(), std::vector<std::string>{"8802:" + id(4) + "@7.000000"});
    EXPECT_EQ(queue("8801"), std::vector<std::string>{id(3) + "@44.000000"}) << "waits for its own user";

    signIn("8801");
    history()->uploadOfflinePlayRecord();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(sent().back(), "8801:" + id(3) + "@44.000000");
    EXPECT_EQ(queue("8801"), std::vector<std::string>{"<none>"});
}

TEST_F(PlayRecordManagerTest, ALiveRecordLostOnTheWayWaitsARefusedOneIsDropped) {
    signIn("8801");
    struct Case {
        const char* name;
        devserver::Fault fault;
        std::vector<std::string> queue;
    };
    const Case cases[] = {
        {"transport", devserver::Fault::reset(), {"@12.500000"}},
        {"html page", devserver::Fault::htmlPage(), {"<none>"}},
        {"no num", devserver::Fault::missingNum(), {"<none>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        history()->deleteOfflineRecordFile("8801");
        server_->setFaultForType("add_record", c.fault);
        history()->addRecord("12.500000", id(5));
        ASSERT_TRUE(env_->drainNetwork());
        auto expected = c.queue;
        if (expected.front() != "<none>") expected.front() = id(5) + expected.front();
        EXPECT_EQ(queue("8801"), expected);
        EXPECT_EQ(history()->getHistoryTime(id(5)), "12.500000");
    }
    // A queued record that fails stays first and stops the drain until the next trigger.
    server_->setFaultForType("add_record", devserver::Fault::reset());
    history()->addToOfflineRecord(std::string("1.000000"), id(6), std::string("8801"));
    history()->uploadOfflinePlayRecord();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(queue("8801"), std::vector<std::string>{id(6) + "@1.000000"});
    EXPECT_FALSE(history()->isDraining());
    server_->clearFaults();
    history()->uploadOfflinePlayRecord();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(queue("8801"), std::vector<std::string>{"<none>"});
}

TEST_F(PlayRecordManagerTest, TheResumeFileAnswersZeroWithoutAFileAndNothingForAnUnknownMV) {
    signIn("8801");
    EXPECT_EQ(history()->getHistoryTime(id(0)), "0");
    history()->addCacheRecord(std::string("75.9"), id(0));
    EXPECT_EQ(history()->getHistoryTime(id(0)), "75.9");
    EXPECT_EQ(history()->getHistoryTime(id(1)), std::nullopt);

    // Videos without a position add nothing and leave the others be.
    auto withTime = Video::videoWithDictionary(kit::Dictionary{{"flvid", id(1)}, {"history_time", 33}});
    auto without = Video::videoWithDictionary(kit::Dictionary{{"flvid", id(2)}});
    history()->addCacheRecords({withTime, without, nullptr});
    EXPECT_EQ(history()->getHistoryTime(id(0)), "75.9");
    EXPECT_EQ(history()->getHistoryTime(id(1)), "33");
    EXPECT_EQ(history()->getHistoryTime(id(2)), std::nullopt);

    // Deleting the last entry deletes the file; the queue is untouched.
    history()->addToOfflineRecord(std::string("3.000000"), id(9));
    history()->deleteCacheRecord(id(0));
    history()->deleteCacheRecord(id(1));
    EXPECT_FALSE(kit::Files::exists(*PlayRecordManager::cacheRecordFilePath()));
    EXPECT_EQ(queue(), std::vector<std::string>{id(9) + "@3.000000"});

    // A file that is no dictionary counts as empty.
    kit::writeFileAtomically(*PlayRecordManager::cacheRecordFilePath(), std::string_view("garbage"));
    EXPECT_EQ(history()->getHistoryTime(id(0)), "0");
}

TEST_F(PlayRecordManagerTest, AUserIdUnfitForAFileNameGetsNoFile) {
    for (const char* bad : {"../x", "a/b", "..", "8801 ", ""}) {
        SCOPED_TRACE(bad);
        signIn(bad);
        EXPECT_EQ(PlayRecordManager::cacheRecordFilePath(), std::nullopt);
        history()->addCacheRecord(std::string("5"), id(0));
        history()->clearCache();
        EXPECT_EQ(history()->getHistoryTime(id(0)), "0");
        EXPECT_EQ(PlayRecordManager::offlineRecordFilePath(std::string(bad)), std::nullopt);
    }
    EXPECT_FALSE(kit::Files::exists(kit::Home::root() + "/x_historyTime.plist"));
}

TEST_F(PlayRecordManagerTest, ARebuildRightAfterAClearWinsOverASlowDeletion) {
    signIn("8801");
    history()->addCacheRecord(std::string("10"), id(0));
    history()->addCacheRecord(std::string("20"), id(1));
    // The background deletion can't start until the test lets it.
    std::promise<void> go;
    auto gate = go.get_future().share();
    history()->deletionQueue().async([gate] { gate.wait(); });

    history()->clearCache();
    EXPECT_EQ(history()->getHistoryTime(id(0)), "0") << "the cleared file is gone at once";
    history()->addCacheRecords(
        {Video::videoWithDictionary(kit::Dictionary{{"flvid", id(2)}, {"history_time", "55"}})});
    history()->addRecord("66.000000", id(3));
    go.set_value();
    history()->deletionQueue().waitUntilIdle();

    const auto rebuilt = history()->cacheRecord();
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->size(), 2u);
    EXPECT_EQ(history()->getHistoryTime(id(2)), "55");
    EXPECT_EQ(history()->getHistoryTime(id(3)), "66.000000");
    // The old file left nothing behind.
    for (const auto& entry : std::filesystem::directory_iterator(kit::Home::tmp()))
        EXPECT_EQ(entry.path().filename().string().find("historyTime"), std::string::npos) << entry.path();

    // The path is the user's at the moment of the call: a log-off right after still removes it.
    history()->clearCache();
    signOut();
    history()->deletionQueue().waitUntilIdle();
    EXPECT_FALSE(kit::Files::exists(kit::Home::documents() + "/8801_historyTime.plist"));
}

} // namespace history_test
