// The random-watch page over the devserver: the first play asks the server for an MV and plays
// it inline; the visitor's cookie round trip and the signed-out parameters; like, don't show
// again and next; unavailable MVs; leaving the page and the sleep timer.

#include "RandomWatchFixture.h"

#include "src/account/AccountLogicView.h"
#include "src/account/LoginView.h"
#include "src/player/AutoScrollLabel.h"
#include "src/player/PlayerContainer.h"
#include "src/share/ShareView.h"
#include "src/songlists/SongListManager.h"

#include "kit/base/Json.h"
#include "kit/base/Strings.h"
#include "kit/services/Analytics.h"
#include "kit/ui/ImageView.h"

#include <gtest/gtest.h>

#include <set>

namespace random_watch_test {
namespace {

using kit::Value;
constexpr const char* kFav = RandomWatchViewController::kFavLikeVideo;
constexpr const char* kDelete = RandomWatchViewController::kDeleteLikeVideo;

// The parameters as the server received them, "signature" left out.
std::map<std::string, std::string> paramsOf(const devserver::Request& r) {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : r.params.value_or(kit::Dictionary{}))
        if (key != "signature")
            out[key] = value.stringWithObject().value_or("<" + kit::json::write(value) + ">");
    return out;
}

TEST_F(RandomWatchTest, TheFirstPlayTapAsksForAnMVAndPlaysItInline) {
    pool({4, 5});
    for (const char* how : {"big button", "cover"}) {
        SCOPED_TRACE(how);
        server_->clearRequests();
        auto& vc = *page_;
        // Nothing is asked for until the listener wants to watch.
        EXPECT_TRUE(sent(kGet).empty());
        EXPECT_FALSE(vc.backIV()->isHidden());
        EXPECT_EQ(vc.backIV()->frame(), Rect(0, 20, 1024, 610));
        EXPECT_EQ(vc.firstBtn()->frame(), Rect(416, 250, 192, 192));
        EXPECT_EQ(backgroundOf(*vc.firstBtn()), "casual_loading_btn_normal");
        EXPECT_EQ(backgroundOf(*vc.firstBtn(), ControlStateHighlighted), "casual_loading_btn_pressed");
        EXPECT_EQ(VideoPlayer::sharedInstance()->delegate(), vc.playerContainer());

        if (std::string(how) == "cover")
            touches_.tap(200, 150);
        else
            tapPlay();
        EXPECT_TRUE(vc.backIV()->isHidden());
        EXPECT_TRUE(loadingShown());
        ASSERT_TRUE(answered(kGet));
        auto queue = PlayListManager::sharedInstance();
        EXPECT_EQ(queue->videoSource(), VideoSourceRandom);
        ASSERT_EQ(queue->playList().size(), 1u);
        EXPECT_EQ(playing()->flvid, mv(4).flvid);
        EXPECT_EQ(queue->totalcount(), 2) << "the entry's \"num\"";
        EXPECT_EQ(vc.totalCount(), 2);

        ASSERT_TRUE(untilState(VideoPlayerStatePlay));
        EXPECT_EQ(server_->requests("/mobile/" + mv(4).flvid + "/").size(), 1u);
        // Inline: the engine's view right under the video area's picture, nothing over it.
        auto engineView = VideoPlayer::sharedInstance()->view();
        const auto& subs = vc.playerContainer()->subviews();
        auto at = std::find(subs.begin(), subs.end(), engineView);
        ASSERT_NE(at, subs.end());
        EXPECT_EQ(*(at + 1), vc.playerContainer()->backgroundView());
        EXPECT_FALSE(loadingShown());
        EXPECT_TRUE(vc.firstBtn()->isHidden());
        EXPECT_EQ(backgroundOf(*vc.playControlView()->playBtn()), "casual_btn_suspend_normal");
        EXPECT_EQ(vc.playerTitleView()->titleLabel()->text(), mv(4).title);
        EXPECT_EQ(vc.playerTitleView()->nameLabel()->text(), mv(4).singer);
        EXPECT_TRUE(vc.playerTitleView()->shareBtn()->isEnabled());
        ASSERT_FALSE(navTool_.empty());
        EXPECT_EQ(navTool_.back(), "hideNavTool");
        if (std::string(how) == "big button") shot("random-watch-playing.png");

        // The same page again, from scratch, for the cover, and a new visitor.
        VideoPlayer::sharedInstance()->end();
        StorageTools::removeValueForKey("cookie_id");
        page_ = std::make_shared<RandomWatchViewController>();
        window_->setRootViewController(page_);
    }
}

TEST_F(RandomWatchTest, AnAnswerBeforeAnyPlayTapOnlyFillsTheQueue) {
    pool({6, 7});
    tap(*page_->playerControlSongView()->nextBtn());
    ASSERT_TRUE(answered(kGet));
    EXPECT_EQ(kit::Analytics::shared().events("randomNext").size(), 1u);
    auto queue = PlayListManager::sharedInstance();
    EXPECT_EQ(queue->videoSource(), VideoSourceRandom);
    ASSERT_TRUE(playing());
    EXPECT_EQ(playing()->flvid, mv(6).flvid);
    EXPECT_FALSE(page_->isAllowPlay());
    ASSERT_TRUE(settleAnswers());
    EXPECT_EQ(VideoPlayer::sharedInstance()->state(), VideoPlayerStateIdle);
    EXPECT_TRUE(server_->requests("/mobile/" + mv(6).flvid + "/").empty());
    EXPECT_EQ(AccountLogicView::sharedInstance()->superview(), nullptr) << "next needs no login";
}

TEST_F(RandomWatchTest, RequestParametersFollowTheCookieAndTheSignIn) {
    pool({1, 2, 3});
    signIn();
    const auto& user = server_->catalogue().users.at(0);
    // The first request of an installation carries no visitor and so nothing after it, even
    // for a signed-in listener.
    tapPlay();
    ASSERT_TRUE(answered(kGet, 1));
    EXPECT_EQ(paramsOf(sent(kGet)[0]),
              (std::map<std::string, std::string>{{"type", kGet}, {"app_type", "ipad"}}));
    EXPECT_EQ(kit::stringAt(sent(kGet)[0].params.value(), "type"), kGet);
    const auto cookie = StorageTools::stringForKey("cookie_id");
    ASSERT_TRUE(cookie && !cookie->empty());

    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::string userId, userHex;
    } cases[] = {
        {"signed in", [] {}, user.userid, user.userHex},
        {"signed out", [] { StorageTools::removeValueForKey("user_hex"); }, "userID", "userHex"},
        {"empty credential", [] { StorageTools::saveValueWithKey("user_hex", Value("")); }, "userID",
         "userHex"},
    };
    std::size_t count = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        tap(*page_->playerControlSongView()->nextBtn());
        ASSERT_TRUE(answered(kGet, ++count));
        EXPECT_EQ(paramsOf(sent(kGet).back()), (std::map<std::string, std::string>{{"type", kGet},
                                                                                   {"app_type", "ipad"},
                                                                                   {"cookie_id", *cookie},
                                                                                   {"user_id", c.userId},
                                                                                   {"user_hex", c.userHex}}));
        EXPECT_EQ(StorageTools::stringForKey("cookie_id"), cookie) << "the server keeps the visitor";
    }

    // Signed out, like and don't-show send nothing: the login sheet opens over the page
    // instead, with the MV paused until it closes.
    StorageTools::removeValueForKey("user_hex");
    ASSERT_TRUE(untilState(VideoPlayerStatePlay));
    auto engine = VideoPlayer::sharedInstance();
    auto sheet = AccountLogicView::sharedInstance();
    for (const auto& button :
         {page_->playerControlSongView()->goodBtn(), page_->playerControlSongView()->delBtn()}) {
        tap(*button);
        EXPECT_EQ(sheet->superview(), page_->view());
        EXPECT_EQ(sheet->controller(), page_);
        EXPECT_FALSE(sheet->loginView()->isHidden()) << "the login form";
        EXPECT_TRUE(page_->isShowLoginView());
        EXPECT_EQ(engine->state(), VideoPlayerStatePause);
        // Taps on the video leave the panels while the sheet is up.
        const Rect bar = page_->playControlView()->frame();
        page_->onTouchPlay();
        EXPECT_EQ(page_->playControlView()->frame(), bar);
        sheet->cancleLogin();
        EXPECT_EQ(sheet->superview(), nullptr);
        EXPECT_EQ(engine->state(), VideoPlayerStatePlay) << "the MV the sheet stopped plays on";
        EXPECT_FALSE(page_->isShowLoginView());
    }
    ASSERT_TRUE(settleAnswers());
    EXPECT_TRUE(sent(kFav).empty());
    EXPECT_TRUE(sent(kDelete).empty());
    EXPECT_EQ(sent(kGet).size(), count);
}

