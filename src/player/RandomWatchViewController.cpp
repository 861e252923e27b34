/*
 * Plays one MV at a time on a page of its own: loadData asks the server, protocolFinish puts the
 * answer into the shared PlayListManager queue and starts the shared VideoPlayer, and the end of
 * the MV or the next button asks again. Engine reports come back through the on... methods and set
 * the big button, bars and slider. The full-screen player may use the same engine and queue, so
 * isShowRandom_ keeps a late answer from touching them while the page is off screen. viewDidLoad
 * must have built the views before a report or an answer arrives.
 */
#include "src/player/RandomWatchViewController.h"

#include "src/browse/ViewGesture.h"
#include "src/offline/OfflineViewController.h"
#include "src/player/AutoScrollLabel.h"
#include "src/player/PlayListManager.h"
#include "src/player/VideoPlayer.h"
#include "src/player/VideoPlayerBottomPanel.h"
#include "src/player/VideoPlayerState.h"
#include "src/player/VideoSource.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/TextHUD.h"
#include "src/protocol/Tools.h"
#include "src/share/ShareView.h"

#include "kit/base/Shared.h"
#include "kit/base/Strings.h"
#include "kit/base/Text.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace qelu {

using namespace kit::ui;
using kit::Value;


namespace {

const Rect kPageFrame{0, 0, 1024, 788};
const Rect kVideoFrame{0, 0, 1024, 642};
const Point kCoverOrigin{0, 20};
const Rect kStartLookFrame{416, 250, 192, 192};
const Rect kResumeLookFrame{442, 277, 133, 134};
const Point kSongViewOrigin{0, 630};
constexpr double kSliderX = 127;
// Where the slider is created; the first viewWillAppear moves it to kSliderShownY through
// showControlPanel.
constexpr double kSliderMadeY = 600;
const Rect kNoNetFrame{0, 0, 1024, 788};
constexpr double kNoNetTitleX = 50;
const Size kNoNetTitleSize{159, 52};
constexpr double kHudHideDelay = 2.0;
constexpr double kCoverFadeDuration = 1.5;
constexpr double kCoverTransitionDuration = 0.5;

// Also the name of the delayed call: scheduleHide books under it and cancelHide cancels by it, so
// the two must keep the same text.
constexpr const char* kHideControlPanel = "hideControlPanel";
constexpr const char* kStopTimer = "stopTimer";
constexpr const char* kShareViewRemoved = "shareViewRemoveFromSuperview";
constexpr const char* kCookieKey = "cookie_id";
constexpr const char* kFavDbidKey = "fav_like_video_dbid";
constexpr const char* kDeleteDbidKey = "delete_like_video_dbid";
constexpr const char* kLikePressed = "casual_btn_love_pressed";
constexpr const char* kLikeNormal = "casual_btn_love_normal";

void setPictures(Button& button, const char* normal, const char* pressed) {
    button.setImage(normal ? Image::named(normal) : nullptr, ControlStateNormal);
    button.setImage(pressed ? Image::named(pressed) : nullptr, ControlStateHighlighted);
}

void setBackgrounds(Button& button, const char* normal, const char* pressed) {
    button.setBackgroundImage(Image::named(normal), ControlStateNormal);
    button.setBackgroundImage(Image::named(pressed), ControlStateHighlighted);
}

void post(const char* name) {
    kit::NotificationCenter::defaultCenter().post(name);
}

std::shared_ptr<VideoPlayer> engine() {
    return VideoPlayer::sharedInstance();
}

VideoPtr playingVideo() {
    return PlayListManager::sharedInstance()->playingVideo();
}

void placeAt(View& view, double x, double y) {
    const Rect f = view.frame();
    view.setFrame({x, y, f.width(), f.height()});
}

// A dictionary under `key` of a dictionary value, or nullptr.
const kit::Value* child(const kit::Value* parent, std::string_view key) {
    // A null or non-dictionary parent gives nullptr, so lookups can be nested without checks
    // between them. The value found can be of another kind than a dictionary, as "code" is, so
    // callers test it themselves.
    return parent && parent->isDictionary() ? parent->find(key) : nullptr;
}

// A reply's "result"."error" dictionary, or nullptr.
const kit::Value* replyError(const kit::Dictionary& result) {
    const kit::Value* error = child(kit::find(result, "result"), "error");
    return error && error->isDictionary() ? error : nullptr;
}

// Stores the "dbid" an answer carries under `key`.
void storeDbid(const kit::Dictionary& result, const char* key) {
    // An answer without a "dbid" leaves the stored one in place for the next request.
    if (const kit::Value* dbid = child(replyError(result), "dbid"))
        StorageTools::saveValueWithKey(key, *dbid);
}

} // namespace

