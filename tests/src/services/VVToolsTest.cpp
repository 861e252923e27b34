/*
 * Follows a play report from the call to the server and through the store on disk. reportVV posts
 * to /stat.gif at once, or leaves a row in vv.db when there is no network or the sending fails;
 * reportOfflineVV later resends the rows one by one, newest first, and a row goes once its resend
 * has succeeded. The tests watch both ends: the requests the dev server has logged and the rows
 * read straight from the database file. Sending is asynchronous, so a check waits with until(), or
 * with settle() where it must show that nothing more happened.
 */
#include "src/services/VVTools.h"
#include "src/protocol/Tools.h"
#include "src/services/DatabaseOperation.h"

#include "tests/src/protocol/SpineFixture.h"

#include "devserver/ServicesApi.h"

#include "kit/base/Config.h"
#include "kit/base/FileIO.h"
#include "kit/base/Shared.h"
#include "kit/storage/Files.h"
#include "kit/storage/Home.h"
#include "kit/storage/Sqlite.h"

#include <atomic>

using qelu::Tools;
using qelu::VVTools;

namespace {

class VVToolsTest : public spine_test::SpineTest {
protected:
    // Asked for anew on each use rather than kept, because the kill test replaces the shared
    // instance halfway; a kept pointer would hold the old one alive.
    static std::shared_ptr<VVTools> vv() { return VVTools::sharedInstance(); }
    [[nodiscard]] std::vector<devserver::StatHit> hits() const { return devserver::statHits(*server_); }
    [[nodiscard]] std::vector<std::string> sentCids() const {
        std::vector<std::string> out;
        // A hit without a cid becomes "?", so it shows up in the comparison instead of shortening
        // the list.
        for (const auto& h : hits())
            out.push_back(h.value("cid").value_or("?"));
        return out;
    }
    // What "vv.db" holds, oldest first: "flvid|cid|textid".
    static std::vector<std::string> rows() {
        // Opens its own connection to the file, so the checks don't depend on what VVTools
        // believes it has stored.
        kit::sqlite::Database db(kit::Home::documents() + "/vv.db");
        std::vector<std::string> out;
        // A failed query reads as no rows, so an empty result doesn't prove that the table exists.
        // Row ids rise with each insert here, which gives the order of storing.
        for (const auto& r :
             db.query("select * from offlinevv order by rowid").value_or(std::vector<kit::sqlite::Row>{}))
            out.push_back(r.at("flvid") + "|" + r.at("cid") + "|" + r.at("textid"));
        return out;
    }
    // Three reports made without a network: stored, oldest first.
    void storeThreeOffline() {
        // 0 stands for no network and 2 brings it back. The network returns before the assertion,
        // so a failed check doesn't leave the test offline. Inside a helper, ASSERT_EQ ends the
        // helper and not the test that called it.
        setReachability(0);
        for (const char* id : {"1", "2", "3"})
            vv()->reportVV(id, std::string("c") + id, std::string("t") + id, "");
        setReachability(2);
        ASSERT_EQ(rows(), (std::vector<std::string>{"1|c1|t1", "2|c2|t2", "3|c3|t3"}));
    }
    // Waits for the flag as well as the count: while a resend is still marked as in flight, a
    // further reportOfflineVV would start nothing, and a test going on too early would misread
    // that.
    bool untilRows(std::size_t n) {
        return until([&] { return rows().size() == n && !vv()->isStoredReportInFlight(); });
    }
};

TEST_F(VVToolsTest, ALiveReportCarriesItsKeysInOrderWithTheLinkAndClientInfoEncodedTwice) {
    vv()->reportVV("1000", "77", "123456", "");
    ASSERT_TRUE(until([&] { return hits().size() == 1; }));
    const auto sent = server_->requests("/stat.gif").at(0);
    // The report travels wholly in the query string, so the body of the POST stays empty.
    EXPECT_EQ(sent.method, "POST");
    EXPECT_TRUE(sent.body.empty());

    const auto hit = hits().at(0);
    const std::vector<std::string> keys = {"statid",
                                           "site_ind_user",
                                           "all_ind_user",
                                           "isunion",
                                           "unionid",
                                           "siteid",
                                           "alexa",
                                           "cp",
                                           "channelid",
                                           "cid",
                                           "pid",
                                           "r",
                                           "l",
                                           "client_info:model",
                                           "client_info:os",
                                           "client_info:screen",
                                           "client_info:from",
                                           "client_info:version",
                                           "client_info:uniqid",
                                           "client_info:product",
                                           "client_info:mac",
                                           "client_info:net_type",
                                           "client_info:os_info",
                                           "client_info:op"};
    // Compares whole lists: a missing, extra, repeated or reordered key fails, not just a wrong
    // value.
    EXPECT_EQ(hit.keys(), keys);
    EXPECT_EQ(hit.value("statid"), "ipad_app");
    EXPECT_EQ(hit.value("cid"), "77");
    for (const char* empty : {"site_ind_user", "alexa", "channelid", "pid", "r"})
        EXPECT_EQ(hit.value(empty), "") << empty;
    // 1000 % 88 is 32, and 32 + 11 gives the 43 in the path.
    const std::string page = kit::Config::current().host("site") + "/u43/v_123456.html";
    EXPECT_EQ(hit.value("l"), page);

    const std::pair<const char*, std::string> info[] = {
        {"client_info:model", Tools::getDeviceModel()},
        {"client_info:os", Tools::getDeviceOS()},
        {"client_info:screen", Tools::getScreenSize()},
        {"client_info:from", Tools::getFrom()},
        {"client_info:version", Tools::appVersion()},
        {"client_info:uniqid", *Tools::IDFA()},
        {"client_info:product", Tools::getProduct()},
        {"client_info:mac", *Tools::macaddress()},
        {"client_info:net_type", Tools::getNetType()},
        {"client_info:os_info", Tools::getOSInfo()},
        {"client_info:op", Tools::getOP()},
    };
    // The two checks see different depths of decoding. A character escaped as %2F travels as
    // %252F; queryValue gives back %2F, and hit.value decodes once more to the plain character.
    for (const auto& [key, value] : info) {
        EXPECT_EQ(hit.value(key), value) << key;
        // Decoded once by the server's query reader, the value is still encoded once.
        EXPECT_EQ(sent.queryValue(key), Tools::urlEncode(value)) << key;
    }
    EXPECT_EQ(sent.queryValue("l"), Tools::urlEncode(page));
    // If nothing in the OS info needed escaping, plain and encoded text would be equal and the
    // checks above couldn't tell whether any encoding took place.
    EXPECT_NE(Tools::urlEncode(Tools::getOSInfo()), Tools::getOSInfo())
        << "the check needs a value that escapes";
    // A report that arrived must leave no row, or the next resend would count the same play twice.
    EXPECT_TRUE(rows().empty());
}

TEST_F(VVToolsTest, ThePageNumberIsTheVideoIdModulo88Plus11) {
    const std::string site = kit::Config::current().host("site");
    // Ids from 0 upwards give 11 to 98: 87 is the top with 87 + 11, and 88 wraps round to 11. Text
    // without leading digits counts as 0, and "12abc" as 12, giving 23. The remainder keeps the
    // sign, so -1000 gives -32 + 11 = -21.
    const std::pair<const char*, const char*> cases[] = {
        {"1000", "43"}, {"0", "11"},      {"88", "11"},    {"87", "98"},
        {"abc", "11"},  {"-1000", "-21"}, {"12abc", "23"},
    };
    for (const auto& [flvid, n] : cases)
        EXPECT_EQ(VVTools::pageUrl(flvid, "9"), site + "/u" + n + "/v_9.html") << flvid;
    // A text id is one path segment of the page, whatever it holds.
    EXPECT_EQ(VVTools::pageUrl("1", "a/../b"), site + "/u12/v_a%2F..%2Fb.html");
}

TEST_F(VVToolsTest, FailedLiveReportsAreStoredAndResentNewestFirstEachAfterThePrevious) {
    storeThreeOffline();
    EXPECT_TRUE(hits().empty()) << "nothing was sent without a network";
    // Lost on the way: stored too.
    server_->setFaultForPath("/stat.gif", devserver::Fault::reset().once());
    vv()->reportVV("4", "c4", "t4", "");
    // Each failure has to reach the store before the next report goes out. This fixes the row
    // order that the resend check relies on, and keeps each one-time fault with its own report.
    ASSERT_TRUE(until([&] { return rows().size() == 4; }));
    // A server's refusal of a live report: stored as well.
    server_->setFaultForPath("/stat.gif", devserver::Fault::htmlPage().once());
    vv()->reportVV("5", "c5", "t5", "");
    ASSERT_TRUE(until([&] { return rows().size() == 5; }));
    // Drops what the failed live reports left in the request log, so the later checks count
    // resends alone.
    server_->clearRequests();

    vv()->reportOfflineVV();
    // The flag is up as soon as the call returns, before any answer; this is what turns a second
    // call away.
    EXPECT_TRUE(vv()->isStoredReportInFlight());
    ASSERT_TRUE(untilRows(0));
    EXPECT_EQ(sentCids(), (std::vector<std::string>{"c5", "c4", "c3", "c2", "c1"}));
    // Nothing more goes out afterwards.
    vv()->reportOfflineVV();
    // Gives a stray request time to arrive; without the wait, the count of 5 would hold simply
    // because it was taken too early.
    env_->settle();
    EXPECT_EQ(hits().size(), 5u);
}

TEST_F(VVToolsTest, AFailedResendKeepsItsRowForTheNextBecomingActiveAndIsNotStoredTwice) {
    storeThreeOffline();
    // Atomic because the route's handler counts while the test polls the value.
    std::atomic<int> calls{0};
    server_->route("POST", "/stat.gif", [&](const devserver::Request&) {
        // The second resend meets a server error page.
        return ++calls == 2 ? devserver::Reply::htmlErrorPage(500)
                            : devserver::Reply::text("GIF89a", "image/gif");
    });
    vv()->reportOfflineVV();
    // The chain ends at the failed second resend: the flag drops although two rows are left, and
    // c1 isn't tried.
    ASSERT_TRUE(until([&] { return calls == 2 && !vv()->isStoredReportInFlight(); }));
    env_->settle();
    // c3 was accepted and is gone. c2 failed but keeps its one row: a failed resend, unlike a
    // failed live report, adds no new one.
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|c1|t1", "2|c2|t2"}));

    vv()->reportOfflineVV(); // the next becoming-active
    ASSERT_TRUE(untilRows(0));
    // c2 appears twice, once refused and once accepted, and c1 follows it in the second chain.
    EXPECT_EQ(sentCids(), (std::vector<std::string>{"c3", "c2", "c2", "c1"}));
}

TEST_F(VVToolsTest, ABecomingActiveDuringTheChainStartsNoSecondChain) {
    storeThreeOffline();
    vv()->reportOfflineVV();
    vv()->reportOfflineVV();
    ASSERT_TRUE(untilRows(0));
    // By now the store is empty, so this call has nothing to send either; a fourth hit would fail
    // the list below.
    vv()->reportOfflineVV();
    env_->settle();
    EXPECT_EQ(sentCids(), (std::vector<std::string>{"c3", "c2", "c1"}));
}

TEST_F(VVToolsTest, AKillDuringTheChainLosesNothing) {
    storeThreeOffline();
    vv()->reportOfflineVV();
    // The process ends with the first resend in flight.
    kit::setShared<VVTools>(nullptr);
    env_->settle();
    EXPECT_EQ(rows().size(), 3u);

    vv()->reportOfflineVV(); // the next launch
    ASSERT_TRUE(untilRows(0));
    const auto sent = sentCids();
    // Looks for each id instead of comparing lists: the server may have received c3 before the
    // kill, and then it is sent a second time. The promise is at least once, not exactly once.
    for (const char* cid : {"c1", "c2", "c3"})
        EXPECT_NE(std::find(sent.begin(), sent.end(), cid), sent.end()) << cid;
}

TEST_F(VVToolsTest, IdsWithQuotesAndSqlAreStoredAndDeletedLikeAnyOther) {
    // The quote and bracket would close a value list and the dashes would comment out the rest if
    // the text were pasted into the SQL. The table has to survive both the insert and the delete.
    const std::string odd = "x'); drop table offlinevv; --\"";
    setReachability(0);
    vv()->reportVV(odd, odd, "t'1", "");
    vv()->reportVV("2", "c&cid=9", "t2", "");
    setReachability(2);
    ASSERT_EQ(rows(), (std::vector<std::string>{odd + "|" + odd + "|t'1", "2|c&cid=9|t2"}));
    vv()->reportOfflineVV();
    ASSERT_TRUE(untilRows(0));
    ASSERT_EQ(hits().size(), 2u);
    // A content id stays one query value: it can't add keys of its own.
    EXPECT_EQ(hits()[0].value("cid"), "c&cid=9");
    EXPECT_EQ(hits()[1].value("cid"), odd);
    // The same 24 keys as a plain live report, so neither odd id has added or removed one.
    EXPECT_EQ(hits()[0].keys().size(), 24u);
}

TEST_F(VVToolsTest, TheDatabaseWrapperBindsValuesAndReportsFailures) {
    // Opening the wrapper is enough to create the file and the offlinevv table, as the queries
    // below run without any set-up.
    qelu::DatabaseOperation db("vv.db");
    EXPECT_TRUE(kit::Files::exists(kit::Home::documents() + "/vv.db"));
    // The two query forms differ on an empty result: this one gives no value, the callback form an
    // empty list. On a failed query neither has a value, so the callback form alone tells "no
    // rows" from "failed".
    EXPECT_FALSE(db.querryTable("select * from offlinevv")) << "no rows: nil";
    EXPECT_EQ(db.querryTableByCallBack("select * from offlinevv"), std::vector<kit::sqlite::Row>{});

    EXPECT_TRUE(db.InsertTable("insert into offlinevv(flvid,cid,textid,date) values(?,?,?,?)",
                               {"a'b", nullptr, "t", "1.000000"}));
    auto rows = db.querryTable("select * from offlinevv where flvid = ?", {"a'b"});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    // A column holding null is left out of the row, so cid has no entry at all. Code that reads a
    // column with at() needs it to be filled.
    EXPECT_EQ(rows->at(0), (kit::sqlite::Row{{"flvid", "a'b"}, {"textid", "t"}, {"date", "1.000000"}}));

    // Failures are printed to standard output as well as returned, so the output is captured while
    // three statements fail on a table that doesn't exist.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(db.InsertTable("insert into nowhere values(?)", {"x"}));
    EXPECT_FALSE(db.querryTableByCallBack("select * from nowhere"));
    EXPECT_FALSE(db.querryTable("select * from nowhere"));
    const std::string out = testing::internal::GetCapturedStdout();
    // The failed insert runs first, so its message must stand at the very start of the output.
    EXPECT_EQ(out.find("更新表失败:"), 0u) << out;
    EXPECT_NE(out.find("查询出错:"), std::string::npos) << out;
    EXPECT_EQ(out.find("查询出错:", out.find("查询出错:") + 1), std::string::npos)
        << "only the callback form says so";
}

TEST_F(VVToolsTest, AFolderInPlaceOfTheStoreIsSetAsideUntouchedAndAFreshStoreKeepsTheReport) {
    const std::string path = kit::Home::documents() + "/vv.db";
    // A folder at this path can't be opened as a database, which forces the store to make room
    // before it can keep the report.
    kit::Files::createDirectories(path);
    ASSERT_TRUE(kit::writeFileAtomically(path + "/keep", std::string_view("mine")));
    setReachability(0);
    vv()->reportVV("1", "c1", "t1", "");
    EXPECT_EQ(rows(), std::vector<std::string>{"1|c1|t1"});
    // The folder is renamed with its contents, next to the new file, and not deleted.
    EXPECT_EQ(kit::readTextFile(path + ".corrupt-1/keep"), "mine");
    setReachability(2);
    vv()->reportOfflineVV();
    ASSERT_TRUE(untilRows(0));
    EXPECT_EQ(sentCids(), std::vector<std::string>{"c1"});
}

} // namespace
