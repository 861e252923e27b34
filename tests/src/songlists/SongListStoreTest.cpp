// The song-list store over the devserver: its requests, how it takes the list replies, the
// outcome toasts of adding an MV, the work that waits for the lists, the log-in and log-off,
// and the mood vocabulary.

#include "SongListFixture.h"

#include "src/protocol/Tools.h"

#include "devserver/SongListApi.h"

#include "kit/base/Strings.h"
#include "kit/storage/UserDefaults.h"

#include <set>

namespace songlist_test {

using kit::Value;

namespace {
// The names go into a set, so a comparison ignores the order they came in. "signature" is dropped
// here, which spares the expected sets from naming it.
std::set<std::string> keysOf(const devserver::Request& r) {
    std::set<std::string> out;
    for (const auto& [k, v] : *r.params)
        if (k != "signature") out.insert(k);
    return out;
}
} // namespace

// ---- Requests

TEST_F(SongListTest, NobodySignedInAListFetchCarriesOnlyTypeAndAppType) {
    // signIn() is left out on purpose: the fetch still reaches the server, but without a user_id.
    loadLists();
    ASSERT_EQ(sent("get_song_list").size(), 1u);
    EXPECT_EQ(keysOf(sent("get_song_list")[0]), (std::set<std::string>{"type", "app_type"}));
    EXPECT_TRUE(store()->songlists().empty()) << "the refusal changes nothing";
}

TEST_F(SongListTest, EveryRequestSendsItsKeysInOrder) {
    signIn();
    const std::string me = user().userid;
    auto s = store();
    // The nine calls go out together and each has a type of its own, because the loop below
    // expects exactly one request per type. A second call of the same type here would fail that
    // size check.
    s->doCreateSongList("路上");
    s->doUpdateSongList("-1", "新名字", false);
    s->doDeleteSongList("77");
    // An add that names its list goes out although no lists have been fetched.
    // doAddSongToDefaultSongList differs: it queues the MV until the lists are there.
    s->doAddSongToSongList("-1", mv(0).flvid);
    // Several MVs travel in one request, their ids joined by commas in the single flvid value.
    s->doDeleteSongOfSongList("-1", mv(1).flvid + "," + mv(2).flvid);
    // The owner given here is not the signed-in user. It becomes the request's user_id, which is
    // why this type is left out of the comparison with me below.
    s->doGetSongsOfSongList("9", std::string("4242"), 20, 20);
    s->doPickSongList();
    s->doGetMoodTags();
    s->doCheckVideo(mv(0).flvid);
    ASSERT_TRUE(idle());
    struct Case {
        const char* type;
        std::set<std::string> keys;
        std::vector<std::pair<std::string, Value>> values;
    };
    // Each case gives the full key set, so an extra key fails as surely as a missing one, and only
    // those values worth pinning. The false passed to doUpdateSongList has to arrive as the number
    // 0.
    const std::vector<Case> cases = {
        {"create_songlist", {"type", "app_type", "user_id", "songlist_name"}, {{"songlist_name", "路上"}}},
        {"update_songlist",
         {"type", "app_type", "user_id", "songlist_name", "is_share", "id"},
         {{"is_share", 0}, {"id", "-1"}, {"songlist_name", "新名字"}}},
        {"delete_song_list", {"type", "app_type", "user_id", "songlist_id"}, {{"songlist_id", "77"}}},
        {"add_song", {"type", "app_type", "user_id", "songlist_id", "flvid"}, {{"flvid", mv(0).flvid}}},
        {"delete_song",
         {"type", "app_type", "user_id", "songlist_id", "flvid"},
         {{"flvid", mv(1).flvid + "," + mv(2).flvid}}},
        {"get_songlist_videos",
         {"type", "app_type", "user_id", "songlist_id", "start", "num"},
         {{"user_id", "4242"}, {"start", 20}, {"num", 20}}},
        {"get_share_songlist", {"type", "app_type", "user_id"}, {}},
        {"get_mood_tags", {"type", "app_type"}, {}},
        {"get_video_song_list", {"type", "app_type", "user_id", "flvid"}, {{"flvid", mv(0).flvid}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto requests = sent(c.type);
        ASSERT_EQ(requests.size(), 1u);
        const auto& params = *requests[0].params;
        EXPECT_EQ(keysOf(requests[0]), c.keys);
        EXPECT_EQ(params.at("app_type"), Value("ipad"));
        // Mood tags carry no user_id, and a page fetch carries the list owner's, so neither can be
        // compared with the signed-in user.
        if (c.keys.count("user_id") && std::string(c.type) != "get_songlist_videos") {
            EXPECT_EQ(params.at("user_id"), Value(me));
        }
        for (const auto& [k, v] : c.values)
            EXPECT_EQ(params.at(k), v) << k;
    }
}

TEST_F(SongListTest, ListsArriveInReverseReplyOrderWithTheDefaultFirst) {
    signIn();
    // The reply order is 31, 30, -1. Reversed, it becomes -1, 30, 31, which puts the default list
    // in front because the server named it last.
    describeLists(user().userid, {{"31", "晚安"}, {"30", "开车"}, {"-1", "默认"}});
    auto s = listened();
    loadLists();
    EXPECT_EQ(ids(), (std::vector<std::string>{"-1", "30", "31"}));
    EXPECT_EQ(s->songlists()[0]->name, "默认");
    EXPECT_EQ(s->songlists()[0]->owner, user().userid);
    EXPECT_EQ(listener_->log, std::vector<std::string>{"fetched"});
    EXPECT_FALSE(s->isGettingData());
}

TEST_F(SongListTest, TheDevserverSendsTheDefaultListLastAndKeepsNineAtMost) {
    signIn();
    auto s = listened();
    loadLists();
    ASSERT_FALSE(ids().empty());
    EXPECT_EQ(ids().front(), "-1");
    const std::size_t before = ids().size();
    // The loop asks for enough lists to make ten. Starting from one list, for example, it creates
    // 歌单1 to 歌单9; 歌单8 is the ninth list and the last one kept, and 歌单9 is turned away.
    for (std::size_t i = before; i < 10; ++i) {
        s->doCreateSongList("歌单" + std::to_string(i));
        ASSERT_TRUE(idle()); // one at a time: the server keeps them in the order it got them
    }
    loadLists();
    EXPECT_EQ(ids().size(), 9u);
    EXPECT_EQ(ids().front(), "-1");
    EXPECT_EQ(s->songlists().back()->name, "歌单8") << "the newest list comes last";
    // The create that was turned away counts too: the callback tells that an answer came, not that
    // a list was made.
    EXPECT_EQ(listener_->count("created"), int(10 - before));
}

TEST_F(SongListTest, TwoQuickListFetchesGiveOneReplyAndOneCallback) {
    signIn();
    auto s = listened();
    // Holding the first answer keeps that fetch open while the second one starts. Waiting for the
    // held request makes sure it has really reached the server, so the two do overlap.
    server_->holdAnswers("get_song_list", 1);
    s->doGetAllSongList();
    ASSERT_TRUE(env_->runUntil([&] { return server_->heldRequestCount() == 1; }));
    s->doGetAllSongList();
    EXPECT_EQ(s->pendingCount("get_song_list"), 1);
    ASSERT_TRUE(idle());
    server_->releaseAnswers();
    // The network is drained before counting, so that a second reply, if there were one, would
    // have landed and shown up as a second callback.
    ASSERT_TRUE(env_->drainNetwork());
    ASSERT_TRUE(idle());
    EXPECT_EQ(listener_->count("fetched"), 1);
    EXPECT_FALSE(s->songlists().empty());
    EXPECT_FALSE(s->isGettingData());
}

TEST_F(SongListTest, ListRepliesThatAreNoListChangeNothing) {
    signIn();
    auto s = listened();
    loadLists();
    const auto before = ids();
    ASSERT_FALSE(before.empty());
    s->doAddSongToDefaultSongList(mv(0).flvid); // loaded: goes out at once
    ASSERT_TRUE(idle());
    struct Case {
        const char* what;
        Value reply;
    };
    // Every reply has num 1, so it passes for a success and differs just in the shape of its data.
    // An empty array is not among them: that is a valid reply meaning no lists, as the next test
    // shows.
    const std::vector<Case> cases = {
        {"no data", kit::Dictionary{{"num", 1}}},
        {"null data", kit::Dictionary{{"num", 1}, {"data", Value::null()}}},
        {"data a dictionary", kit::Dictionary{{"num", 1}, {"data", kit::Dictionary{{"id", "-1"}}}}},
        {"data a text", kit::Dictionary{{"num", 1}, {"data", "lists"}}},
        {"data a number", kit::Dictionary{{"num", 1}, {"data", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The handler captures its own copy of the reply, so it does not depend on the loop
        // variable. Each pass replaces the handler of the pass before.
        server_->handle("get_song_list", [reply = c.reply](const devserver::ApiRequest&) { return reply; });
        s->doGetAllSongList();
        ASSERT_TRUE(idle());
        EXPECT_EQ(ids(), before);
        // The one callback is from the first loadLists(); a reply that is no list brings no
        // callback either.
        EXPECT_EQ(listener_->count("fetched"), 1);
    }
}

TEST_F(SongListTest, AnEmptyListReplyMeansNoListsAndEntriesThatAreNoListAreSkipped) {
    signIn();
    auto s = listened();
    loadLists();
    ASSERT_FALSE(ids().empty());
    // Three of the four entries are no dictionaries. They are skipped one by one, and the reply as
    // a whole still counts, so the default list remains.
    server_->handle("get_song_list", [](const devserver::ApiRequest&) {
        return devserver::okReply(
            kit::Array{"x", 7, kit::Dictionary{{"id", "-1"}, {"songlist_name", "默认"}}, Value::null()});
    });
    loadLists();
    EXPECT_EQ(ids(), std::vector<std::string>{"-1"});
    server_->handle("get_song_list",
                    [](const devserver::ApiRequest&) { return devserver::okReply(kit::Array{}); });
    loadLists();
    EXPECT_TRUE(ids().empty());
    // One callback each for the first fetch, the mixed reply and the empty reply: unlike a
    // malformed reply, an empty list is reported.
    EXPECT_EQ(listener_->count("fetched"), 3);
}

// ---- Adding an MV

TEST_F(SongListTest, AddSongOutcomesAreWindowToasts) {
    signIn();
    auto s = listened();
    loadLists();
    struct Case {
        const char* what;
        std::function<void()> script; // how the server answers
        const char* toast;
    };
    auto answer = [this](Value reply) {
        server_->handle("add_song", [reply](const devserver::ApiRequest&) { return reply; });
    };
    // Code 0 comes with num 1, and the other codes with num 0. For example, code(-5) gives num 0
    // and an error dictionary whose code is -5.
    auto code = [](int c) {
        return Value(kit::Dictionary{{"num", c == 0 ? 1 : 0}, {"error", kit::Dictionary{{"code", c}}}});
    };
    // The table below keeps pointers into this string through c_str(), so it has to live,
    // unchanged, as long as the cases do.
    const std::string noNetwork = kit::localizedString("nonetwork");
    // The order matters. The first two cases use the devserver's own handler: the first adds
    // mv(3), and the second finds it already there. From "code 0" on, answer() has put a canned
    // handler in its place, so a case that needs the real one must stand before it.
    const std::vector<Case> cases = {
        {"added", [] {}, SongListManager::kAddedToast},
        {"already there (the real server)", [] {}, SongListManager::kAlreadyAddedToast},
        {"code 0", [&] { answer(code(0)); }, SongListManager::kAddedToast},
        {"code -5", [&] { answer(code(-5)); }, SongListManager::kAlreadyAddedToast},
        {"code -6", [&] { answer(code(-6)); }, SongListManager::kListFullToast},
        {"code -2", [&] { answer(code(-2)); }, SongListManager::kAddFailedToast},
        {"code as text",
         [&] {
             // num says success, yet the toast is the one for -5: the error code decides, and it
             // is read from text as well as from a number.
             answer(Value(kit::Dictionary{{"num", 1}, {"error", kit::Dictionary{{"code", "-5"}}}}));
         },
         SongListManager::kAlreadyAddedToast},
        {"no error",
         [&] {
             // An added MV needs an explicit code 0. A reply without an error dictionary counts as
             // a failed add, even with num 1.
             answer(Value(kit::Dictionary{{"num", 1}}));
         },
         SongListManager::kAddFailedToast},
        {"error not a dictionary",
         [&] {
             answer(Value(kit::Dictionary{{"num", 1}, {"error", "oops"}}));
         },
         SongListManager::kAddFailedToast},
        {"server error page", [&] { server_->setFaultForType("add_song", devserver::Fault::htmlPage()); },
         noNetwork.c_str()},
        {"no num", [&] { server_->setFaultForType("add_song", devserver::Fault::missingNum()); },
         noNetwork.c_str()},
        {"connection reset", [&] { server_->setFaultForType("add_song", devserver::Fault::reset()); },
         noNetwork.c_str()},
        {"no network", [&] { env_->setReachability(0); }, noNetwork.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.script();
        // The toast of the case before is removed first. The last four cases expect the same text,
        // so a leftover toast could make one pass that had shown nothing.
        kit::ui::ProgressHUD::hideAllHUDsForView(*window_, false);
        s->doAddSongToSongList("-1", mv(3).flvid);
        ASSERT_TRUE(idle());
        EXPECT_EQ(toast(), c.toast);
        // Faults and reachability are put back after every case, so that a failure set up for one
        // does not reach the next.
        server_->clearFaults();
        env_->setReachability(2);
    }
    // The error page and the missing num show the same toast as a lost connection, but they do not
    // reach the network-failure callback. That leaves two of the four.
    EXPECT_EQ(listener_->count("nonetwork:add_song"), 2) << "reset and no network";
    EXPECT_EQ(std::count(listener_->log.begin(), listener_->log.end(), "fetched"), 1) << "no other callback";
}

TEST_F(SongListTest, DeletingTracksShowsNothingButANetworkFailure) {
    signIn();
    auto s = listened();
    s->doDeleteSongOfSongList("-1", mv(0).flvid);
    ASSERT_TRUE(idle());
    server_->setFaultForType("delete_song", devserver::Fault::htmlPage());
    s->doDeleteSongOfSongList("-1", mv(0).flvid);
    ASSERT_TRUE(idle());
    // This covers both deletions above, the one that worked and the one answered with an error
    // page.
    EXPECT_TRUE(listener_->log.empty());
    EXPECT_EQ(toast(), "");
    EXPECT_EQ(events(), std::vector<std::string>{"protocolError"}) << "a server error is recorded";
    env_->setReachability(0);
    s->doDeleteSongOfSongList("-1", mv(0).flvid);
    // The log is read straight after the call with no idle() between, so the failure has to be
    // reported before doDeleteSongOfSongList returns.
    EXPECT_EQ(listener_->log, std::vector<std::string>{"nonetwork:delete_song"});
    EXPECT_EQ(toast(), "");
}

TEST_F(SongListTest, MVsForTheDefaultListWaitForTheListsThenGoOutOnceEach) {
    signIn();
    describeLists(user().userid, {{"30", "开车"}, {"-1", "默认"}});
    auto s = listened();
    // No lists have been fetched yet, so both MVs are queued in waitAddSongs() and the task is set
    // to TaskAddToDefault. The arrival of the lists, not another call, sends them.
    s->doAddSongToDefaultSongList(mv(0).flvid);
    s->doAddSongToDefaultSongList(mv(1).flvid);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(sent("add_song").empty());
    EXPECT_EQ(s->task(), SongListManager::TaskAddToDefault);
    EXPECT_EQ(s->waitAddSongs().size(), 2u);
    EXPECT_EQ(s->mode(), SongListManager::kModeAdd);

    // A reply without lists keeps them waiting.
    server_->handle("get_song_list",
                    [](const devserver::ApiRequest&) { return devserver::okReply(kit::Array{}); });
    loadLists();
    EXPECT_TRUE(sent("add_song").empty());
    EXPECT_EQ(s->waitAddSongs().size(), 2u);

    // This puts the devserver's own handlers back in place of the empty reply, so the next fetch
    // brings a default list and releases the queue.
    devserver::installSongListApi(*server_);
    loadLists();
    // Sent in queue order; two requests at once may reach the server either way round.
    std::multiset<std::string> added;
    // A multiset keeps duplicates, so an MV sent twice would show here where a plain set would
    // hide it.
    for (const auto& a : sent("add_song")) {
        added.insert(a.param("flvid").value_or("?"));
        EXPECT_EQ(a.param("songlist_id"), "-1");
    }
    EXPECT_EQ(added, (std::multiset<std::string>{mv(0).flvid, mv(1).flvid}));
    EXPECT_TRUE(s->waitAddSongs().empty());
    EXPECT_EQ(s->task(), SongListManager::TaskNone);
    // A further fetch shows that the queue was emptied when it was sent; entries left in it would
    // go out again now.
    loadLists();
    EXPECT_EQ(sent("add_song").size(), 2u) << "nothing goes out twice";
}

// ---- Log-in and log-off

TEST_F(SongListTest, ALoginDropsTheFormerUsersListsAndFetchesTheNewOnes) {
    signIn(0);
    describeLists(user(0).userid, {{"30", "A的歌单"}, {"-1", "A默认"}});
    describeLists(user(1).userid, {{"-1", "B默认"}});
    auto s = listened();
    loadLists();
    s->doAddSongToDefaultSongList(mv(0).flvid); // goes out at once, to A's list
    ASSERT_TRUE(idle());
    // The record is cleared so that the counts below cover just what the login causes.
    server_->clearRequests();

    signIn(1);
    // The store reacts to this notification by itself: it drops the old lists while the post runs
    // and then starts the fetch, with no call from the test.
    kit::NotificationCenter::defaultCenter().post("loginSuccess");
    EXPECT_TRUE(s->songlists().empty()) << "at once, before the new lists arrive";
    ASSERT_TRUE(idle());
    ASSERT_EQ(sent("get_song_list").size(), 1u);
    EXPECT_EQ(sent("get_song_list")[0].param("user_id"), user(1).userid);
    EXPECT_TRUE(sent("add_song").empty()) << "a login replays nothing";
    EXPECT_EQ(ids(), std::vector<std::string>{"-1"});
    EXPECT_EQ(s->songlists()[0]->name, "B默认");
}

TEST_F(SongListTest, ALogOffForgetsTheListsAndALateReplyOfThatUser) {
    signIn();
    auto s = listened();
    loadLists();
    ASSERT_FALSE(ids().empty());
    s->doAddSongToDefaultSongList(mv(0).flvid);
    // The reply is held so that forgetUserLists() runs while the fetch is under way and the answer
    // can arrive afterwards.
    server_->holdAnswers("get_song_list", 1);
    s->doGetAllSongList();
    ASSERT_TRUE(env_->runUntil([&] { return server_->heldRequestCount() == 1; }));
    s->forgetUserLists();
    EXPECT_TRUE(s->songlists().empty());
    EXPECT_TRUE(s->waitAddSongs().empty());
    server_->releaseAnswers();
    // Draining makes sure the late reply has had its chance to land. Without it, an empty list
    // might just mean that the reply had not come yet.
    ASSERT_TRUE(env_->drainNetwork());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(s->songlists().empty());
    EXPECT_FALSE(s->isGettingData());
}

// ---- Pages and pending requests

TEST_F(SongListTest, APageReplyNamesItsListAndOnlyItsOwnKindEndsTheFetch) {
    signIn();
    auto s = listened();
    describeVideos("4242", "9", {mv(0).flvid, mv(1).flvid});
    server_->holdAnswers("get_songlist_videos", 1);
    s->doGetSongsOfSongList("9", std::string("4242"), 0, 20);
    s->doAddSongToSongList("-1", mv(0).flvid);
    // Both requests must be at the server before going on: the add, which is answered, and the
    // page fetch, which is held.
    ASSERT_TRUE(
        env_->runUntil([&] { return !sent("add_song").empty() && server_->heldRequestCount() == 1; }));
    ASSERT_TRUE(env_->settleNetwork()); // the add reply lands, the page stays held
    EXPECT_EQ(toast(), SongListManager::kAddedToast);
    EXPECT_TRUE(s->isGettingData()) << "the add reply leaves the page fetch running";
    server_->releaseAnswers();
    ASSERT_TRUE(env_->drainNetwork());
    ASSERT_TRUE(idle());
    EXPECT_FALSE(s->isGettingData());
    ASSERT_EQ(listener_->log, std::vector<std::string>{"songs"});
    // The callback gets a dictionary that joins the request's own values, such as songlist_id and
    // start, with the server's reply under "result". isFirstPage is added for the screen; here the
    // page starts at 0.
    const auto& reply = listener_->replies[0];
    EXPECT_EQ(reply.at("songlist_id"), Value("9"));
    EXPECT_EQ(reply.at("start"), Value(0));
    EXPECT_EQ(reply.at("isFirstPage"), Value("1"));
    EXPECT_EQ(reply.at("result").find("data")->count(), 2u);
    EXPECT_FALSE(sent("get_songlist_videos")[0].params->count("isFirstPage")) << "info is never sent";
}

TEST_F(SongListTest, RepliesOfTheOtherRequestsGoToTheirCallbacks) {
    signIn(0);
    auto s = listened();
    s->doCreateSongList("新歌单");
    // Waiting after each request fixes the order of the callbacks, and the indexes into replies
    // below rely on it.
    ASSERT_TRUE(idle());
    s->doUpdateSongList("-1", "改名", true);
    ASSERT_TRUE(idle());
    s->doDeleteSongList("-1");
    ASSERT_TRUE(idle());
    s->doPickSongList();
    ASSERT_TRUE(idle());
    EXPECT_EQ(listener_->log, (std::vector<std::string>{"created", "updated", "deleted", "picked"}));
    EXPECT_EQ(listener_->replies[1].at("is_share"), Value(1));
    // "deleted" is logged although the server refused, so a screen has to read the error code to
    // learn the outcome.
    EXPECT_EQ(qelu::Tools::getErrorCode(listener_->replies[2]), -1) << "the default list stays";
    const kit::Value* picked = listener_->replies[3].at("result").find("data");
    // A picked list comes as a single dictionary in data, not as an array like the reply to a list
    // fetch.
    ASSERT_TRUE(picked && picked->isDictionary());
    EXPECT_NE(picked->find("user_id")->stringWithObject(), user(0).userid) << "another user's list";
}

TEST_F(SongListTest, TheMarksComeFromTheListsThatHoldTheMV) {
    signIn();
    describeLists(user().userid, {{"31", "晚安"}, {"30", "开车"}, {"-1", "默认"}});
    // mv(5) is put into lists 30 and 31 but not into the default one, so a mark on -1 would be
    // wrong.
    describeVideos(user().userid, "30", {mv(5).flvid});
    describeVideos(user().userid, "31", {mv(5).flvid, mv(6).flvid});
    describeVideos(user().userid, "-1", {mv(6).flvid});
    auto s = listened();
    loadLists();
    s->doCheckVideo(mv(5).flvid);
    ASSERT_TRUE(idle());
    std::vector<std::string> marked;
    for (const auto& e : s->videoSonglists())
        marked.push_back(e.find("id")->stringWithObject().value_or("?"));
    EXPECT_EQ(marked, (std::vector<std::string>{"30", "31"}));
    // A reply whose entries are no dictionaries marks nothing and breaks nothing.
    server_->handle("get_video_song_list", [](const devserver::ApiRequest&) {
        return devserver::okReply(kit::Array{"30", 31, Value::null()});
    });
    s->doCheckVideo(mv(5).flvid);
    // Checked before the reply arrives: the marks of the former MV go when the new question is
    // asked. The check after idle() then shows that the malformed reply added none.
    EXPECT_TRUE(s->videoSonglists().empty()) << "cleared when asked";
    ASSERT_TRUE(idle());
    EXPECT_TRUE(s->videoSonglists().empty());
}

// ---- The mood vocabulary

TEST_F(SongListTest, TheMoodVocabularyIsStoredAsItCame) {
    auto s = listened();
    // Nobody is signed in here; this request carries no user_id, so the vocabulary can be fetched
    // before a login.
    s->doGetMoodTags();
    EXPECT_TRUE(s->isGettingData());
    ASSERT_TRUE(idle());
    EXPECT_FALSE(s->isGettingData());
    auto stored = kit::UserDefaults::standard().object(SongListManager::kMoodTagsKey);
    ASSERT_TRUE(stored && stored->isArray());
    EXPECT_EQ(stored->count(), 10u);
    // The entries are stored as the dictionaries the server sent, with the id still a number.
    EXPECT_EQ(*stored->at(0), Value(kit::Dictionary{{"id", 1}, {"name", "开心"}}));
    EXPECT_TRUE(listener_->log.empty());
}

TEST_F(SongListTest, TheMoodVocabularyIsAskedForAgainLessOftenAfterEachRefusal) {
    auto s = listened();
    server_->setFaultForType("get_mood_tags", devserver::Fault::htmlPage());
    s->doGetMoodTags();
    ASSERT_TRUE(idle());
    // Refusals: again after 5, 10, 20 s (at 5, 15 and 35 s from the first).
    const double start = env_->now();
    // Moves the clock to t seconds after start, not by t seconds, so the times in the table must
    // rise. Going from 4.5 to 5.5 advances about one second.
    auto countAt = [&](double t) {
        env_->advance(start + t - env_->now());
        EXPECT_TRUE(idle());
        return sent("get_mood_tags").size();
    };
    // Each pair of times lies half a second before and after a retry: 5, then 5 + 10 = 15, then 15
    // + 20 = 35 seconds. The count has to rise by one within each pair.
    const std::vector<std::pair<double, std::size_t>> table = {{4.5, 1},  {5.5, 2},  {14.5, 2},
                                                               {15.5, 3}, {34.5, 3}, {35.5, 4}};
    for (const auto& [t, count] : table)
        EXPECT_EQ(countAt(t), count) << "at " << t << " s";
    // Lost on the way: again after 5 s.
    server_->setFaultForType("get_mood_tags", devserver::Fault::reset());
    // This must be long enough for the next retry to go out and meet the reset. If the wait
    // doubles once more, that retry falls at 35 + 40 = 75 s, and the clock now stands at about
    // 75.5 s.
    env_->advance(40);
    ASSERT_TRUE(idle());
    auto before = sent("get_mood_tags").size();
    env_->advance(5.1);
    ASSERT_TRUE(idle());
    EXPECT_EQ(sent("get_mood_tags").size(), before + 1);
    server_->clearFaults();
    // The retry before this one was still reset, so one more short wait is needed before an answer
    // gets through and is stored.
    env_->advance(5.1);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(kit::UserDefaults::standard().object(SongListManager::kMoodTagsKey));
    before = sent("get_mood_tags").size();
    env_->advance(600);
    ASSERT_TRUE(idle());
    EXPECT_EQ(sent("get_mood_tags").size(), before) << "a reply ends the retries";
    EXPECT_TRUE(listener_->log.empty()) << "the screen never hears of the store's own fetch";
}

TEST_F(SongListTest, WithoutANetworkTheMoodVocabularyWaitsForTheNetwork) {
    auto s = listened();
    env_->setReachability(0);
    s->doGetMoodTags();
    // A minute offline brings no request and no failure callback; the fetch is put off quietly.
    env_->advance(60);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(sent("get_mood_tags").empty());
    EXPECT_TRUE(listener_->log.empty());
    env_->setReachability(2);
    // The change of network is noticed by polling, so the clock has to pass one full interval.
    // doGetMoodTags is not called again: the store remembers that it still owes the fetch.
    env_->advance(kit::Reachability::kPollInterval + 0.1);
    ASSERT_TRUE(idle());
    EXPECT_EQ(sent("get_mood_tags").size(), 1u);
    EXPECT_TRUE(kit::UserDefaults::standard().object(SongListManager::kMoodTagsKey));
}

// A screen that also listens for track deletions and for failures of any kind.
struct DeletionListener : Listener {
    // Logs the error code with the name, so "songdeleted:0" stands for a deletion that worked.
    void songDeleted(const kit::Dictionary& d) override {
        log.push_back("songdeleted:" + std::to_string(qelu::Tools::getErrorCode(d)));
    }
    // Logs the request type and the kind of failure, as in "failed:delete_song:" followed by a
    // number. -1 stands for an error without a NetworkResultType.
    void songlistRequestFailed(const kit::Dictionary& e) override {
        const kit::Value* type = kit::find(e, "NetworkResultType");
        log.push_back("failed:" + kit::stringAt(e, "protocol").value_or("?") + ":" +
                      std::to_string(type ? type->intValue() : -1));
    }
};

TEST_F(SongListTest, TrackDeletionAnswersAndFailuresOfEveryKindReachAListeningScreen) {
    signIn();
    auto listener = std::make_shared<DeletionListener>();
    auto s = store();
    s->setDelegate(listener);
    s->doDeleteSongOfSongList("-1", mv(0).flvid);
    ASSERT_TRUE(idle());
    EXPECT_EQ(listener->log, std::vector<std::string>{"songdeleted:0"});

    listener->log.clear();
    server_->setFaultForType("delete_song", devserver::Fault::htmlPage());
    s->doDeleteSongOfSongList("-1", mv(0).flvid);
    ASSERT_TRUE(idle());
    ASSERT_EQ(listener->log.size(), 1u) << "a server error is no network failure";
    // rfind with position 0 tests for a prefix, so the kind of failure after it is left open.
    EXPECT_EQ(listener->log[0].rfind("failed:delete_song:", 0), 0u);
    server_->clearFaults();

    listener->log.clear();
    env_->setReachability(0);
    s->doUpdateSongList("-1", "默认", false);
    // A lost network brings two callbacks, the network one first and then the general one, both
    // before the call returns.
    EXPECT_EQ(listener->log, (std::vector<std::string>{"nonetwork:update_songlist",
                                                       "failed:update_songlist:" +
                                                           std::to_string(qelu::NetworkResultNoNetwork)}));
    env_->setReachability(2);
}

TEST_F(SongListTest, ADelegateThatWentAwayHearsNothing) {
    signIn();
    auto s = listened();
    // The fixture's pointer is dropped after listened() has made it the delegate. That the
    // delegate is then gone shows that the store does not keep its listener alive; a screen has to
    // hold itself.
    listener_.reset();
    loadLists();
    EXPECT_FALSE(s->delegate());
    EXPECT_FALSE(s->songlists().empty()) << "the lists are taken all the same";
}

} // namespace songlist_test
