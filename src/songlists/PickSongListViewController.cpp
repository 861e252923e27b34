/*
 * Shows eight cards that fly from random places to their slots and opens a song list fetched from
 * the server, the same way whichever card is tapped. One list is requested when the page appears,
 * so a tap can open it at once; otherwise the tap puts up a waiting alert and the reply opens the
 * list. Requests and replies go through the shared SongListManager, whose delegate the page
 * becomes on appearing. The flags for a request under way, a waiting tap and a cancelled wait
 * decide what a reply does. The day and the lists already opened are stored per user.
 */
#include "src/songlists/PickSongListViewController.h"

#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/songlists/SongListDetailViewController.h"

#include "kit/base/Random.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace qelu {

using namespace kit::ui;

namespace {

const Rect kPageFrame{0, 0, 1024, 768};
const Rect kCountFrame{412, 700, 200, 40};
// The hint fits between the two rows of buttons: the upper row ends at y = 310 (150 + 160), the
// hint spans 324 to 444, and the lower row starts at 450.
const Rect kPromptFrame{352, 324, 320, 120};
const Rect kCloseFrame{944, 20, 60, 60};
// The eight buttons' places in the interface, tag 1 first: two rows of four.
const std::array<Rect, 8> kButtonFrames{{{112, 150, 160, 160},
                                         {322, 120, 160, 160},
                                         {542, 150, 160, 160},
                                         {752, 120, 160, 160},
                                         {112, 450, 160, 160},
                                         {322, 480, 160, 160},
                                         {542, 450, 160, 160},
                                         {752, 480, 160, 160}}};
// Bounds for a button's random origin. With 160-point buttons the furthest edges are 799 + 160 =
// 959 and 599 + 160 = 759, so a scattered button stays inside the 1024 by 768 page.
constexpr int kRandomWidth = 800;
constexpr int kRandomHeight = 600;

// One factory shared by all instances, held in a function-local static so that it exists by the
// time it is first used. While it is empty, openSongList builds the standard detail page.
PickSongListViewController::SongListPageFactory& pageFactory() {
    static PickSongListViewController::SongListPageFactory factory;
    return factory;
}

// Accepts a null parent and gives null for a missing key or a non-dictionary, so nested lookups
// can be chained without checking each step.
const kit::Value* child(const kit::Value* parent, std::string_view key) {
    return parent && parent->isDictionary() ? parent->find(key) : nullptr;
}

} // namespace

// The interface "PickSongListViewController": the eight pick buttons tagged 1 to 8, the count
// line, the close button and the first-use hint.
struct PickSongListViewControllerOutlets {
    // Without an owner the views are still built, only unconnected. The pick buttons get just
    // their tags here; initButton finds them by tag and attaches their action once the view is
    // loaded.
    static InterfaceObjects build(const std::shared_ptr<PickSongListViewController>& owner) {
        auto view = std::make_shared<View>(kPageFrame);
        view->setBackgroundColor(Color::black());
        for (int i = 0; i < PickSongListViewController::kButtonCount; ++i) {
            auto button = Button::buttonWithType(ButtonType::Custom);
            button->setFrame(kButtonFrames[std::size_t(i)]);
            button->setTag(i + 1);
            button->setImage(Image::named("pick_card_" + std::to_string(i + 1)), ControlStateNormal);
            view->addSubview(button);
        }
        auto count = std::make_shared<Label>(kCountFrame);
        count->setTextColor(Color::white(1));
        count->setTextAlignment(TextAlignment::Center);
        view->addSubview(count);
        auto closeButton = Button::buttonWithType(ButtonType::Custom);
        closeButton->setFrame(kCloseFrame);
        closeButton->setImage(Image::named("pick_btn_close_normal"), ControlStateNormal);
        closeButton->setImage(Image::named("pick_btn_close_pressed"), ControlStateHighlighted);
        view->addSubview(closeButton);
        auto prompt = std::make_shared<ImageView>(kPromptFrame);
        prompt->setImage(Image::named("pick_prompt"));
        view->addSubview(prompt);
        if (owner) {
            owner->countLabel_ = count;
            owner->prompt_ = prompt;
            // The page holds its view and the view holds the button, so a strong capture in the
            // action would form a cycle and keep the page alive.
            std::weak_ptr<PickSongListViewController> weak = owner;
            closeButton->addTarget(
                weak, "close",
                [weak](Control&, const Touch*) {
                    if (auto p = weak.lock()) p->close();
                },
                ControlEventTouchUpInside);
        }
        return {{view}};
    }
};