// The interface "RandomWatchViewController": the page, the cover over the video and the big
// play button over the cover.
struct RandomWatchViewControllerOutlets {
    static InterfaceObjects build(const std::shared_ptr<RandomWatchViewController>& owner) {
        auto view = std::make_shared<View>(kPageFrame);
        view->setBackgroundColor(Color::black());
        auto cover = std::make_shared<ImageView>(Rect(kCoverOrigin.x, kCoverOrigin.y, 0, 0));
        auto picture = Image::named("casual_cover");
        cover->setImage(picture);
        // The cover takes the size of its picture; without the picture it stays 0 by 0 and covers
        // nothing.
        if (picture)
            cover->setFrame({kCoverOrigin.x, kCoverOrigin.y, picture->size().width, picture->size().height});
        cover->setUserInteractionEnabled(true);
        auto big = Button::buttonWithType(ButtonType::Custom);
        big->setFrame(kStartLookFrame);
        view->addSubview(cover);
        view->addSubview(big);
        if (owner) {
            owner->backIV_ = cover;
            owner->firstBtn_ = big;
        }
        return {{view}};
    }
};

namespace {
const InterfaceRegistration
    kRegistration(RandomWatchViewController::kNibName, [](const std::shared_ptr<Responder>& owner) {
        return RandomWatchViewControllerOutlets::build(
            std::dynamic_pointer_cast<RandomWatchViewController>(owner));
    });
} // namespace

RandomWatchViewController::RandomWatchViewController() : ViewController(kNibName) {}