// The sheet the like opened is taken over by another screen while it is up (the menu's personal
// page does that): however it then ends, the page gets its MV and its taps on the picture back.
TEST_F(RandomWatchTest, ASheetAnotherScreenTookOverStillGivesThePageBackItsMVAndTaps) {
    pool({4, 5});
    playFirst();
    auto engine = VideoPlayer::sharedInstance();
    auto sheet = AccountLogicView::sharedInstance();
    const auto& user = server_->catalogue().users.front();
    for (const std::string ending : {"cancelled", "signed in"}) {
        SCOPED_TRACE(ending);
        ASSERT_TRUE(untilState(VideoPlayerStatePlay));
        tap(*page_->playerControlSongView()->goodBtn());
        ASSERT_EQ(sheet->superview(), page_->view());
        EXPECT_EQ(engine->state(), VideoPlayerStatePause);

        sheet->initAccountLogicViewWithController(other_, AccountLogicView::kTypeLogin);
        EXPECT_EQ(sheet->controller(), other_);
        EXPECT_TRUE(page_->isShowLoginView()) << "the sheet is still up";
        EXPECT_EQ(engine->state(), VideoPlayerStatePause);
        if (ending == "cancelled") {
            sheet->cancleLogin();
        } else {
            sheet->loginView()->accountTextField()->setText(user.username);
            sheet->loginView()->passwordTextField()->setText(user.password);
            sheet->Login();
            ASSERT_TRUE(until([&] { return sheet->superview() == nullptr; }, 5));
            ASSERT_TRUE(Tools::isLogined());
        }
        EXPECT_FALSE(page_->isShowLoginView());
        EXPECT_EQ(engine->state(), VideoPlayerStatePlay) << "the MV the sheet stopped plays on";
        // A touch on the picture shows the panels again.
        page_->hideControlPanel();
        TouchDriver::wait(0.5);
        ASSERT_EQ(page_->playControlView()->frame().y(), 700);
        touches_.tap(512, 300);
        TouchDriver::wait(0.5);
        EXPECT_EQ(page_->playControlView()->frame().y(), 510);
    }
    // Signed in by the other screen's sheet, the like that opened it was not made: the listener
    // taps again.
    ASSERT_TRUE(settleAnswers());
    EXPECT_TRUE(sent(kFav).empty());
}