namespace {
// Registers the builder during static initialization, under the same name the constructor passes
// to ViewController. An owner of another class casts to null, which build accepts.
const InterfaceRegistration
    kRegistration(PickSongListViewController::kNibName, [](const std::shared_ptr<Responder>& owner) {
        return PickSongListViewControllerOutlets::build(std::dynamic_pointer_cast<PickSongListViewController>(owner));
    });
} // namespace

void PickSongListViewController::setSongListPageFactory(SongListPageFactory factory) {
    pageFactory() = std::move(factory);
}

PickSongListViewController::PickSongListViewController() : ViewController(kNibName) {}

PickSongListViewController::~PickSongListViewController() {
    if (alert_) alert_->dismiss();
}

std::shared_ptr<PickSongListViewController> PickSongListViewController::self() {
    return std::static_pointer_cast<PickSongListViewController>(sharedFromThis());
}

// Puts the user's id in front of the key, so accounts on one device keep separate days and opened
// lists: user 42 gets "42:pick_date".
std::string PickSongListViewController::userKey(const char* suffix) {
    return StorageTools::stringForKey("userid").value_or("") + ":" + suffix;
}

// Tags start at 1 and the vector at 0. The mapping relies on initButton having found every tagged
// button, since a skipped one would shift those after it.
std::shared_ptr<Button> PickSongListViewController::button(int tag) const {
    if (tag < 1 || tag > int(buttons_.size())) return nullptr;
    return buttons_[std::size_t(tag - 1)];
}

// ---- Life cycle

void PickSongListViewController::viewDidLoad() {
    auto page = view();
    auto background = std::make_shared<ImageView>(kPageFrame);
    background->setImage(Image::named("pick_bg"));
    // Index 0 puts the background beneath the buttons and labels that the interface already added.
    page->insertSubview(background, 0);

    const auto shown = StorageTools::valueForKey(kPromptKey);
    // The stored flag may read back as a boolean or as a plain number; a number counts as set when
    // it isn't zero.
    const bool dismissed = shown && shown->isNumber() && shown->boolean().value_or(shown->doubleValue() != 0);
    if (prompt_) prompt_->setHidden(dismissed);

    // initButton must run first: it records the buttons' current frames as the flight's targets,
    // and after the scattering those places would be lost.
    initButton();
    randomLocation();
}

void PickSongListViewController::initButton() {
    auto page = view();
    buttons_.clear();
    targetFrame_.clear();
    std::weak_ptr<PickSongListViewController> weak = self();
    for (int tag = 1; tag <= kButtonCount; ++tag) {
        auto button = std::dynamic_pointer_cast<Button>(page->viewWithTag(tag));
        if (!button) continue;
        // Both vectors grow together, so the same index means the same button in each; animate
        // depends on this.
        buttons_.push_back(button);
        targetFrame_.push_back(button->frame());
        button->addTarget(
            weak, "songlistButtonPressed",
            [weak, tag](Control&, const Touch*) {
                if (auto p = weak.lock()) p->songlistButtonPressed(tag);
            },
            ControlEventTouchUpInside);
    }
}

void PickSongListViewController::randomLocation() {
    for (const auto& button : buttons_) {
        const Rect f = button->frame();
        button->setFrame({double(kit::random32() % kRandomWidth), double(kit::random32() % kRandomHeight), f.width(),
                          f.height()});
    }
}

// Moves each button from wherever it is to its recorded frame. The buttons are scattered only when
// the view loads, so on later appearances they are already in place.
void PickSongListViewController::animate() {
    std::weak_ptr<PickSongListViewController> weak = self();
    ViewAnimation::animate(kFlyDuration, [weak] {
        auto p = weak.lock();
        if (!p) return;
        for (std::size_t i = 0; i < p->buttons_.size() && i < p->targetFrame_.size(); ++i)
            p->buttons_[i]->setFrame(p->targetFrame_[i]);
    });
}

void PickSongListViewController::viewWillAppear(bool /*animated*/) {
    isAutoGo_ = false;
    isCanceled_ = false;
    pickedSongList_.reset();
    // The count shows zero until a reply brings the server's figure.
    setPickCount(0);
    animate();
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    // The manager is shared and another page may have become its delegate meanwhile, so the page
    // claims it on each appearance, before asking for a list.
    SongListManager::sharedInstance()->setDelegate(self());
    reasks_ = 0;
    // Fetches a list ahead of the first tap. A request still under way from an earlier appearance
    // is left to deliver its reply instead of being doubled.
    if (!isPicking_) pick();
}

