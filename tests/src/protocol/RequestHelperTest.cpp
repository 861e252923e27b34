// The play-history request helper: its requests as the server sees them, answers by callback
// name, callers without a callback, cancelling one caller, and what a reply cannot redirect.

#include "tests/src/protocol/SpineFixture.h"

#include "src/protocol/RequestHelper.h"
#include "src/protocol/StorageTools.h"

#include <map>
#include <string>
#include <vector>

namespace {

using namespace qelu;
using kit::Value;

// A caller with the callbacks it was given names for; records "name" for each call.
struct Caller : RequestHelperDelegate {
    explicit Caller(std::vector<std::string> names) : names_(std::move(names)) {}
    // Gives an empty function for a name the caller was not built with, which the helper takes as
    // nothing to call. The returned function captures a plain this, so it must not be run once the
    // caller is gone; the name is copied because the view may not outlive the call. calls and
    // arguments grow together, so equal indexes belong to the same answer.
    Callback callbackNamed(std::string_view name) override {
        if (std::find(names_.begin(), names_.end(), name) == names_.end()) return {};
        return [this, n = std::string(name)](const kit::Dictionary& d) {
            calls.push_back(n);
            arguments.push_back(d);
        };
    }
    std::vector<std::string> calls;
    std::vector<kit::Dictionary> arguments;

private:
    std::vector<std::string> names_;
};

// The trailing colon is part of each name, since callbackNamed compares the text as a whole.
const std::vector<std::string> kAll = {
    "getPlayRecordSuccess:",   "getPlayRecordFailed:",    "deletePlayRecordSuccess:",
    "deletePlayRecordFailed:", "clearPlayRecordSuccess:", "clearPlayRecordFailed:"};

class RequestHelperTest : public spine_test::SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        // Requests take the user from this stored value, and the server's records below are filed
        // under the same "8801", so a query finds exactly three.
        StorageTools::saveValueWithKey("userid", Value("8801"));
        server_->withCatalogue([](devserver::Catalogue& c) {
            kit::Array records;
            for (int i = 0; i < 3; ++i)
                records.push_back(kit::Dictionary{{"flvid", c.mvs.at(i).flvid}, {"history_time", "12"}});
            c.extras["records"] = kit::Dictionary{{"8801", records}};
        });
    }
    // Goes back to the shared instance on each call, so a cancel or a count sees requests started
    // through earlier calls.
    static std::shared_ptr<RequestHelper> helper() { return RequestHelper::sharedInstance(); }
    bool settled() { return env_->drainNetwork(); }
};

TEST_F(RequestHelperTest, RequestsCarryTheUserAndAnswerByName) {
    auto caller = std::make_shared<Caller>(kAll);
    helper()->getPlayRecord(0, 20, caller, Value(kit::Dictionary{{"start", 0}}));
    ASSERT_TRUE(settled());
    const auto get = server_->requestsOfType("get_record_videos").at(0);
    EXPECT_EQ(get.param("user_id"), "8801");
    EXPECT_EQ(get.params->at("start"), Value(0)) << "numbers, not text";
    EXPECT_EQ(get.params->at("num"), Value(20));
    EXPECT_EQ(get.param("app_type"), "ipad");
    ASSERT_EQ(caller->calls, std::vector<std::string>{"getPlayRecordSuccess:"});
    const auto& arg = caller->arguments[0];
    EXPECT_EQ(arg.size(), 2u) << "only the reply and the object";
    EXPECT_EQ(arg.at("info"), Value(kit::Dictionary{{"start", 0}}));
    // Matches the three records filed for this user in set-up.
    EXPECT_EQ(arg.at("result").find("num")->intValue(), 3);

    const std::string flvid = server_->catalogue().mvs.at(1).flvid;
    helper()->deletePlayRecord(flvid, caller, Value(1));
    helper()->clearPlayRecord(caller); // no object: the argument holds the reply only
    ASSERT_TRUE(settled());
    EXPECT_EQ(server_->requestsOfType("delete_record").at(0).param("flvid"), flvid);
    EXPECT_EQ(server_->requestsOfType("clear_record").at(0).param("user_id"), "8801");
    ASSERT_EQ(caller->calls.size(), 3u);
    EXPECT_EQ(caller->arguments[1].at("info"), Value(1));
    const std::size_t clear = caller->calls[1] == "clearPlayRecordSuccess:" ? 1 : 2;
    EXPECT_EQ(caller->calls[clear], "clearPlayRecordSuccess:");
    EXPECT_EQ(caller->arguments[clear].size(), 1u);
    EXPECT_TRUE(caller->arguments[clear].count("result"));
}

