/*
 * Builds a strip of three buttons and turns each tap into a delegate call followed by an analytics
 * event. The interface builder creates the strip and its buttons, but taps do nothing until initUI
 * has connected them. The strip keeps no state about the MV, so acting on a tap is left to the
 * delegate.
 */
#include "src/player/PlayerControlSongView.h"

#include "kit/services/Analytics.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/InterfaceBuilder.h"

namespace qelu {

using namespace kit::ui;

namespace {
// A strip under the video, the three round buttons in its middle.
const Rect kFrame{0, 0, 1024, 158};
constexpr double kButtonSide = 64;
constexpr double kButtonY = 40;
// The buttons stand 128 apart, and the middle one is centred: 480 plus half of 64 is 512, half the
// strip's width of 1024.
constexpr double kGoodX = 352, kDelX = 480, kNextX = 608;

// Sets only the place and the two images; the tap handler comes later from initUI.
std::shared_ptr<Button> makeButton(double x, const char* normal, const char* pressed) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame({x, kButtonY, kButtonSide, kButtonSide});
    button->setImage(Image::named(normal), ControlStateNormal);
    button->setImage(Image::named(pressed), ControlStateHighlighted);
    return button;
}
} // namespace

struct PlayerControlSongViewOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& /*owner*/) {
        auto strip = std::make_shared<PlayerControlSongView>(kFrame);
        strip->setBackgroundColor(Color::rgb255(28, 29, 33));
        strip->goodBtn_ = makeButton(kGoodX, "casual_btn_love_normal", "casual_btn_love_pressed");
        strip->delBtn_ = makeButton(kDelX, "casual_btn_delete_normal", "casual_btn_delete_pressed");
        strip->nextBtn_ = makeButton(kNextX, "casual_btn_next_normal", "casual_btn_next_pressed");
        strip->addSubview(strip->goodBtn_);
        strip->addSubview(strip->delBtn_);
        strip->addSubview(strip->nextBtn_);
        return {{strip}};
    }
};

namespace {
// Registered before main runs, so fromInterface can load the strip by name.
const InterfaceRegistration kRegistration(PlayerControlSongView::kNibName,
                                          &PlayerControlSongViewOutlets::build);
} // namespace

PlayerControlSongView::PlayerControlSongView(const Rect& frame) : View(frame) {}

std::shared_ptr<PlayerControlSongView>
PlayerControlSongView::fromInterface(const std::shared_ptr<Responder>& owner) {
    auto view =
        std::dynamic_pointer_cast<PlayerControlSongView>(InterfaceBuilder::loadFirst(kNibName, owner));
    // If the lookup gives nothing or an object of another type, the strip is built directly from
    // the same function.
    if (!view)
        view = std::dynamic_pointer_cast<PlayerControlSongView>(
            PlayerControlSongViewOutlets::build(owner).first());
    return view;
}

// Call it once the strip is held by a shared_ptr and its buttons exist. Neither is true in the
// constructor, and a strip made by the constructor alone has null buttons.
void PlayerControlSongView::initUI() {
    std::weak_ptr<PlayerControlSongView> weak =
        std::static_pointer_cast<PlayerControlSongView>(sharedFromThis());
    auto wire = [&](const std::shared_ptr<Button>& button, const char* name,
                    void (PlayerControlSongView::*fn)()) {
        // The button's handler holds the strip weakly. A strong pointer would form a cycle, since
        // the strip owns its buttons, and neither would ever be freed.
        button->addTarget(
            weak, name,
            [weak, fn](Control&, const Touch*) {
                if (auto v = weak.lock()) ((*v).*fn)();
            },
            ControlEventTouchUpInside);
    };
    wire(goodBtn_, "clickGoodBtn", &PlayerControlSongView::clickGoodBtn);
    wire(delBtn_, "clickDelBtn", &PlayerControlSongView::clickDelBtn);
    wire(nextBtn_, "clickNextBtn", &PlayerControlSongView::clickNextBtn);
}

// The event is sent after the delegate call, and also when no delegate is set.
void PlayerControlSongView::clickGoodBtn() {
    if (auto d = delegate_.lock()) d->clickGoodBtnDelegate();
    kit::Analytics::shared().event("randomFavorite");
}

void PlayerControlSongView::clickDelBtn() {
    if (auto d = delegate_.lock()) d->clickDelBtnDelegate();
    kit::Analytics::shared().event("randomDelete");
}

void PlayerControlSongView::clickNextBtn() {
    if (auto d = delegate_.lock()) d->clickNextBtnDelegate();
    kit::Analytics::shared().event("randomNext");
}

} // namespace qelu