TEST_F(RandomWatchTest, LikeTogglesAtOnceAndKeepsWhatTheServerKnows) {
    pool({8, 9});
    signIn();
    playFirst();
    auto& heart = *page_->playerControlSongView()->goodBtn();
    const auto cookie = StorageTools::stringForKey("cookie_id").value_or("");

    // Like: the heart fills at the tap, before any answer.
    tap(heart);
    EXPECT_EQ(pictureOf(heart), "casual_btn_love_pressed");
    ASSERT_TRUE(answered(kFav, 1));
    EXPECT_EQ(kit::Analytics::shared().events("randomFavorite").size(), 1u);
    auto first = paramsOf(sent(kFav)[0]);
    EXPECT_EQ(first["action"], "like");
    EXPECT_EQ(first["flvid"], mv(8).flvid);
    EXPECT_EQ(first["cookie_id"], cookie);
    EXPECT_EQ(first["dbid"], "");
    EXPECT_EQ(first["user_id"], server_->catalogue().users[0].userid);
    EXPECT_EQ(playing()->isLike, "like");
    const auto dbid = StorageTools::stringForKey("fav_like_video_dbid");
    ASSERT_TRUE(dbid && !dbid->empty());

    // Again: unlike, with the record the server gave.
    tap(heart);
    EXPECT_EQ(pictureOf(heart), "casual_btn_love_normal");
    ASSERT_TRUE(answered(kFav, 2));
    EXPECT_EQ(paramsOf(sent(kFav)[1])["action"], "dislike");
    EXPECT_EQ(paramsOf(sent(kFav)[1])["dbid"], *dbid);
    EXPECT_EQ(playing()->isLike, "dislike");

    // Refused by the server, or never answered: the heart goes back to what it was.
    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* toast;
    } cases[] = {
        {"refused",
         [&] {
             server_->handle(kFav, [](const devserver::ApiRequest&) {
                 return kit::Value(kit::Dictionary{
                     {"num", Value(0)},
                     {"error", Value(kit::Dictionary{{"code", Value(-2)}, {"action", Value("like")}})}});
             });
         },
         ""},
        {"failed", [&] { server_->setFaultForType(kFav, devserver::Fault::htmlPage()); },
         "网络不给力，请检查网络连接"},
    };
    std::size_t count = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        page_->clickGoodBtnDelegate(); // the heart's tap, without letting an answer in yet
        EXPECT_EQ(pictureOf(heart), "casual_btn_love_pressed");
        ASSERT_TRUE(answered(kFav, ++count));
        EXPECT_EQ(pictureOf(heart), "casual_btn_love_normal");
        EXPECT_EQ(playing()->isLike, "dislike");
        EXPECT_EQ(toastText(), c.toast);
    }
    // The request carries the credential in its URL: no analytics event ever holds it.
    EXPECT_TRUE(kit::Analytics::shared().events("protocolError").empty());
}

