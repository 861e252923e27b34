/*
 * Exercises the play queue against a test server: when it is at its end, how it steps in each play
 * mode, how it loads more pages, and how an entry fills it and presents the player. The queue is
 * one shared instance, so the tests set up its source, total and index themselves. Order matters
 * there, because moving the index can itself start a fetch. Answers arrive asynchronously, so the
 * paging tests wait until the queue stops getting data and then compare the requests the server
 * received with what the queue holds.
 */
#include "PlayerFixture.h"

#include "src/player/PlayerEntrySequence.h"

#include "devserver/PlayerApi.h"

#include "kit/base/Random.h"

namespace player_test {

using namespace qelu;

namespace {
// Ids count up from 1000, so a position can be read back from an id: videos(3) holds "1000",
// "1001" and "1002". Nothing but the id is set.
std::vector<VideoPtr> videos(int n) {
    std::vector<VideoPtr> out;
    for (int i = 0; i < n; ++i) {
        auto v = std::make_shared<Video>();
        v->flvid = std::to_string(1000 + i);
        out.push_back(v);
    }
    return out;
}
} // namespace

TEST_F(PlayerTest, IsLastBySourceAndMode) {
    struct Case {
        int source, mode, index, total;
        bool last;
    };
    // With a total of 10 a chart ends at index 9, but a recommendation queue with a total of 30
    // ends at index 30. Its tapped video sits at index 0 in front of the fetched ones and is not
    // part of the total. Repeat-all and random have no last item, not even at index 99 of 10.
    const Case cases[] = {
        {VideoSourceRecommend, PlayModeOrder, 29, 30, false},
        {VideoSourceRecommend, PlayModeOrder, 30, 30, true},
        {VideoSourceTop, PlayModeOrder, 8, 10, false},
        {VideoSourceTop, PlayModeOrder, 9, 10, true},
        {VideoSourceOffline, PlayModeRepeatOne, 9, 10, true},
        {VideoSourceSongList, PlayModeRepeatAll, 9, 10, false},
        {VideoSourceHistory, PlayModeRandom, 99, 10, false},
    };
    auto q = PlayListManager::sharedInstance();
    q->playList() = videos(40);
    for (const auto& c : cases) {
        q->setVideoSource(VideoSourceOffline); // no fetch while the case is set up
        q->setTotalcount(c.total);
        q->setPlayMode(c.mode);
        q->setPlayingItemIndex(c.index);
        q->setVideoSource(c.source);
        EXPECT_EQ(q->isLast(), c.last) << c.source << "/" << c.mode << "/" << c.index;
    }
}

TEST_F(PlayerTest, NextItemByPlayMode) {
    // The two random rows of the table use these numbers in order, so the rows must stay in step
    // with them. The expected indexes match the remainder by ten loaded videos: 17 gives 7 and 14
    // gives 4.
    kit::setRandomSource(std::make_shared<kit::SequenceRandom>(std::vector<std::uint32_t>{17, 14}));
    struct Case {
        int mode, index, total;
        int next; // -1: none, the index stays
    };
    // Repeat-one steps on just like plain order here, since asking for the next item is not a
    // replay. Repeat-all wraps to 0 only when the total is reached: index 9 of 10 wraps, 9 of 150
    // does not.
    const Case cases[] = {
        {PlayModeOrder, 4, 10, 5},     {PlayModeOrder, 9, 10, -1},      {PlayModeOrder, 9, 150, -1},
        {PlayModeRepeatOne, 4, 10, 5}, {PlayModeRepeatOne, 9, 10, -1},  {PlayModeRepeatAll, 4, 10, 5},
        {PlayModeRepeatAll, 9, 10, 0}, {PlayModeRepeatAll, 9, 150, -1}, // 10 is not loaded
        {PlayModeRandom, 4, 10, 7},    {PlayModeRandom, 9, 10, 4},
    };
    auto q = PlayListManager::sharedInstance();
    q->setVideoSource(VideoSourceTop);
    q->playList() = videos(10);
    for (const auto& c : cases) {
        q->setTotalcount(c.total);
        q->setPlayMode(c.mode);
        q->setPlayingItemIndex(c.index);
        VideoPtr v = q->nextPlayItem();
        int expected = c.next < 0 ? c.index : c.next;
        EXPECT_EQ(q->playingItemIndex(), expected) << c.mode << "/" << c.index;
        // Compares pointers, so the result must be the very object in the list and not a copy with
        // the same id.
        EXPECT_EQ(v, c.next < 0 ? nullptr : q->playList()[std::size_t(c.next)]);
    }
    q->setPlayingItemIndex(-1);
    EXPECT_EQ(q->playingVideo(), nullptr); // a negative index is outside the list too
    // An empty list leaves random mode no index to draw, so it has to answer null.
    q->playList().clear();
    q->setPlayMode(PlayModeRandom);
    EXPECT_EQ(q->nextPlayItem(), nullptr);
}

TEST_F(PlayerTest, PagesArriveOneRequestAtATimeAndAnnounceThemselves) {
    std::vector<std::string> posted;
    auto watcher = std::make_shared<int>(0);
    // The observers share one vector, which records the order across the different names and not
    // just how often each was posted.
    for (const char* name : {"totalcount_fetched", "playlist_changed", "playingVideoChanaged"})
        kit::NotificationCenter::defaultCenter().addObserver(
            watcher, name, nullptr, [&posted](const kit::Notification& n) { posted.push_back(n.name); });
    // Taken from the server's catalogue and not from videos(), because the guess request sends
    // this video's id and the list is built for it.
    auto tapped = Video::videoWithDictionary(server_->catalogue().videoJson(mv(0), server_->baseUrl()));
    // Filling the queue starts the first fetch by itself. The total of 150 is provisional and
    // gives way to the one in the answer.
    PlayerEntrySequence::fillQueue({.source = VideoSourceRecommend, .totalcount = 150, .videos = {tapped}});
    auto q = PlayListManager::sharedInstance();
    EXPECT_TRUE(q->isGettingData());
    q->updatePlayList(); // one in flight already
    ASSERT_TRUE(until([&] { return !q->isGettingData(); }));
    auto sent = server_->requestsOfType("get_guess_videos");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("flvid"), mv(0).flvid);
    // The start is the queue's count less the tapped video: 1 - 1 = 0 here, and 21 - 1 = 20 for
    // the second page.
    EXPECT_EQ(sent[0].param("start"), "0");
    EXPECT_EQ(sent[0].param("num"), "20");
    EXPECT_EQ(sent[0].param("app_type"), "ipad");
    EXPECT_TRUE(kit::find(*sent[0].params, "start")->isInt());
    // One tapped video plus a page of 20. At index 0 that is enough, as 0 + 20 does not exceed 21,
    // so no second request follows yet.
    EXPECT_EQ(q->playList().size(), 21u);
    EXPECT_EQ(q->totalcount(), int(devserver::guessList(server_->catalogue(), mv(0).flvid).size()));
    EXPECT_EQ(posted,
              (std::vector<std::string>{"playingVideoChanaged", "totalcount_fetched", "playlist_changed"}));

