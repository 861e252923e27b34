// The song-list popup and the drag-to-add: the half of SongListManager that faces the screens.

#include "src/songlists/SongListManager.h"

#include "src/model/Video.h"
#include "src/player/PlayListManager.h"
#include "src/player/PlayerEntrySequence.h"
#include "src/player/VideoPlayerViewController.h"
#include "src/player/VideoSource.h"
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/songlists/SongListPopView.h"

#include "kit/base/Strings.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"

#include <algorithm>
#include <cmath>

namespace qelu {

using namespace kit::ui;

namespace {

// The two action names are used both to add and to remove a target in reloadData; the pair must
// match, or an old action would stay on the button beside the new one.
constexpr const char* kSelectAction = "songlistSelected";
constexpr const char* kPlayAction = "playButtonPressed";
constexpr const char* kPopInKey = "exChangeOut";
// Handed to the player as totalcount for whichever list is played; the list's own num is not used
// there.
constexpr int kSongListTotal = 150;

// Looks at direct subviews only. A view that carries the tag but is not a Button is passed over
// and the search goes on, so null means that no direct child is a button with that tag.
std::shared_ptr<Button> buttonIn(const View& slot, int tag) {
    for (const auto& sub : slot.subviews())
        if (sub->tag() == tag)
            if (auto button = std::dynamic_pointer_cast<Button>(sub)) return button;
    return nullptr;
}

std::shared_ptr<View> viewIn(const View& slot, int tag) {
    for (const auto& sub : slot.subviews())
        if (sub->tag() == tag) return sub;
    return nullptr;
}

} // namespace

// ---- State

bool SongListManager::isSongListViewShown() const {
    // Being in a view tree is the test, so this stays true while the closing shrink runs and turns
    // false when animationDidStop takes the popup out.
    return contentView_ && contentView_->superview() != nullptr;
}

// The mode has no field of its own: it lives in the tag of contentView_. Without that view setMode
// stores nothing and this reads 0.
int SongListManager::mode() const {
    return contentView_ ? contentView_->tag() : 0;
}

void SongListManager::setMode(int mode) {
    if (contentView_) contentView_->setTag(mode);
}

// The range check must come before popView_->slot(), which uses std::array::at and throws for a
// bad index. Callers can thus pass -1 for "no slot" and get null.
std::shared_ptr<View> SongListManager::slot(int index) const {
    if (!popView_ || index < 0 || index >= kSlotCount) return nullptr;
    return popView_->slot(index);
}

// True only for an index that has both a slot and a list, so it guards the direct indexing of
// songlists_ elsewhere. With four lists, 0 to 3 pass and 4 to 8 are empty slots; with twelve, the
// last three have no slot to stand in.
bool SongListManager::hasList(int index) const {
    return index >= 0 && index < kSlotCount && std::size_t(index) < songlists_.size();
}

void SongListManager::setSlotHighlighted(int index, bool on) {
    // Only the nine slots have buttons; any other index names nothing.
    auto s = slot(index);
    if (!s) return;
    if (auto button = buttonIn(*s, kSlotButtonTag)) button->setHighlighted(on);
}

// Needs popView_ to be set already. The closure holds a weak pointer, so the button does not keep
// the store alive and a tap after the store is gone does nothing.
void SongListManager::wireCloseButton() {
    std::weak_ptr<SongListManager> weak = weak_from_this();
    popView_->closeButton()->addTarget(
        weak, "dismissSongListView",
        [weak](Control&, const Touch*) {
            if (auto store = weak.lock()) store->dismissSongListView();
        },
        ControlEventTouchUpInside);
}

// ---- Slots and marks

void SongListManager::reloadData() {
    // Runs at each show, so everything a slot displays is set again in both branches below;
    // nothing may be left over from a list that stood there before.
    if (!popView_) return;
    std::weak_ptr<SongListManager> weak = weak_from_this();
    for (int i = 0; i < kSlotCount; ++i) {
        const auto& s = popView_->slot(i);
        // These lookups are used without a null check: the tags must agree with the ones makeSlot
        // gives the labels and buttons.
        auto name = std::dynamic_pointer_cast<Label>(viewIn(*s, kNameLabelTag));
        auto count = std::dynamic_pointer_cast<Label>(viewIn(*s, kCountLabelTag));
        auto button = buttonIn(*s, kSlotButtonTag);
        auto play = buttonIn(*s, kPlayButtonTag);
        // The old actions come off before new ones go on. Otherwise each reload would add one more
        // and a single tap would select the list several times. An empty slot simply stays without
        // an action.
        button->removeTarget(this, ControlEventAllEvents, kSelectAction);
        play->removeTarget(this, ControlEventAllEvents, kPlayAction);
        if (hasList(i)) {
            const SongList& list = *songlists_[std::size_t(i)];
            name->setText(list.name.value_or(""));
            count->setText(std::to_string(list.num));
            button->setEnabled(true);
            button->setBackgroundImage(Image::named("shortcut_btn_menu_bg_normal"), ControlStateNormal);
            button->setBackgroundImage(Image::named("shortcut_btn_menu_bg_pressed"), ControlStateHighlighted);
            button->addTarget(
                weak, kSelectAction,
                [weak](Control& sender, const Touch*) {
                    if (auto store = weak.lock()) store->songlistSelected(sender);
                },
                ControlEventTouchUpInside);
            // The mode is read here, so it has to be set before the reload. Outside play mode the
            // play button is hidden and gets no action.
            play->setHidden(mode() != kModePlay);
            if (mode() == kModePlay)
                play->addTarget(
                    weak, kPlayAction,
                    [weak](Control& sender, const Touch*) {
                        if (auto store = weak.lock()) store->playButtonPressed(sender);
                    },
                    ControlEventTouchUpInside);
        } else {
            name->setText("");
            count->setText("");
            button->setBackgroundImage(Image::named("shortcut_btn_menu_site"), ControlStateNormal);
            button->setBackgroundImage(Image::named("shortcut_btn_menu_site"), ControlStateHighlighted);
            play->setHidden(true);
        }
    }
    // The marks are found by list id, so they stay right when the lists come back reordered;
    // a fresh show clears them.
    reloadImageView();
}

// Hides the nine marks, then shows one for each slot whose list id appears in videoSonglists_. An
// entry whose id is missing or gives no text is skipped, and a list without an id matches nothing.
void SongListManager::reloadImageView() {
    if (!popView_) return;
    for (int i = 0; i < kSlotCount; ++i)
        if (auto mark = viewIn(*popView_->slot(i), kMarkTagBase + i)) mark->setHidden(true);
    for (const kit::Value& entry : videoSonglists_) {
        const kit::Value* id = entry.find("id");
        auto text = id ? id->stringWithObject() : std::nullopt;
        if (!text) continue;
        for (int i = 0; i < kSlotCount && hasList(i); ++i)
            if (songlists_[std::size_t(i)]->songlistId == *text)
                if (auto mark = viewIn(*popView_->slot(i), kMarkTagBase + i)) mark->setHidden(false);
    }
}

// ---- Show and close

void SongListManager::showSongListView(const std::shared_ptr<View>& view, double bottomOffset) {
    if (!contentView_ || !view) return;
    // The popup is being shown again while its shrink still runs. The old close is finished by
    // hand: were the shrink left on the layer, its end would remove the popup that has just been
    // put back.
    if (dismissing_) {
        task_ = TaskNone;
        contentView_->layer().removeAllAnimations();
        contentView_->removeFromSuperview();
        dismissing_ = false;
    }
    // Each drag starts from no slot: a drop that never crossed the strip must not reach the
    // slot an earlier drag left highlighted.
    setSlotHighlighted(indexOfSelectedSongList_, false);
    setSlotHighlighted(preIndexOfSelectedSongList_, false);
    indexOfSelectedSongList_ = -1;
    preIndexOfSelectedSongList_ = -1;
    videoSonglists_.clear();
    doGetAllSongList();
    // Draws the lists held at this moment. The marks all come out hidden, because videoSonglists_
    // was emptied above.
    reloadData();
    Rect frame = contentView_->frame();
    // Places the popup's bottom edge bottomOffset points above the baseline: an offset larger by
    // 50 puts the popup 50 points higher.
    frame.origin.y = kPopupBaseline - bottomOffset - frame.size.height;
    contentView_->setFrame(frame);
    view->addSubview(contentView_);
    exChangeOut(*contentView_, kPopInDuration);
}

// Scales the view up from a tenth of its size, past full size to 1.2, back to 0.9 and then to 1.0.
// The last value stays on the layer afterwards, until animationDidStop or the next show during a
// close clears the animations. No delegate is set, so its end is not reported to the store.
void SongListManager::exChangeOut(View& view, double duration) {
    auto pop = std::make_shared<KeyframeAnimation>("transform");
    pop->values = {0.1, 1.2, 0.9, 1.0};
    pop->duration = duration;
    pop->timing = TimingFunction::easeInEaseOut();
    pop->fillMode = FillMode::Forwards;
    pop->removedOnCompletion = false;
    view.layer().addAnimation(pop, kPopInKey);
}

// Starts the close but does not finish it: the state is reset and the delegate told at once, while
// the popup leaves its parent only in animationDidStop. The mode goes back to adding, so quickPlay
// has to set play mode anew for each show.
void SongListManager::dismissSongListView() {
    dismissing_ = true;
    task_ = TaskNone;
    setMode(kModeAdd);
    setSlotHighlighted(indexOfSelectedSongList_, false);
    if (contentView_) {
        auto shrink = std::make_shared<BasicAnimation>("transform.scale");
        shrink->fromValue = 1.0;
        shrink->toValue = 0.0;
        shrink->duration = kDismissDuration;
        // Read as cubic curve control points, the -0.7 takes progress below zero first: about
        // halfway through it is near -0.08, a scale of about 1.08, so the popup swells a little
        // before it shrinks.
        shrink->timing = TimingFunction{0.4, 0.15, 0.5, -0.7};
        shrink->fillMode = FillMode::Forwards;
        // Keeping the finished animation on the layer holds the popup at scale 0 until it is
        // removed, and lets animationDidStop still find it under its key.
        shrink->removedOnCompletion = false;
        shrink->delegate = weak_from_this();
        contentView_->layer().addAnimation(shrink, kDismissKey);
    }
    if (auto d = delegate()) d->songlistViewDismissed();
    if (auto d = delegate()) d->autoHideControlPanel();
    if (maskView_) maskView_->setHidden(true);
}

void SongListManager::animationDidStop(LayerAnimation& animation, bool /*finished*/) {
    if (!contentView_ || !dynamic_cast<BasicAnimation*>(&animation)) return;
    auto held = contentView_->layer().animationForKey(kDismissKey);
    // Only the shrink now held under the dismiss key may close the popup. The stop of one that
    // showSongListView already took off the layer no longer matches and must not remove a popup
    // shown since.
    if (held.get() != &animation) return;
    dismissing_ = false;
    contentView_->removeFromSuperview();
    // The shrink stays on the layer only until the popup is gone: the next show starts whole.
    contentView_->layer().removeAllAnimations();
}

// ---- Slot taps

void SongListManager::songlistSelected(const View& slotButton) {
    auto s = slotButton.superview();
    const int index = s ? s->tag() : -1;
    if (!hasList(index)) return;
    // A copy of the pointer keeps the list alive even if songlists_ is replaced while the calls
    // below run.
    const SongListPtr list = songlists_[std::size_t(index)];
    switch (mode()) {
    case kModePlay:
        if (auto controller = presentVC_.lock()) gotoPlayer(list, controller);
        break;
    case kModeAdd:
        addPlayingVideo(*list);
        break;
    default:
        break;
    }
    dismissSongListView();
}

// Asks for the playing video to be added to the list, then records where the add came from:
// "picked" in the player on a list that isn't the user's own, "player" on their own, "random" when
// the delegate is no player controller.
void SongListManager::addPlayingVideo(const SongList& list) {
    auto queue = PlayListManager::sharedInstance();
    auto video = queue->playingVideo();
    // Nothing plays: there is no MV to add, and a request without one would be refused.
    if (!video || !video->flvid || video->flvid->empty() || !list.songlistId) return;
    doAddSongToSongList(*list.songlistId, *video->flvid);
    auto d = delegate();
    if (d) d->autoHideControlPanel();
    auto& analytics = kit::Analytics::shared();
    if (d && dynamic_cast<VideoPlayerViewController*>(d.get())) {
        const auto& playing = queue->songlist();
        const auto me = StorageTools::stringForKey("userid");
        // A list counts as the user's own only if the playing list, its owner and the stored user
        // id are all known and the two ids are equal; with one missing it counts as someone
        // else's.
        const bool own = playing && playing->owner && me && *playing->owner == *me;
        if (!own) {
            analytics.event("addFavorite", "picked");
            analytics.event("pickedSongIsFavorited", "yes");
            StorageTools::saveValueWithKey("pickedSongAdded", kit::Value("yes"));
        } else {
            analytics.event("addFavorite", "player");
        }
    } else {
        analytics.event("addFavorite", "random");
    }
}

// Unlike a tap on the slot button, this closes the popup even when the index has no list or the
// controller is gone.
void SongListManager::playButtonPressed(const View& playButton) {
    auto s = playButton.superview();
    const int index = s ? s->tag() : -1;
    if (hasList(index))
        if (auto controller = presentVC_.lock()) gotoPlayer(songlists_[std::size_t(index)], controller);
    dismissSongListView();
}

// ---- The drag

void SongListManager::onThumbMoved(Point point) {
    if (!contentView_) return;
    const Rect p = contentView_->frame();
    if (point.y >= p.origin.y - kDropBand && point.y <= p.origin.y + p.size.height + kDropBand) {
        // With the first slot at 15 and a pitch of 110, x 250 gives 235 / 110 = 2.1, slot 2. At x
        // 1010 the result is 9, which names no slot, so nothing lights up.
        indexOfSelectedSongList_ = int(std::trunc((point.x - kSlotOriginX) / kSlotPitch));
        // Off first, then on: while the finger stays in one slot both indexes are equal, and the
        // reverse order would leave that slot dark.
        setSlotHighlighted(preIndexOfSelectedSongList_, false);
        setSlotHighlighted(indexOfSelectedSongList_, true);
        preIndexOfSelectedSongList_ = indexOfSelectedSongList_;
    } else {
        setSlotHighlighted(preIndexOfSelectedSongList_, false);
    }
}

void SongListManager::onThumbMoveEnd(const std::shared_ptr<View>& thumb,
                                     const std::shared_ptr<Video>& video) {
    task_ = TaskNone;
    if (!thumb) {
        dismissSongListView();
        return;
    }
    const Rect p = contentView_ ? contentView_->frame() : Rect{};
    const Rect t = thumb->frame();
    const int index = indexOfSelectedSongList_;
    // A drop counts when the popup is in the view tree, the thumb's top is no more than kDropBand
    // above the popup's top, and the slot last chosen holds a list.
    const bool accepted = isSongListViewShown() && t.origin.y + kDropBand >= p.origin.y && hasList(index);
    std::weak_ptr<SongListManager> weak = weak_from_this();
    if (accepted) {
        // The list is the one under the finger now: a list reply during the fly-in may reorder
        // the slots.
        const std::optional<std::string> listId = songlists_[std::size_t(index)]->songlistId;
        const std::optional<std::string> flvid = video ? video->flvid : std::nullopt;
        const Rect s = slot(index)->frame();
        // The slot's frame is relative to the popup, hence the added p.origin.y. Slot 2 as built
        // starts at 235, 22 and measures 110 by 110, so the thumb flies to x 290 and 77 points
        // below the popup's top.
        const Point centre{s.origin.x + s.size.width / 2, p.origin.y + s.origin.y + s.size.height / 2};
        kit::Analytics::shared().event("longPressFavorite", "success");
        ViewAnimation::animate(
            kDropDuration,
            [thumb, centre] {
                thumb->setFrame({centre.x, centre.y, 0, 0});
            },
            [weak, thumb, listId, flvid](bool) {
                thumb->setHidden(true);
                auto store = weak.lock();
                if (!store) return;
                // The ids were copied before the flight. If either is missing no request goes out,
                // yet the popup still closes.
                if (listId && flvid) store->doAddSongToSongList(*listId, *flvid);
                store->dismissSongListView();
            });
    } else {
        kit::Analytics::shared().event("longPressFavorite", "giveup");
        ViewAnimation::animate(
            kDropDuration,
            [thumb, t] {
                thumb->setFrame({t.origin.x, t.origin.y, 0, 0});
            },
            [weak, thumb](bool) {
                thumb->setHidden(true);
                if (auto store = weak.lock()) store->dismissSongListView();
            });
    }
}

// ---- Playing a list

void SongListManager::quickPlay(const std::shared_ptr<ViewController>& controller) {
    if (!controller) return;
    if (songlists_.empty()) {
        presentVC_ = controller;
        task_ = TaskQuickPlay;
        return;
    }
    if (songlists_.size() == 1) {
        gotoPlayer(songlists_.front(), controller);
        task_ = TaskNone;
        return;
    }
    // The mode comes before the show, because reloadData, called from there, decides by it whether
    // the play buttons appear.
    setMode(kModePlay);
    presentVC_ = controller;
    showSongListView(controller->view(), kQuickPlayOffset);
    task_ = TaskNone;
}

// Starts the list at its first entry. An empty or null list gives a toast instead and leaves the
// mode as it was.
void SongListManager::gotoPlayer(const SongListPtr& list, const std::shared_ptr<ViewController>& controller) {
    if (!controller) return;
    if (!list || list->num == 0) {
        Tools::showToast(kit::localizedString("no_song"), controller->view());
        return;
    }
    setMode(kModeAdd);
    PlayerEntrySequence::Entry entry;
    entry.source = VideoSourceSongList;
    entry.totalcount = kSongListTotal;
    entry.index = 0;
    entry.songlist = list;
    PlayerEntrySequence::perform(entry, controller);
}

} // namespace qelu