TEST_F(RandomWatchTest, DontShowAgainStopsTheMVAndTheServerNeverServesItToTheVisitorAgain) {
    pool({1, 2});
    signIn();
    playFirst();
    ASSERT_EQ(playing()->flvid, mv(1).flvid);
    const auto cookie = StorageTools::stringForKey("cookie_id").value_or("");

    const auto movie = VideoPlayer::sharedInstance()->player();
    tap(*page_->playerControlSongView()->delBtn());
    // The MV goes at once and the next is asked for.
    EXPECT_NE(VideoPlayer::sharedInstance()->player(), movie) << "stopped";
    EXPECT_EQ(kit::Analytics::shared().events("randomDelete").size(), 1u);
    ASSERT_TRUE(answered(kDelete, 1));
    ASSERT_TRUE(answered(kGet, 2));
    auto request = paramsOf(sent(kDelete)[0]);
    EXPECT_EQ(request["flvid"], mv(1).flvid);
    EXPECT_EQ(request["cookie_id"], cookie);
    EXPECT_EQ(request["dbid"], "");
    EXPECT_TRUE(StorageTools::valueForKey("delete_like_video_dbid"));

    std::set<std::string> served;
    for (std::size_t n = 3; n <= 6; ++n) {
        tap(*page_->playerControlSongView()->nextBtn());
        ASSERT_TRUE(answered(kGet, n));
        served.insert(playing()->flvid.value_or(""));
    }
    EXPECT_EQ(served, std::set<std::string>{mv(2).flvid});
    ASSERT_TRUE(untilState(VideoPlayerStatePlay)) << "next plays the new MV";
}

TEST_F(RandomWatchTest, AFailedPickOrDontShowAgainSaysSoAndGivesItsButtonBack) {
    pool({1, 2});
    signIn();
    // The first pick fails: the toast, the next button back, the loading view down, the play
    // look in place of the start look.
    ASSERT_EQ(backgroundOf(*page_->firstBtn()), "casual_loading_btn_normal");
    server_->setFaultForType(kGet, devserver::Fault::htmlPage().once());
    navTool_.clear();
    tapPlay();
    ASSERT_TRUE(answered(kGet, 1));
    EXPECT_EQ(toastText(), kit::localizedString("nonetwork"));
    EXPECT_FALSE(loadingShown());
    EXPECT_EQ(backgroundOf(*page_->firstBtn()), "icon_pause_normal");
    EXPECT_EQ(pictureOf(*page_->firstBtn()), "video_icon_paly2_normal");
    ASSERT_FALSE(navTool_.empty());
    EXPECT_EQ(navTool_.back(), "showNavTool");
    EXPECT_FALSE(playing());

    // Don't show again fails: the toast, and the button answers again (the next MV's answer
    // is held, so only the failure can give it back).
    tap(*page_->playControlView()->playBtn());
    ASSERT_TRUE(answered(kGet, 2));
    ASSERT_TRUE(untilState(VideoPlayerStatePlay));
    server_->setFaultForType(kDelete, devserver::Fault::htmlPage().once());
    TouchDriver::wait(2.5); // the first toast goes
    ASSERT_EQ(toastText(), "");
    server_->holdAnswers(kGet);
    tap(*page_->playerControlSongView()->delBtn());
    EXPECT_FALSE(page_->playerControlSongView()->delBtn()->isEnabled());
    ASSERT_TRUE(answered(kDelete, 1));
    EXPECT_EQ(toastText(), kit::localizedString("nonetwork"));
    EXPECT_EQ(server_->heldRequestCount(), 1u);
    server_->releaseAnswers();
    ASSERT_TRUE(settleAnswers());
}