void PickSongListViewController::close() {
    dismissViewController(true);
}

// ---- Picking

void PickSongListViewController::setPickCount(unsigned count) {
    pickCount_ = count;
    if (!countLabel_) return;
    // Room for the longest text: two ten-digit numbers, the slash, a three-byte UTF-8 character
    // and the terminator make 25 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%u/%u次", count, kDailyPicks);
    countLabel_->setText(text);
}

// Callers check isPicking_ first, which keeps one request under way at a time; the reply and error
// handlers clear it.
void PickSongListViewController::pick() {
    SongListManager::sharedInstance()->doPickSongList();
    isPicking_ = true;
}

// The date in the device's local time zone, so a new day starts at local midnight. It is stored
// and compared as text, such as "2024-03-09".
std::string PickSongListViewController::todayText() {
    const std::time_t now = std::time_t(kit::RunLoop::main().now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// Has a side effect: on the first call of a day it forgets the opened lists and stores the new
// date, so later calls that day return false.
bool PickSongListViewController::isNewDay() {
    const std::string today = todayText();
    const auto stored = StorageTools::stringForKey(userKey("pick_date"));
    // Any other stored text is another day: a clock set back, or a date written another way.
    if (stored && *stored == today) return false;
    StorageTools::removeValueForKey(userKey("pick_list"));
    StorageTools::saveValueWithKey(userKey("pick_date"), kit::Value(today));
    return true;
}

bool PickSongListViewController::canPick() {
    // The day is checked on every tap, so the lists opened on earlier days are offered again
    // even by a user who never reaches the limit.
    const bool newDay = isNewDay();
    // The second condition lets the first tap of a day through even when pickCount_ still holds
    // yesterday's full count.
    return pickCount_ < kDailyPicks || newDay;
}

// False when this list was already opened today. With nothing stored, or something other than an
// array, every list is acceptable.
bool PickSongListViewController::isPickListOk(const std::string& songlistId) const {
    const auto seen = StorageTools::valueForKey(userKey("pick_list"));
    if (!seen || !seen->isArray()) return true;
    for (const auto& entry : *seen->array())
        if (entry.stringWithObject() == songlistId) return false;
    return true;
}

void PickSongListViewController::openSongList(const SongListPtr& list) {
    if (!list) return;
    auto& factory = pageFactory();
    std::shared_ptr<ViewController> page;
    if (factory)
        page = factory(list);
    else {
        auto detail = std::make_shared<SongListDetailViewController>();
        detail->setSonglist(list);
        page = detail;
    }
    if (page) presentViewController(page, true);
    kit::Array seen;
    if (auto stored = StorageTools::valueForKey(userKey("pick_list")); stored && stored->isArray())
        seen = *stored->array();
    seen.push_back(kit::Value(list->songlistId.value_or("")));
    StorageTools::saveValueWithKey(userKey("pick_list"), kit::Value(std::move(seen)));
    // Must stay last: list may be a reference to pickedSongList_ itself, and resetting it earlier
    // would leave nothing to read the id from. Clearing it makes the next tap fetch another list.
    if (pickedSongList_ == list) pickedSongList_.reset();
}

// Clears the pointer as well, because a non-null alert_ means that a tap is waiting: the reply
// handlers test it before showing a toast, and a tap shows a new alert only when it is null.
void PickSongListViewController::dismissWaiting() {
    if (alert_) alert_->dismiss();
    alert_.reset();
}

void PickSongListViewController::songlistButtonPressed(int /*tag*/) {
    if (!canPick()) {
        Tools::showToast(kLimitToast, view());
        return;
    }
    if (!Tools::isNetworkAvailableAndShowToast()) return;
    // The first tap that passes the limit and network checks hides the hint for good; viewDidLoad
    // reads the stored flag.
    if (prompt_ && !prompt_->isHidden()) {
        StorageTools::saveValueWithKey(kPromptKey, kit::Value(true));
        prompt_->setHidden(true);
    }
    // A list fetched ahead opens at once, unless it has no songs; then it is dropped and another
    // is requested.
    if (pickedSongList_ && pickedSongList_->num != 0) {
        openSongList(pickedSongList_);
        return;
    }
    pickedSongList_.reset();
    isAutoGo_ = true;
    isCanceled_ = false;
    reasks_ = 0;
    // If the early request is still under way, the tap just waits for it: isAutoGo_ is now set, so
    // its reply opens the list.
    if (!isPicking_) pick();
    if (!alert_) {
        alert_ = MVAlertView::showWithMessage(kWaitingText, 2, std::weak_ptr<MVAlertViewDelegate>(self()), 0);
    }
}

void PickSongListViewController::songlistPicked(const kit::Dictionary& reply) {
    isPicking_ = false;
    const kit::Value* result = kit::find(reply, "result");
    const kit::Value* code = child(child(result, "error"), "code");
    // The server's own limit answer overrides the local count, so later taps that day stop at
    // canPick without a request.
    if (code && code->isNumber() && code->intValue() == kLimitCode) {
        setPickCount(kDailyPicks);
        isAutoGo_ = false;
        // Also for the list fetched ahead as the page shows: the user learns it before a tap.
        if (!isCanceled_) {
            dismissWaiting();
            Tools::showToast(kLimitToast, view());
        }
        return;
    }
    if (Tools::isDataAvailable(reply)) {
        const kit::Value* data = child(result, "data");
        if (data && data->isDictionary()) {
            if (const kit::Value* times = data->find("picksongtimes"))
                setPickCount(unsigned(std::max<std::int64_t>(0, times->integerValue())));
            SongListPtr list = SongList::songlist(*data);
            const std::string id = list ? list->songlistId.value_or("") : "";
            // A list is refused if it was opened today, or if a tap is waiting and it has no
            // songs. A refused list falls through to the retry below.
            if (list && isPickListOk(id) && !(isAutoGo_ && list->num == 0)) {
                pickedSongList_ = list;
                // After a cancelled wait the list is kept but not opened, so the next tap can open
                // it without a request.
                if (isAutoGo_ && !isCanceled_) {
                    dismissWaiting();
                    openSongList(list);
                }
                isAutoGo_ = false;
                return;
            }
            if (list && list->num == 0 && !isAutoGo_ && isPickListOk(id)) {
                pickedSongList_ = list;
                return;
            }
            pickedSongList_.reset();
        }
    }
    if (isCanceled_) return;
    if (pickCount_ >= kDailyPicks) {
        // The server refuses further picks today; don't ask it again.
        isAutoGo_ = false;
        // No alert means no tap is waiting, so a failed early fetch ends silently.
        if (alert_) {
            dismissWaiting();
            Tools::showToast(kLimitToast, view());
        }
        return;
    }
    // reasks_ restarts at 0 with each appearance and each tap that has to wait, so the first
    // request can be followed by at most kMaxReasks more before the page gives up.
    if (reasks_ >= kMaxReasks) {
        isAutoGo_ = false;
        if (alert_) {
            dismissWaiting();
            Tools::showToast(kFailedToast, view());
        }
        return;
    }
    ++reasks_;
    pick();
}

void PickSongListViewController::protocolErrorForNoNetwork(const kit::Dictionary& error) {
    isPicking_ = false;
    if (isCanceled_) return;
    if (kit::stringAt(error, "protocol") != SongListManager::kGetShareSongList) return;
    dismissWaiting();
    setPickCount(0);
    isAutoGo_ = false;
    if (isViewLoaded() && view()->superview()) Tools::showToast(kFailedToast, view());
}

void PickSongListViewController::songlistRequestFailed(const kit::Dictionary& error) {
    if (kit::stringAt(error, "protocol") != SongListManager::kGetShareSongList) return;
    const kit::Value* type = kit::find(error, "NetworkResultType");
    // An error without a type counts as a failed request and is therefore left to
    // protocolErrorForNoNetwork.
    const int t = type ? type->intValue() : NetworkResultRequestFailed;
    // The no-network kinds came through protocolErrorForNoNetwork already.
    if (t == NetworkResultNoNetwork || t == NetworkResultRequestFailed) return;
    isPicking_ = false;
    if (isCanceled_) return;
    isAutoGo_ = false;
    if (!alert_) return;
    dismissWaiting();
    if (isViewLoaded() && view()->superview()) Tools::showToast(kFailedToast, view());
}

// Either way of answering the alert cancels the wait, but not the request: its reply still arrives
// and may leave a list ready for the next tap.
void PickSongListViewController::alertView(MVAlertView& /*alertView*/, int /*buttonIndex*/) {
    isCanceled_ = true;
    alert_.reset();
}

} // namespace qelu