    q->setPlayingItemIndex(3); // 3 + 20 > 21: the next page, from count - 1
    ASSERT_TRUE(until([&] { return !q->isGettingData(); }));
    sent = server_->requestsOfType("get_guess_videos");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].param("start"), "20");
    EXPECT_EQ(q->playList().size(), 41u);
}

TEST_F(PlayerTest, SongListsHistoryAndOfflineFetchByTheirOwnRules) {
    StorageTools::saveValueWithKey("userid", kit::Value("77"));
    server_->withCatalogue([&](devserver::Catalogue& c) {
        kit::Array ids;
        for (int i = 0; i < 7; ++i)
            ids.push_back(kit::Value(c.mvs[std::size_t(i)].flvid));
        // The key joins user id and list id, the same pair the request is expected to carry below.
        c.extras["songlist_videos"] = kit::Dictionary{{"77/-1", kit::Value(ids)}};
    });
    // Song list with no list given: the user's default list, from 0.
    PlayerEntrySequence::fillQueue({.source = VideoSourceSongList, .totalcount = 150});
    auto q = PlayListManager::sharedInstance();
    ASSERT_TRUE(until([&] { return !q->isGettingData(); }));
    auto sent = server_->requestsOfType("get_songlist_videos");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("songlist_id"), "-1");
    EXPECT_EQ(sent[0].param("user_id"), "77");
    EXPECT_EQ(sent[0].param("start"), "0");
    EXPECT_EQ(q->playList().size(), 7u);
    EXPECT_EQ(q->totalcount(), 7);
    // 6 + 20 is beyond the 7 loaded, which would normally call for a page, but the total is
    // already reached.
    q->setPlayingItemIndex(6);
    EXPECT_TRUE(q->isLast());
    EXPECT_FALSE(q->isGettingData()); // nothing more to fetch

    // History with an empty record: -3 with a numeric "num" sets the total to 0.
    std::vector<std::string> posted;
    auto watcher = std::make_shared<int>(0);
    // Registered only after the song list has loaded, so its total is not among the posts counted
    // below.
    kit::NotificationCenter::defaultCenter().addObserver(
        watcher, "totalcount_fetched", nullptr,
        [&posted](const kit::Notification& n) { posted.push_back(n.name); });
    PlayerEntrySequence::fillQueue({.source = VideoSourceHistory, .totalcount = 150});
    ASSERT_TRUE(until([&] { return !q->isGettingData(); }));
    EXPECT_EQ(server_->requestsOfType("get_record_videos").at(0).param("user_id"), "77");
    EXPECT_EQ(q->totalcount(), 0);
    EXPECT_EQ(posted.size(), 1u);

    // The same refusal without "num" is an error reply: nothing changes.
    server_->setFaultForType("get_record_videos", devserver::Fault::missingNum());
    PlayerEntrySequence::fillQueue({.source = VideoSourceHistory, .totalcount = 150});
    ASSERT_TRUE(until([&] { return !q->isGettingData(); }));
    // The new entry put 150 back after the earlier 0, and the error reply leaves that value alone.
    EXPECT_EQ(q->totalcount(), 150);
    EXPECT_EQ(posted.size(), 1u);

    // History without a user: no request that would lose "start" and "num".
    StorageTools::saveValueWithKey("userid", std::nullopt);
    // Counts requests of every type and is used twice: nothing may be added by the history entry
    // without a user or by the offline entry after it.
    std::size_t before = server_->requestCount();
    PlayerEntrySequence::fillQueue({.source = VideoSourceHistory, .totalcount = 150});
    EXPECT_FALSE(q->isGettingData());

    // Offline: never a fetch.
    PlayerEntrySequence::fillQueue(
        {.source = VideoSourceOffline, .totalcount = 30, .videos = videos(30), .index = 3});
    q->updatePlayList();
    // Lets pending work run first, so a request started late would still show up in the count.
    loop_->settle();
    EXPECT_EQ(server_->requestCount(), before);
}