TEST_F(RandomWatchTest, UnavailableMVsAreSkippedThreeTimesInARowThenThePageWaits) {
    pool({1, 2, 3, 4, 5});
    // No MV has a stream list.
    server_->route("POST", "/mobile/*", [](const devserver::Request&) {
        return devserver::Reply::json(kit::Value(kit::Dictionary{{"info", Value("gone")}}));
    });
    // Each pick is held until the page has shown what the last MV's failure left, so every toast
    // is seen however fast the answers come.
    server_->holdAnswers(kGet);
    tapPlay();
    for (std::size_t n = 1; n <= 4; ++n) {
        ASSERT_TRUE(until([&] { return server_->heldRequestCount() == 1 && sent(kGet).size() == n; })) << n;
        if (n > 1) {
            EXPECT_EQ(toastText(), kit::localizedString("video_unavailable")) << n;
        }
        server_->releaseAnswers();
        if (n < 4) server_->holdAnswers(kGet);
    }
    ASSERT_TRUE(until([&] { return toastText() == kit::localizedString("video_error"); }));
    ASSERT_TRUE(settleAnswers());
    EXPECT_EQ(sent(kGet).size(), 4u) << "no fifth lookup";
    EXPECT_FALSE(loadingShown());
    EXPECT_FALSE(page_->isLoadingOrPlaying());
    EXPECT_EQ(VideoPlayer::sharedInstance()->state(), VideoPlayerStateIdle);
    EXPECT_EQ(backgroundOf(*page_->playControlView()->playBtn()), "casual_btn_play_normal");
    EXPECT_EQ(navTool_.back(), "showNavTool");
    // The listener asks again: a new MV.
    tap(*page_->playControlView()->playBtn());
    ASSERT_TRUE(answered(kGet, 5));
}

// ---- Leaving

TEST_F(RandomWatchTest, LeavingStopsALoadingMVAndPausesAPlayingOne) {
    pool({1, 2});
    // Loading: the lookup is cancelled with the movie player.
    profileStreams(400, 0); // never buffers: the MV stays loading
    tapPlay();
    ASSERT_TRUE(answered(kGet));
    ASSERT_TRUE(until([] { return VideoPlayer::sharedInstance()->state() == VideoPlayerStateLoading; }));
    navTool_.clear();
    const auto movie = VideoPlayer::sharedInstance()->player();
    leave();
    EXPECT_NE(VideoPlayer::sharedInstance()->player(), movie) << "stopped";
    EXPECT_EQ(VideoPlayer::sharedInstance()->state(), VideoPlayerStateIdle);
    EXPECT_FALSE(page_->isLoadingOrPlaying());
    EXPECT_EQ(navTool_, std::vector<std::string>{"showNavTool"});
    comeBack();
    EXPECT_FALSE(loadingShown()) << "the engine's replay took it down";
    EXPECT_FALSE(page_->backIV()->isHidden()) << "idle again: the cover";

    // Playing: paused, and kept paused while away.
    profileStreams(400);
    playFirst();
    leave();
    auto engine = VideoPlayer::sharedInstance();
    EXPECT_EQ(engine->state(), VideoPlayerStatePause);
    engine->play();
    EXPECT_EQ(engine->state(), VideoPlayerStatePause) << "an MV that starts while away is paused at once";
    comeBack();
    EXPECT_EQ(engine->delegate(), page_->playerContainer());
    EXPECT_FALSE(page_->firstBtn()->isHidden()) << "the resume button";
    EXPECT_EQ(page_->firstBtn()->frame(), Rect(442, 277, 133, 134));
    EXPECT_EQ(backgroundOf(*page_->firstBtn()), "icon_pause_normal");
    EXPECT_EQ(backgroundOf(*page_->firstBtn(), ControlStateHighlighted), "icon_pause_presssed");
    EXPECT_EQ(pictureOf(*page_->firstBtn()), "video_icon_paly2_normal");
    tapPlay();
    EXPECT_EQ(engine->state(), VideoPlayerStatePlay);
}