RandomWatchViewController::~RandomWatchViewController() {
    kit::RunLoop::main().cancelDelayedCalls(this);
    kit::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

std::shared_ptr<RandomWatchViewController> RandomWatchViewController::self() {
    return std::static_pointer_cast<RandomWatchViewController>(sharedFromThis());
}

// ---- Life cycle

void RandomWatchViewController::viewDidLoad() {
    auto me = self();
    auto page = view();

    playerContainer_ = PlayerContainer::fromInterface(me);
    playerContainer_->setFrame(kVideoFrame);
    page->addSubview(playerContainer_);
    playerContainer_->setPlayerContainerDelegate(me);

    playControlView_ = PlayControlView::fromInterface(me);
    playControlView_->setPlayControlViewDelegate(me);
    playControlView_->initUI();
    placeAt(*playControlView_, 0, kBarShownY);
    page->addSubview(playControlView_);

    playerTitleView_ = PlayerTitleView::fromInterface(me);
    playerTitleView_->setPlayerTitleDelegate(me);
    playerTitleView_->initUI();
    placeAt(*playerTitleView_, 0, 0);
    page->addSubview(playerTitleView_);

    protocolTools_ = std::make_shared<ProtocolTools>();
    protocolTools_->setDelegate(me);
    listVideosArray_.clear();

    slider_ = MSlider::fromInterface(me);
    slider_->setDelegate(me);
    placeAt(*slider_, kSliderX, kSliderMadeY);
    page->addSubview(slider_);
    slider_->initUI();

    playerControlSongView_ = PlayerControlSongView::fromInterface(me);
    placeAt(*playerControlSongView_, kSongViewOrigin.x, kSongViewOrigin.y);
    playerControlSongView_->initUI();
    playerControlSongView_->setPlayerControlSongViewDelegate(me);
    page->addSubview(playerControlSongView_);

    addGestureFormSelf(*playerContainer_);
    addGestureFormSelf(*playerControlSongView_);

    // The actions below hold the page weakly: it owns the button and the recogniser, which would
    // otherwise keep it alive.
    std::weak_ptr<RandomWatchViewController> weak = me;
    firstBtn_->addTarget(
        weak, "playVideo",
        [weak](Control&, const Touch*) {
            if (auto p = weak.lock()) p->playVideo();
        },
        ControlEventTouchUpInside);
    // isAllowPlay_ stays false until the first playVideo, so an MV fetched by the next button
    // before that is queued without being started.
    isLoadingOrPlaying_ = isAllowPlay_ = isPause_ = isOperateSlider_ = isOperateCollect_ = false;
    isPauseBeforeAlert_ = isShowLoginView_ = isShowRandom_ = false;

    // Both came with the interface and so lie under the views added above. The cover is raised
    // first, then the button, which leaves the button on top.
    page->bringSubviewToFront(backIV_.get());
    page->bringSubviewToFront(firstBtn_.get());
    coverTap_ = std::make_shared<TapGestureRecognizer>();
    coverTap_->addTarget(weak, "playVideo", [weak](GestureRecognizer&) {
        if (auto p = weak.lock()) p->playVideo();
    });
    coverTap_->setDelegate(std::static_pointer_cast<GestureRecognizerDelegate>(me));
    backIV_->setExclusiveTouch(true);
    backIV_->addGestureRecognizer(coverTap_);
    addGestureFormSelf(*backIV_);
    // The engine's replay of its state reaches the page: only once every view stands.
    playerContainer_->viewLoad();
}

void RandomWatchViewController::observe() {
    auto& center = kit::NotificationCenter::defaultCenter();
    // Registering again starts from nothing, so a page that appears twice in a row does not handle
    // a notification twice.
    center.removeObserver(static_cast<const void*>(this));
    std::weak_ptr<RandomWatchViewController> weak = self();
    auto on = [&](const char* name, void (RandomWatchViewController::*handler)()) {
        // The closure copies weak and handler, because it is kept after this function and its
        // locals are gone.
        center.addObserver(weak, name, nullptr, [weak, handler](const kit::Notification&) {
            if (auto p = weak.lock()) ((*p).*handler)();
        });
    };
    on(kStopTimer, &RandomWatchViewController::stopTimer);
    on(kShareViewRemoved, &RandomWatchViewController::loginViewDismiss);
    on(kit::ApplicationDidBecomeActiveNotification, &RandomWatchViewController::becomeActive);
}

void RandomWatchViewController::viewWillAppear(bool /*animated*/) {
    kit::Analytics::shared().beginLogPageView(kPageName);
    // Set before viewAppear: onPlayerEnterPlayState pauses the engine when it finds this false.
    isShowRandom_ = true;
    observe();
    playerContainer_->viewAppear();
    if (engine()->state() == VideoPlayerStateIdle) {
        placeAt(*backIV_, kCoverOrigin.x, kCoverOrigin.y);
        backIV_->setHidden(false);
        firstBtn_->setHidden(false);
        changeBigIconPlay(true);
    }
    showControlPanel();
    SongListManager::sharedInstance()->getSongListsIfMissing();
}

void RandomWatchViewController::viewWillDisappear(bool /*animated*/) {
    kit::Analytics::shared().endLogPageView(kPageName);
    post("showNavTool");
    kit::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
    isShowRandom_ = false;
    auto e = engine();
    isPause_ = e->state() == VideoPlayerStatePause;
    // An engine neither playing nor paused is stopped, since a load finishing later would start
    // sound for a page that has left. Clearing isLoadingOrPlaying_ keeps the check below from
    // pausing the stopped engine.
    if (e->state() != VideoPlayerStatePlay && e->state() != VideoPlayerStatePause) {
        e->stop();
        isLoadingOrPlaying_ = false;
    }
    if (isLoadingOrPlaying_) engine()->pause();
    // An MV asked for now would land in whatever plays next, here or in the full-screen player:
    // the request goes, and next can ask again.
    protocolTools_->cancelProtocolRequest(kGetLikeVideo, kRequestType);
    playerControlSongView_->nextBtn()->setEnabled(true);
    cancelHide();
    releaseSongListStore();
}

void RandomWatchViewController::viewDidUnload() {
    playerContainer_.reset();
    playControlView_.reset();
    slider_.reset();
    playerControlSongView_.reset();
    playerTitleView_.reset();
    backIV_.reset();
    firstBtn_.reset();
    noNetView_.reset();
    listVideosArray_.clear();
}

// ---- Playing

void RandomWatchViewController::playVideo() {
    unavailableSkips_ = 0;
    // A hidden cover means playback was started from this page before, and the button goes at
    // once. Otherwise hiding it is left to the end of the fade, 1.5 s later.
    if (backIV_->isHidden()) {
        firstBtn_->setHidden(true);
    } else {
        std::weak_ptr<RandomWatchViewController> weak = self();
        ViewAnimation::animate(
            kCoverFadeDuration,
            [&] {
                view()->layer().addAnimation(
                    Tools::getCATransition(kCoverTransitionDuration, "fade", "fromBottom",
                                           std::static_pointer_cast<LayerAnimationDelegate>(self())),
                    "show");
            },
            [weak](bool) {
                if (auto p = weak.lock(); p && p->firstBtn_) p->firstBtn_->setHidden(true);
            });
    }
    backIV_->setHidden(true);
    isAllowPlay_ = true;
    if (noNetView_ && Tools::isNetworkAvailable()) noNetView_->removeFromSuperview();
    // Takes the shared queue back for this page, since the full-screen player may have filled it
    // meanwhile. Before the first answer the list is empty, and with an idle engine the code below
    // asks for an MV.
    setPlayListManager(0);
    auto e = engine();
    // An engine that is not idle already has its MV, so it goes on without a new request.
    if (e->state() != VideoPlayerStateIdle) {
        isPause_ = !isPause_;
        e->play();
    } else {
        loadData();
    }
}

void RandomWatchViewController::setPlayListManager(int index) {
    auto queue = PlayListManager::sharedInstance();
    // Source, count and list go in before the index, the order PlayerEntrySequence::fillQueue uses
    // too, because setting the index reads the source and the list.
    queue->setVideoSource(VideoSourceRandom);
    queue->setTotalcount(totalCount_);
    queue->replacePlayList(listVideosArray_);
    queue->setPlayingItemIndex(index);
}

std::optional<Value> RandomWatchViewController::stored(const char* key) {
    return StorageTools::valueForKey(key);
}

void RandomWatchViewController::send(const char* type, kit::Params params) {
    // The type travels beside the parameters under kRequestType and comes back with the answer,
    // where protocolFinish and protocolError sort by it; viewWillDisappear cancels by it.
    protocolTools_->requestProtocolSignWithParams(std::move(params).dictionary(),
                                                  {{kRequestType, Value(type)}});
}

void RandomWatchViewController::loadData() {
    // Offline nothing is sent, and the next button stays enabled for another try.
    if (!Tools::isNetworkAvailable()) {
        initNoNetView();
        showHUD(kit::localizedString("nonetwork"));
        return;
    }
    // nextVideo and the delete button call this before they stop the engine, so a playing or
    // paused MV does not get the loading screen here.
    const int state = engine()->state();
    if (state != VideoPlayerStatePlay && state != VideoPlayerStatePause) playerContainer_->showLoadingView();
    playerControlSongView_->goodBtn()->setImage(Image::named(kLikeNormal), ControlStateNormal);
    // Keeps a second tap from asking again: the button comes back with the answer, the error or
    // the page leaving, whichever is first.
    playerControlSongView_->nextBtn()->setEnabled(false);

    const auto hex = StorageTools::stringForKey("user_hex");
    // A missing or empty "user_hex" counts as signed out, and fixed words are sent in place of the
    // stored user.
    const bool signedOut = !hex || hex->empty();
    kit::Params params{
        {"type", Value(kGetLikeVideo)}, {"app_type", Value("ipad")}, {"cookie_id", stored(kCookieKey)}};
    params.add("user_id", signedOut ? std::optional<Value>(Value("userID")) : stored("userid"));
    params.add("user_hex", signedOut ? std::optional<Value>(Value("userHex")) : stored("user_hex"));
    send(kGetLikeVideo, std::move(params));
}

void RandomWatchViewController::nextVideo() {
    loadData();
    engine()->stop();
}

// ---- Like, don't show again, next

void RandomWatchViewController::clickGoodBtnDelegate() {
    hideControlPanel();
    if (!Tools::isLogined()) {
        showAlert(kLoginAlertText, kLoginAlertTag);
        return;
    }
    goodSong();
}

void RandomWatchViewController::setLikePicture(const Text& isLike) {
    playerControlSongView_->goodBtn()->setImage(Image::named(isLike == "like" ? kLikePressed : kLikeNormal),
                                                ControlStateNormal);
}

void RandomWatchViewController::goodSong() {
    auto video = playingVideo();
    // Off until the answer, because likeVideo_ and likeBefore_ have room for one pending tap.
    playerControlSongView_->goodBtn()->setEnabled(false);
    // Remembered apart from the queue: by the time the answer comes another MV may be playing.
    likeVideo_ = video;
    likeBefore_ = video ? video->isLike : std::nullopt;
    const bool unlike = video && video->isLike == "like";
    const char* action = unlike ? "dislike" : "like";
    // The new state is shown at once, ahead of the server. An MV at "like" sends "dislike" and
    // gets the normal heart; one at "dislike", or with no value, sends "like" and gets the pressed
    // heart.
    if (video) video->isLike = action;
    setLikePicture(std::string(action));
    auto dbid = stored(kFavDbidKey);
    kit::Params params{{"type", Value(kFavLikeVideo)},
                       {"app_type", Value("ipad")},
                       {"user_id", stored("userid")},
                       {"action", Value(action)},
                       {"user_hex", stored("user_hex")}};
    params.add("flvid", video && video->flvid ? std::optional<Value>(*video->flvid) : std::nullopt);
    params.add("cookie_id", stored(kCookieKey));
    params.add("dbid", Value(dbid ? dbid->stringWithObject().value_or("") : ""));
    send(kFavLikeVideo, std::move(params));
}

void RandomWatchViewController::revertLike() {
    // The heart shows what the server knows: the tap's change goes when the like did not.
    if (likeVideo_) likeVideo_->isLike = likeBefore_;
    // The heart belongs to the MV on play, so it is redrawn if that is still the one tapped.
    if (likeVideo_ == playingVideo()) setLikePicture(likeBefore_);
}

void RandomWatchViewController::clickDelBtnDelegate() {
    // Left set by an open song list, this flag would make hideControlPanel return at once.
    isOperateCollect_ = false;
    hideControlPanel();
    if (!Tools::isLogined()) {
        showAlert(kLoginAlertText, kLoginAlertTag);
        return;
    }
    // Goes first, as it reads the playing MV from the queue, which the answer to loadData
    // replaces.
    delSong();
    loadData();
    engine()->stop();
}

void RandomWatchViewController::delSong() {
    playerControlSongView_->delBtn()->setEnabled(false);
    auto video = playingVideo();
    auto dbid = stored(kDeleteDbidKey);
    kit::Params params{{"type", Value(kDeleteLikeVideo)},
                       {"app_type", Value("ipad")},
                       {"user_id", stored("userid")},
                       {"user_hex", stored("user_hex")}};
    params.add("flvid", video && video->flvid ? std::optional<Value>(*video->flvid) : std::nullopt);
    params.add("cookie_id", stored(kCookieKey));
    params.add("dbid", Value(dbid ? dbid->stringWithObject().value_or("") : ""));
    send(kDeleteLikeVideo, std::move(params));
}

void RandomWatchViewController::clickNextBtnDelegate() {
    isOperateCollect_ = false;
    hideControlPanel();
    nextVideo();
}

// ---- Answers

void RandomWatchViewController::protocolFinish(const kit::Dictionary& result) {
    const auto type = kit::stringAt(result, kRequestType);
    if (type == kGetLikeVideo) {
        playerControlSongView_->nextBtn()->setEnabled(true);
        const kit::Value* data = child(kit::find(result, "result"), "data");
        // The first entry of "data" is used. A reply without one returns below with the queue
        // unchanged, and the next button is already enabled for another try.
        const kit::Value* entry = data && data->isArray() ? data->at(0) : nullptr;
        if (!entry || !entry->isDictionary()) return;
        const kit::Value* cookie = entry->find(kCookieKey);
        // Goes back to the server with later requests, which read it through stored.
        StorageTools::saveValueWithKey(kCookieKey, cookie ? std::optional<Value>(*cookie) : std::nullopt);
        // Replaced, not appended: the page's list holds one MV, so index 0 below is the one just
        // received.
        listVideosArray_ = {Video::videoWithDictionary(*entry)};
        const kit::Value* num = entry->find("num");
        totalCount_ = num ? num->intValue() : 0;
        // Off screen the queue and the engine may belong to the full-screen player: the MV waits
        // for the next play here.
        if (!isShowRandom_) return;
        setPlayListManager(0);
        auto video = playingVideo();
        if (video && video->flvid && isAllowPlay_) engine()->play();
    } else if (type == kFavLikeVideo) {
        playerControlSongView_->goodBtn()->setEnabled(true);
        storeDbid(result, kFavDbidKey);
        const kit::Value* error = replyError(result);
        const kit::Value* code = child(error, "code");
        // Zero may come as a number or as text. An answer with no such code counts as a failure
        // and undoes the tap.
        if (code && (code->isNumber() || code->isString()) && code->intValue() == 0) {
            // The action in the answer decides: "dislike" stays "dislike", and other or missing
            // text becomes "like".
            if (likeVideo_)
                likeVideo_->isLike =
                    kit::stringAt(*error->dictionary(), "action") == "dislike" ? "dislike" : "like";
        } else {
            revertLike();
        }
        likeVideo_.reset();
    } else if (type == kDeleteLikeVideo) {
        playerControlSongView_->delBtn()->setEnabled(true);
        storeDbid(result, kDeleteDbidKey);
    }
}

void RandomWatchViewController::protocolError(const kit::Dictionary& error) {
    Tools::showToast(kit::localizedString("nonetwork"), view());
    const auto type = kit::stringAt(error, kRequestType);
    if (type == kGetLikeVideo) {
        playerControlSongView_->nextBtn()->setEnabled(true);
        // No MV will follow to replace the loading screen loadData may have laid, so it is taken
        // away here.
        playerContainer_->removeLoadingView();
        playButtonWithPlay();
    } else if (type == kFavLikeVideo) {
        playerControlSongView_->goodBtn()->setEnabled(true);
        revertLike();
        likeVideo_.reset();
    } else if (type == kDeleteLikeVideo) {
        playerControlSongView_->delBtn()->setEnabled(true);
    }
}

// ---- The end of an MV and seeking

void RandomWatchViewController::obtainPlayTimePersent(float p) {
    // While a finger moves the knob, playback must not pull it back, nor end the MV.
    if (slider_->isChanging()) return;
    if (p > 0.001f) slider_->changePlayPos(p);
    auto video = playingVideo();
    // The duration is text in milliseconds. For "200000", d is 200; at p = 0.992 k is 198 and the
    // MV goes on, at p = 0.996 k is 199 and the next one is asked for, within the last second.
    const int d = (video && video->duration ? kit::text::intValue(*video->duration) : 0) / 1000;
    const int k = int(float(d) * p);
    if (d - k > 1) return;
    isOperateCollect_ = false;
    hideControlPanel();
    engine()->stop();
    loadData();
}

void RandomWatchViewController::obtainPlayableDurationPersent(float p) {
    slider_->changeCachePos(p);
}

void RandomWatchViewController::updatePlayPos(float fraction, bool isEnd) {
    // NaN fails the comparisons inside clamp and would pass through it, so it is turned into 0
    // first.
    const float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    auto video = playingVideo();
    const double duration = video && video->duration ? kit::text::doubleValue(*video->duration) : 0;
    // Milliseconds to seconds: halfway through 240000 gives 0.5 * 240000 * 0.001 = 120.
    const double t = double(f) * duration * 0.001;
    // While the drag lasts the shown time follows the knob; the engine seeks when it ends.
    if (!isEnd) {
        playControlView_->onPlaybackTimeChange(t);
        return;
    }
    engine()->setCurrentPlaybackTime(t);
    autoHideControlPanel();
}

// ---- Engine reports

void RandomWatchViewController::onPlayerEnterIdleState() {
    isLoadingOrPlaying_ = false;
    slider_->changePlayPos(0);
    slider_->changeCachePos(0);
    playButtonWithPlay();
    playControlView_->onPlayerEnterIdleState();
    playerTitleView_->shareBtn()->setEnabled(false);
}

void RandomWatchViewController::onPlayerEnterGettingUrlState() {
    if (auto video = playingVideo()) {
        playerTitleView_->titleLabel()->setSongName(video->title.value_or(""), video->singer.value_or(""));
        playerTitleView_->nameLabel()->setText(video->singer.value_or(""));
    }
    isLoadingOrPlaying_ = true;
    playButtonWithPause();
    playControlView_->onPlayerEnterGettingUrlState();
    playerTitleView_->shareBtn()->setEnabled(false);
}

void RandomWatchViewController::onPlayerEnterLoadingState() {
    isLoadingOrPlaying_ = true;
    playButtonWithPause();
    playControlView_->onPlayerEnterLoadingState();
    playerTitleView_->shareBtn()->setEnabled(false);
}

void RandomWatchViewController::onPlayerEnterPlayState() {
    // An MV that plays ends the run, so the limit counts unavailable ones in a row.
    unavailableSkips_ = 0;
    // Share is switched on here and off in the idle, address and loading reports; a pause leaves
    // it as it was.
    playerTitleView_->shareBtn()->setEnabled(true);
    isLoadingOrPlaying_ = true;
    playButtonWithPause();
    playControlView_->onPlayerEnterPlayState();
    // An engine that gets going while the page is off screen is paused again at once.
    if (!isShowRandom_) engine()->pause();
}

void RandomWatchViewController::onPlayerEnterPauseState() {
    // Shown here because playButtonWithPlay changes the look of the button, not whether it is
    // hidden.
    firstBtn_->setHidden(false);
    playButtonWithPlay();
    playControlView_->onPlayerEnterPauseState();
}

void RandomWatchViewController::onPlaybackTimeChange(double seconds) {
    playControlView_->onPlaybackTimeChange(seconds);
}

// The cached part is drawn from obtainPlayableDurationPersent instead.
void RandomWatchViewController::onPlayCacheDurationChange(double /*seconds*/) {}

void RandomWatchViewController::onFailGetPlayUrl(int /*type*/) {
    isLoadingOrPlaying_ = false;
}

void RandomWatchViewController::onNetworkDisable() {
    isLoadingOrPlaying_ = false;
    engine()->pause();
    playButtonWithPlay();
}

void RandomWatchViewController::onVideoUnavailable() {
    // Skips ahead by itself up to kMaxUnavailableSkips times in a row; the report after that ends
    // the run, so a series of unavailable MVs cannot keep requests going without end.
    if (unavailableSkips_ < kMaxUnavailableSkips) {
        ++unavailableSkips_;
        nextVideo();
        return;
    }
    // Nothing playable for a while: stop asking until the listener does.
    unavailableSkips_ = 0;
    engine()->stop();
    playerContainer_->onPlayerEnterIdleState();
    Tools::showToast(kit::localizedString("video_error"), view());
}

// ---- Looks

void RandomWatchViewController::changeBigIconPlay(bool start) {
    if (start) {
        firstBtn_->setFrame(kStartLookFrame);
        setBackgrounds(*firstBtn_, "casual_loading_btn_normal", "casual_loading_btn_pressed");
        setPictures(*firstBtn_, nullptr, nullptr);
    } else {
        firstBtn_->setFrame(kResumeLookFrame);
        setBackgrounds(*firstBtn_, "icon_pause_normal", "icon_pause_presssed");
    }
}

void RandomWatchViewController::playButtonWithPlay() {
    changeBigIconPlay(false);
    setPictures(*firstBtn_, "video_icon_paly2_normal", "video_icon_paly2_pressed");
    post("showNavTool");
}

void RandomWatchViewController::playButtonWithPause() {
    firstBtn_->setHidden(true);
    setPictures(*firstBtn_, "video_icon_pause_normal", "video_icon_pause_pressed");
    post("hideNavTool");
}

// ---- The panels

bool RandomWatchViewController::isPanelShown() const {
    // The bar's place on the page is the state, with no flag beside it: hiding moves it down past
    // kBarShownY. Before the views exist the answer is false.
    return playControlView_ && playControlView_->frame().y() <= kBarShownY;
}

void RandomWatchViewController::moveControlPanel(bool shown) {
    ViewAnimation::beginAnimations(shown ? "showControlPanel" : kHideControlPanel);
    ViewAnimation::setAnimationDuration(kPanelAnimationDuration);
    // Slider, bar and title move in one animation. The slider keeps its own x; the other two go to
    // 0.
    placeAt(*slider_, slider_->frame().x(), shown ? kSliderShownY : kSliderHiddenY);
    placeAt(*playControlView_, 0, shown ? kBarShownY : kBarHiddenY);
    placeAt(*playerTitleView_, 0, shown ? kTitleShownY : kTitleHiddenY);
    ViewAnimation::commitAnimations();
}

void RandomWatchViewController::showControlPanel() {
    moveControlPanel(true);
    autoHideControlPanel();
}

void RandomWatchViewController::cancelHide() {
    kit::RunLoop::main().cancelDelayedCalls(this, kHideControlPanel);
}

void RandomWatchViewController::scheduleHide() {
    // Dropping the pending call first restarts the full delay and leaves one call waiting.
    cancelHide();
    std::weak_ptr<RandomWatchViewController> weak = self();
    kit::RunLoop::main().performAfterDelay(weak, kHideControlPanel, kAutoHideDelay, [weak] {
        if (auto p = weak.lock()) p->hideControlPanel();
    });
}

void RandomWatchViewController::autoHideControlPanel() {
    // With the flag still set, the call booked here would find hideControlPanel refusing to hide.
    isOperateCollect_ = false;
    scheduleHide();
}

void RandomWatchViewController::hideControlPanel() {
    // Set by showSongListView while the popup is open: the panel stays, and no new hide is booked
    // from here until something clears the flag.
    if (isOperateCollect_) return;
    // During a voice change the hide is put off by another delay, so the control does not slide
    // away under the finger.
    if (isOperateSlider_) {
        autoHideControlPanel();
        return;
    }
    // Only an open popup is closed: closing a hidden one would call back into the hide timer,
    // which would then run every five seconds for as long as the page is up.
    if (auto store = SongListManager::sharedInstance(); store->isSongListViewShown())
        store->dismissSongListView();
    moveControlPanel(false);
}

void RandomWatchViewController::touchesBegan(const Touch& touch) {
    const Point p = touch.locationInView(view().get());
    // Below the video lie the opinion buttons, whose touches are not meant for the panel.
    if (p.y >= kVideoHeight) return;
    auto hit = touch.view();
    // A touch on a bar keeps the panel up for a fresh delay; elsewhere on the video, or with no
    // view known, it goes on to onTouchPlay, which toggles the panel.
    const bool onBars =
        hit && (hit->isDescendantOf(playControlView_.get()) || hit->isDescendantOf(playerTitleView_.get()));
    if (onBars) {
        autoHideControlPanel();
        return;
    }
    onTouchPlay();
}

void RandomWatchViewController::onTouchPlay() {
    if (isShowLoginView_) return;
    if (playControlView_->frame().y() > kBarShownY) {
        showControlPanel();
    } else {
        isOperateCollect_ = false;
        hideControlPanel();
    }
}

void RandomWatchViewController::onVoiceChangedIsEnd(bool isEnd) {
    isOperateSlider_ = !isEnd;
}

// ---- Song lists

void RandomWatchViewController::clickLikeBtnINPlayControlView() {
    if (!Tools::isLogined()) {
        showAlert(kLoginAlertText, kLoginAlertTag);
        return;
    }
    auto store = SongListManager::sharedInstance();
    // With no list yet, they are fetched and this tap adds nothing; with one, the MV goes straight
    // into the default list; from two on the popup opens instead.
    const std::size_t lists = store->songlists().size();
    if (lists == 0) {
        store->doGetAllSongList();
    } else if (lists < 2) {
        auto video = playingVideo();
        if (video && video->flvid && !video->flvid->empty()) store->doAddSongToDefaultSongList(*video->flvid);
    } else {
        showSongListView();
    }
}

void RandomWatchViewController::releaseSongListStore() {
    auto store = SongListManager::sharedInstance();
    // The store is shared, so it is detached just when this page is still its delegate; another
    // screen that took it over keeps it. The cast picks the delegate base, whose address can
    // differ from this.
    if (store->delegate().get() == static_cast<SongListManagerDelegate*>(this)) store->setDelegate({});
}

void RandomWatchViewController::showSongListView() {
    // Set for both ways: closing clears it again in autoHideControlPanel, while opening leaves it
    // set, so the hide booked at the end does not close the popup.
    isOperateCollect_ = true;
    cancelHide();
    auto store = SongListManager::sharedInstance();
    if (store->isSongListViewShown()) {
        store->dismissSongListView();
        releaseSongListStore();
        autoHideControlPanel();
    } else {
        store->showSongListView(view(), kSongListBottomOffset);
        auto video = playingVideo();
        if (video && video->flvid && !video->flvid->empty()) store->doCheckVideo(*video->flvid);
        store->setDelegate(self());
    }
    scheduleHide();
}

// ---- Share and the login sheet

void RandomWatchViewController::clickShare() {
    cancelHide();
    ShareView::sharedInstance()->showWithViewControllerWithUIType(self(), 2);
    auto e = engine();
    // Noted before the pause below, so that loginViewDismiss does not start an MV the user had
    // already paused.
    if (e->state() == VideoPlayerStatePause) isPauseBeforeAlert_ = true;
    e->pause();
}

void RandomWatchViewController::showAlert(const std::string& /*message*/, int /*tag*/) {
    auto e = engine();
    if (e->state() == VideoPlayerStatePause) isPauseBeforeAlert_ = true;
    // The account view is shown in its login type; message and tag are not used.
    AccountLogicView::sharedInstance()->initAccountLogicViewWithController(self(),
                                                                           AccountLogicView::kTypeLogin);
    isShowLoginView_ = true;
    engine()->pause();
}

void RandomWatchViewController::loginViewDismiss() {
    auto e = engine();
    // Also runs when the share view goes, by way of observe. Resumes what clickShare or showAlert
    // paused, unless it was paused before them.
    if (e->state() == VideoPlayerStatePause && !isPauseBeforeAlert_) e->play();
    isPauseBeforeAlert_ = false;
    isShowLoginView_ = false;
}

void RandomWatchViewController::clickAlert(MyAlertView& alertView, int type) {
    if (alertView.tagAlert() != kLoginAlertTag) return;
    if (type == 1) {
        if (!isPauseBeforeAlert_) engine()->play();
        isPauseBeforeAlert_ = false;
    } else {
        showAlert(kLoginAlertText, kLoginAlertTag);
    }
}

// ---- Notifications

void RandomWatchViewController::stopTimer() {
    engine()->stop();
    // The engine goes quiet on stop: the page puts itself in its idle look, and the main menu
    // the pause look hid comes back.
    playerContainer_->onPlayerEnterIdleState();
}

void RandomWatchViewController::becomeActive() {
    playerTitleView_->titleLabel()->readjustLabels();
}

// ---- No network

void RandomWatchViewController::initNoNetView() {
    // Built once and reused, so the delegate and the gestures are attached a single time.
    if (!noNetView_) {
        noNetView_ = NoNetView::fromInterface(self());
        noNetView_->setNoNetViewDelegate(self());
        noNetView_->initUI();
        addGestureFormSelf(*noNetView_);
    }
    noNetView_->setFrame(kNoNetFrame);
    auto title = noNetView_->titleIV();
    title->setImage(Image::named("casual_title_text"));
    title->setFrame({kNoNetTitleX, title->frame().y(), kNoNetTitleSize.width, kNoNetTitleSize.height});
    title->setHidden(false);
    view()->addSubview(noNetView_);
}

void RandomWatchViewController::showHUD(const std::string& text) {
    if (text.empty() || text == " ") return;
    // Older messages go without animation, on the page and on the window, so that two do not
    // overlap.
    ProgressHUD::hideAllHUDsForView(*view(), false);
    if (auto window = keyWindow()) ProgressHUD::hideAllHUDsForView(*window, false);
    auto hud = showTextHUD(*view(), text);
    hud->removeFromSuperViewOnHide = true;
    hud->hide(true, kHudHideDelay);
}

void RandomWatchViewController::clickDownload() {
    presentViewController(std::make_shared<OfflineViewController>(), true);
}

bool RandomWatchViewController::gestureRecognizerShouldReceiveTouch(GestureRecognizer& /*recognizer*/,
                                                                    const Touch& touch) {
    // A touch that lands on a table view is left to the table; a touch with no view passes, since
    // the cast of null is null.
    return !std::dynamic_pointer_cast<TableView>(touch.view());
}

} // namespace qelu