TEST_F(RequestHelperTest, FailuresCarryNoReplyAndCallersWithoutTheCallbackAreSkipped) {
    struct Case {
        const char* name;
        std::optional<devserver::Fault> fault;
        int reachability;
    };
    const Case cases[] = {
        {"html page", devserver::Fault::htmlPage(), 2},
        {"transport", devserver::Fault::reset(), 2},
        {"no num", devserver::Fault::missingNum(), 2},
        {"no network", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault) server_->setFaultForType("get_record_videos", *c.fault);
        setReachability(c.reachability);
        auto caller = std::make_shared<Caller>(kAll);
        // Knows only the success name, so a failure finds no callback and the request ends without
        // a record.
        auto silent = std::make_shared<Caller>(std::vector<std::string>{"getPlayRecordSuccess:"});
        helper()->getPlayRecord(0, 20, caller, Value("x"));
        // With no network the failure is delivered inside getPlayRecord, before anything is
        // awaited.
        if (c.reachability == 0) {
            EXPECT_EQ(caller->calls.size(), 1u) << "at once, during the call";
        }
        helper()->getPlayRecord(0, 20, silent);
        ASSERT_TRUE(settled());
        ASSERT_EQ(caller->calls, std::vector<std::string>{"getPlayRecordFailed:"});
        // The caller's object comes back, but neither the reply nor an error code does, whichever
        // case caused the failure.
        EXPECT_EQ(caller->arguments[0], (kit::Dictionary{{"info", "x"}}));
        EXPECT_TRUE(silent->calls.empty());
        // The last case sets no fault, so the previous one must not linger.
        server_->clearFaults();
        setReachability(2);
    }
}

TEST_F(RequestHelperTest, WithoutASignedInUserNothingIsSentAndTheFailureComesAtOnce) {
    StorageTools::removeValueForKey("userid");
    auto caller = std::make_shared<Caller>(kAll);
    helper()->clearPlayRecord(caller);
    helper()->deletePlayRecord("1", caller, Value(0));
    // Checked before any waiting, so both failures were delivered inside the calls, in the order
    // the calls were made.
    EXPECT_EQ(caller->calls, (std::vector<std::string>{"clearPlayRecordFailed:", "deletePlayRecordFailed:"}));
    // Gives a request that had been sent by mistake time to show up at the server.
    ASSERT_TRUE(settled());
    EXPECT_TRUE(server_->requestsOfType("clear_record").empty());
    EXPECT_TRUE(server_->requestsOfType("delete_record").empty());
}

TEST_F(RequestHelperTest, ACancelledCallerHearsNothingWhileOthersGoOn) {
    auto gone = std::make_shared<Caller>(kAll);
    auto other = std::make_shared<Caller>(kAll);
    // Holding the answers keeps all three requests under way, so the cancel meets them unfinished
    // instead of racing their replies.
    server_->holdAnswers("get_record_videos");
    helper()->getPlayRecord(0, 20, gone);
    helper()->getPlayRecord(20, 20, gone);
    helper()->getPlayRecord(0, 20, other);
    ASSERT_TRUE(until([&] { return server_->heldRequestCount() == 3; }));
    helper()->cancelForDelegate(gone.get());
    // One cancel removes both requests of that caller: 3 - 2 = 1.
    EXPECT_EQ(helper()->pendingCount(), 1u);
    server_->releaseAnswers();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(gone->calls.empty());
    EXPECT_EQ(other->calls, std::vector<std::string>{"getPlayRecordSuccess:"});

    // A caller that is gone is not kept alive for its answer, and nothing fails.
    auto dropped = std::make_shared<Caller>(kAll);
    std::weak_ptr<Caller> watch = dropped;
    helper()->getPlayRecord(0, 20, dropped);
    // This was the only strong reference in the test, so the expiry right after it shows that the
    // waiting request does not own the caller.
    dropped.reset();
    EXPECT_TRUE(watch.expired());
    ASSERT_TRUE(settled());
}

TEST_F(RequestHelperTest, AnErrorReplyCannotRedirectTheCallback) {
    // A refusal whose keys would rename the callback or replace its receiver.
    server_->handle("delete_record", [](const devserver::ApiRequest&) {
        // The reply has no num and so counts as a failure. Were its keys merged over the request's
        // own, selector could turn the answer into "clearPlayRecordFailed:", a name this caller
        // also accepts and would record, and info would be "forged" instead of 4.
        return Value(kit::Dictionary{{"selector", "clearPlayRecord"},
                                     {"delegate", "someone"},
                                     {"request", "forged"},
                                     {"info", "forged"}});
    });
    auto caller = std::make_shared<Caller>(kAll);
    helper()->deletePlayRecord("1", caller, Value(4));
    ASSERT_TRUE(settled());
    ASSERT_EQ(caller->calls, std::vector<std::string>{"deletePlayRecordFailed:"});
    EXPECT_EQ(caller->arguments[0], (kit::Dictionary{{"info", 4}}));
}

} // namespace