TEST_F(RandomWatchTest, ALateAnswerNeverReachesTheQueueOrTheEngineOfAnotherScreen) {
    pool({1, 2});
    server_->setFaultForType(kGet, devserver::Fault::delay(60));
    tapPlay();
    ASSERT_TRUE(env_->runUntil([&] { return sent(kGet).size() == 1; }));
    ASSERT_EQ(page_->protocolTools()->pendingRequestCount(), 1);
    leave();
    // The page's request goes with it (long before its answer could); next can ask again.
    EXPECT_TRUE(env_->runUntil([&] { return page_->protocolTools()->pendingRequestCount() == 0; }));
    EXPECT_TRUE(page_->playerControlSongView()->nextBtn()->isEnabled());
    server_->clearFaults();

    // An answer that arrives all the same, after another screen filled the one queue as a play
    // entry does, is kept for the page's next play only.
    fillQueue(VideoSourceRecommend, 3, 1);
    auto queue = PlayListManager::sharedInstance();
    kit::Value entry = server_->catalogue().videoJson(mv(2), server_->baseUrl());
    entry["cookie_id"] = "late";
    entry["num"] = 7;
    page_->protocolFinish(
        {{RandomWatchViewController::kRequestType, Value(kGet)},
         {"result", Value(kit::Dictionary{{"num", Value(1)}, {"data", Value(kit::Array{entry})}})}});
    EXPECT_EQ(queue->videoSource(), VideoSourceRecommend);
    EXPECT_EQ(queue->playList().size(), 3u);
    EXPECT_EQ(VideoPlayer::sharedInstance()->state(), VideoPlayerStateIdle);
    ASSERT_EQ(page_->listVideosArray().size(), 1u);
    EXPECT_EQ(page_->listVideosArray()[0]->flvid, mv(2).flvid);
    EXPECT_EQ(page_->totalCount(), 7);
}

TEST_F(RandomWatchTest, TheSleepTimerLeavesTheIdleLookWithTheMenuButton) {
    pool({1, 2});
    playFirst();
    EXPECT_EQ(navTool_.back(), "hideNavTool");
    const auto movie = VideoPlayer::sharedInstance()->player();
    kit::NotificationCenter::defaultCenter().post("stopTimer");
    ASSERT_TRUE(settleAnswers());
    auto engine = VideoPlayer::sharedInstance();
    EXPECT_NE(engine->player(), movie) << "stopped";
    EXPECT_EQ(engine->state(), VideoPlayerStateIdle);
    EXPECT_EQ(navTool_.back(), "showNavTool");
    EXPECT_FALSE(page_->isLoadingOrPlaying());
    EXPECT_FALSE(loadingShown());
    EXPECT_EQ(backgroundOf(*page_->playControlView()->playBtn()), "casual_btn_play_normal");
    EXPECT_EQ(pictureOf(*page_->firstBtn()), "video_icon_paly2_normal");
    // The next play asks for a new MV.
    tap(*page_->playControlView()->playBtn());
    ASSERT_TRUE(answered(kGet, 2));
    ASSERT_TRUE(untilState(VideoPlayerStatePlay));
}

TEST_F(RandomWatchTest, WithoutNetworkThePageShowsItsNoNetworkViewAndRefreshPlays) {
    pool({3});
    kit::Reachability::shared()->setForcedStatus(0);
    tapPlay();
    auto noNet = page_->noNetView();
    ASSERT_TRUE(noNet);
    EXPECT_EQ(noNet->superview(), page_->view());
    EXPECT_EQ(noNet->frame(), Rect(0, 0, 1024, 788));
    EXPECT_EQ(noNet->titleIV()->image()->name(), "casual_title_text");
    EXPECT_EQ(noNet->titleIV()->frame().x(), 50);
    EXPECT_EQ(noNet->titleIV()->frame().size, Size(159, 52));
    EXPECT_FALSE(noNet->titleIV()->isHidden());
    EXPECT_EQ(toastText(), kit::localizedString("nonetwork"));
    EXPECT_TRUE(sent(kGet).empty());

    kit::Reachability::shared()->setForcedStatus(2);
    TouchDriver::wait(3); // the overlay holds the touches for its 2 s, then fades
    EXPECT_EQ(toastText(), "");
    tap(*noNet->refreshBtn());
    EXPECT_EQ(noNet->superview(), nullptr);
    ASSERT_TRUE(answered(kGet));
    EXPECT_TRUE(untilState(VideoPlayerStatePlay));
}