TEST_F(PlayerTest, AStalePageAfterANewEntryIsDropped) {
    server_->holdAnswers("get_guess_videos", 1);
    auto first = Video::videoWithDictionary(server_->catalogue().videoJson(mv(0), server_->baseUrl()));
    PlayerEntrySequence::fillQueue({.source = VideoSourceRecommend, .totalcount = 150, .videos = {first}});
    // Waits until the server has the request, so the queue is replaced while an answer is really
    // outstanding.
    ASSERT_TRUE(until([&] { return server_->requestsOfType("get_guess_videos").size() == 1; }));
    auto q = PlayListManager::sharedInstance();
    // Must be read before the next entry, which moves the queue on to another generation.
    const auto before = q->generation();
    // A chart entry replaces the queue while the guess page is on its way.
    PlayerEntrySequence::fillQueue(
        {.source = VideoSourceTop, .totalcount = 3, .videos = videos(3), .index = 1});
    EXPECT_FALSE(q->isGettingData());
    server_->releaseAnswers();
    ASSERT_TRUE(env_->drainNetwork());
    EXPECT_EQ(q->playList().size(), 3u);

    // The old page's answer, had it got through the cancel (already on its way back), lands
    // on a queue of another generation: dropped.
    kit::Array page;
    for (std::size_t i = 5; i < 25; ++i)
        page.push_back(server_->catalogue().videoJson(mv(i), server_->baseUrl()));
    // Handed over directly, because the cancelled request no longer delivers its answer through
    // the network.
    q->protocolFinish(kit::Dictionary{
        {"protocol", kit::Value("get_guess_videos")},
        {PlayListManager::kGenerationKey, kit::Value(std::int64_t(before))},
        {"result", kit::Value(kit::Dictionary{{"num", kit::Value(150)}, {"data", kit::Value(page)}})}});
    EXPECT_EQ(q->playList().size(), 3u);
    EXPECT_EQ(q->totalcount(), 3);
    EXPECT_EQ(q->playingVideo()->flvid, "1001");
    // The same answer for the queue of now is taken.
    q->protocolFinish(kit::Dictionary{
        {"protocol", kit::Value("get_guess_videos")},
        {PlayListManager::kGenerationKey, kit::Value(std::int64_t(q->generation()))},
        {"result", kit::Value(kit::Dictionary{{"num", kit::Value(150)}, {"data", kit::Value(page)}})}});
    // 3 + 20 rows. Only the generation differs between the two calls, so it alone decides whether
    // a page is taken.
    EXPECT_EQ(q->playList().size(), 23u);
}

TEST_F(PlayerTest, EntrySequenceEndsTheEngineFillsTheQueueAndPresents) {
    int presented = 0;
    // Stands in for the real presentation and just counts the calls.
    PlayerEntrySequence::setPresenter([&](const std::shared_ptr<kit::ui::ViewController>&) { ++presented; });
    auto q = PlayListManager::sharedInstance();
    // Starts from a mode other than plain order, so the reset made by the entry can be seen.
    q->setPlayMode(PlayModeRandom);
    auto e = engine();
    PlayerEntrySequence::perform(
        {.source = VideoSourceTop, .totalcount = 10, .videos = videos(10), .index = 4}, nullptr);
    // Checked without waiting: the whole sequence, presentation included, is done when perform
    // returns.
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(q->playMode(), PlayModeOrder);
    EXPECT_EQ(q->playingItemIndex(), 4);
    EXPECT_EQ(q->videoSource(), VideoSourceTop);
    EXPECT_EQ(e->delegate(), nullptr); // end drops the delegate
    EXPECT_EQ(VideoPlayer::sharedInstance()->state(), VideoPlayerStateIdle);
}

} // namespace player_test