TEST_F(RandomWatchTest, TheAddAndShareButtonsReachTheSongListsAndTheSharePanel) {
    pool({3});
    signIn();
    const std::string me = server_->catalogue().users.at(0).userid;
    server_->withCatalogue([&](devserver::Catalogue& c) {
        c.extras["songlists"][me] = kit::Array{kit::Dictionary{{"id", "-1"}, {"songlist_name", "默认"}}};
    });
    playFirst();
    auto store = SongListManager::sharedInstance();
    auto land = [&] {
        EXPECT_TRUE(env_->settleNetwork());
        loop_->settle();
    };
    land();
    store->forgetUserLists();
    server_->clearRequests();

    auto& add = *page_->playControlView()->likeBtn();
    page_->showControlPanel();
    tap(add); // no lists yet: they are fetched
    land();
    EXPECT_EQ(sent("get_song_list").size(), 1u);
    EXPECT_TRUE(sent("add_song").empty());
    ASSERT_EQ(store->songlists().size(), 1u);
    tap(add); // only the default list: straight in
    land();
    ASSERT_EQ(sent("add_song").size(), 1u);
    EXPECT_EQ(sent("add_song")[0].param("songlist_id"), "-1");
    EXPECT_EQ(sent("add_song")[0].param("flvid"), mv(3).flvid);
    EXPECT_FALSE(store->isSongListViewShown());
    store->doCreateSongList("开车");
    store->doCreateSongList("晚安");
    land();
    store->doGetAllSongList();
    land();
    ASSERT_EQ(store->songlists().size(), 3u);
    tap(add); // several: the popup, over the page, 277 points up
    land();
    EXPECT_TRUE(store->isSongListViewShown());
    EXPECT_EQ(store->contentView()->superview(), page_->view());
    EXPECT_EQ(store->contentView()->frame().y(), 788 - 277 - store->contentView()->frame().height());
    ASSERT_EQ(sent("get_video_song_list").size(), 1u);
    EXPECT_EQ(sent("get_video_song_list")[0].param("flvid"), mv(3).flvid);
    EXPECT_EQ(store->delegate().get(), static_cast<SongListManagerDelegate*>(page_.get()));
    EXPECT_FALSE(store->slot(0)->viewWithTag(SongListManager::kMarkTagBase)->isHidden())
        << "the default list holds the MV now";
    // The panels stay while the popup is up, and go with it.
    TouchDriver::wait(6);
    EXPECT_TRUE(page_->isPanelShown());
    kit::Analytics::shared().clearRecords();
    const Point slot = store->slot(1)->convertPointTo({55, 50}, nullptr);
    TouchDriver(window_).tap(slot.x, slot.y); // the popup adds and closes by itself
    land();
    EXPECT_EQ(sent("add_song").size(), 2u);
    EXPECT_EQ(eventIds(), std::vector<std::string>{"addFavorite"});
    EXPECT_EQ(events().at(0).label, "random");
    TouchDriver::wait(5.1);
    EXPECT_FALSE(page_->isPanelShown());
    EXPECT_FALSE(store->isSongListViewShown());

    // Share: the panel opens over the page, which pauses until it closes.
    page_->showControlPanel();
    tap(*page_->playerTitleView()->shareBtn());
    auto share = qelu::ShareView::sharedInstance();
    EXPECT_EQ(share->shareView()->superview(), page_->view());
    EXPECT_EQ(share->shareViewUIType(), 2);
    auto engine = VideoPlayer::sharedInstance();
    EXPECT_EQ(engine->state(), VideoPlayerStatePause);
    kit::NotificationCenter::defaultCenter().post("shareViewRemoveFromSuperview");
    EXPECT_EQ(engine->state(), VideoPlayerStatePlay);
}

} // namespace
} // namespace random_watch_test
