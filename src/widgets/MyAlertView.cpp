/*
 * Puts a prompt and a dimming backdrop into a host's view, and turns a button press into one
 * delegate call followed by removal. A box begins in the outlets' build function, which fills the
 * view members that the later steps rely on; show then gives it text, tag and handlers and places
 * it. The notice type shows the receiver itself while the other types show a fresh box, so the
 * delegate reaches the box by two different ways. backView_ links the steps: show sets it,
 * dismissal clears it, and a set value marks a box that is up.
 */
#include "src/widgets/MyAlertView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"

namespace qelu {

using namespace kit::ui;

namespace {

// The interface: the box's panel, a two-line message, "other" on the left and cancel on the
// right (the rating and update types move them).
const Rect kMessageFrame{20, 30, 320, 84};
constexpr double kButtonY = 136;
constexpr double kButtonWidth = 81;
constexpr double kButtonHeight = 42;
constexpr double kOtherX = 55;
constexpr double kCancelX = 220;

// Types: the notice's single button, the rating and the update buttons.
constexpr double kNoticeCancelX = 140;
// Wider than the standard 81, so x and width both change: the pair spans 35 to 165 and 190 to 320
// of the box's 360.
const Rect kRateOtherFrame{35, 0, 130, 42};   // y kept
const Rect kRateCancelFrame{190, 0, 130, 42}; // y kept
// The same places as in the interface, so an update box differs from a confirm box only in its
// other button's pictures.
constexpr double kUpdateOtherX = 55;
constexpr double kUpdateCancelX = 220;
// In the host view's coordinates and not derived from its bounds, so it has to be changed by hand
// if the hosts' size changes.
const Rect kBackdrop{0, 0, 1024, 788};

void setBackgrounds(Button& button, const char* normal, const char* pressed) {
    button.setBackgroundImage(Image::named(normal), ControlStateNormal);
    button.setBackgroundImage(Image::named(pressed), ControlStateHighlighted);
}

void moveX(Button& button, double x) {
    Rect f = button.frame();
    button.setFrame({x, f.y(), f.width(), f.height()});
}

void placeKeepingY(Button& button, const Rect& r) {
    button.setFrame({r.x(), button.frame().y(), r.width(), r.height()});
}

} // namespace

// A friend of the box so that it can fill the private view members. It sets no delegate and wires
// no handler, so a box from here does not answer to its buttons until show has run.
struct MyAlertViewOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& /*owner*/) {
        const Size box = MyAlertView::kBoxSize;
        auto alert = std::make_shared<MyAlertView>(Rect(0, 0, box.width, box.height));

        auto content = std::make_shared<View>(Rect(0, 0, box.width, box.height));
        auto panel = std::make_shared<ImageView>(Rect(0, 0, box.width, box.height));
        panel->setImage(Image::named("prompt-box_bg")->stretchable(12, 12));
        // The panel goes in first because later subviews lie above earlier ones; added last, it
        // would cover the message and buttons.
        content->addSubview(panel);

        auto msg = std::make_shared<Label>(kMessageFrame);
        msg->setNumberOfLines(2);
        msg->setTextAlignment(TextAlignment::Center);
        msg->setTextColor(Color::rgb255(74, 85, 96));
        content->addSubview(msg);

        auto other = Button::buttonWithType(ButtonType::Custom);
        other->setFrame({kOtherX, kButtonY, kButtonWidth, kButtonHeight});
        setBackgrounds(*other, "prompt-box_btn_sure_normal", "prompt-box_btn_sure_pressed");
        auto cancel = Button::buttonWithType(ButtonType::Custom);
        cancel->setFrame({kCancelX, kButtonY, kButtonWidth, kButtonHeight});
        setBackgrounds(*cancel, "prompt-box_btn_cancel_normal", "prompt-box_btn_cancel_pressed");
        content->addSubview(other);
        content->addSubview(cancel);
        alert->addSubview(content);

        alert->contentView_ = content;
        alert->msgL_ = msg;
        alert->otherBtn_ = other;
        alert->cancelBtn_ = cancel;
        return {{alert}};
    }
};

namespace {
const InterfaceRegistration kRegistration("MyAlertView", &MyAlertViewOutlets::build);
}

MyAlertView::MyAlertView(const Rect& frame) : View(frame) {}

MyAlertView::~MyAlertView() {
    // A box that goes away while shown takes its backdrop along, so the host is usable again.
    if (backView_) backView_->removeFromSuperview();
}

// The cast gives null both for a missing object and for one of another class, and either way the
// box is then built directly. The result is therefore not null.
std::shared_ptr<MyAlertView> MyAlertView::fromInterface() {
    auto alert = std::dynamic_pointer_cast<MyAlertView>(InterfaceBuilder::loadFirst("MyAlertView", nullptr));
    if (!alert) alert = std::dynamic_pointer_cast<MyAlertView>(MyAlertViewOutlets::build(nullptr).first());
    return alert;
}

// The handlers hold the box weakly: the box owns its buttons and they own the handlers, so a
// strong pointer would close a cycle and keep the box alive. sharedFromThis needs a box already
// owned by a shared_ptr, so this cannot move into the constructor.
void MyAlertView::wireButtons(bool other) {
    std::weak_ptr<MyAlertView> weak = std::static_pointer_cast<MyAlertView>(sharedFromThis());
    cancelBtn_->addTarget(
        weak, "clickCancelBtn",
        [weak](Control&, const Touch*) {
            if (auto a = weak.lock()) a->clickCancelBtn();
        },
        ControlEventTouchUpInside);
    if (!other) return;
    otherBtn_->addTarget(
        weak, "clickOtherBtn",
        [weak](Control&, const Touch*) {
            if (auto a = weak.lock()) a->clickOtherBtn();
        },
        ControlEventTouchUpInside);
}

// Types 3, 4 and 5 are tested by value; any other value ends up as the plain two-button box. A
// null host returns before any box is touched.
std::shared_ptr<MyAlertView> MyAlertView::show(std::string message,
                                               const std::shared_ptr<ViewController>& host,
                                               const std::shared_ptr<MyAlertDelegate>& delegate, int tag,
                                               int type) {
    if (!host) return nullptr;
    std::shared_ptr<MyAlertView> box;
    if (type == MyAlertTypeNotice) {
        // The notice is the receiver itself, already given its delegate by the caller; showing
        // it twice would stack a second backdrop under the same box.
        if (superviewPtr() || backView_) return nullptr;
        box = std::static_pointer_cast<MyAlertView>(sharedFromThis());
        moveX(*box->cancelBtn_, kNoticeCancelX);
        box->otherBtn_->setHidden(true);
        box->tagAlert_ = tag;
        box->wireButtons(false);
        box->msgL_->setText(std::move(message));
    } else {
        // Earlier boxes are not looked for here, so two calls give two boxes, each with its own
        // backdrop.
        box = fromInterface();
        box->delegate_ = delegate;
        box->tagAlert_ = tag;
        box->wireButtons(true);
        box->msgL_->setText(std::move(message));
        box->otherBtn_->setHidden(false);
        if (type == MyAlertTypeRate) {
            setBackgrounds(*box->otherBtn_, "prompt-box_btn_like_normal", "prompt-box_btn_like_pressed");
            placeKeepingY(*box->otherBtn_, kRateOtherFrame);
            setBackgrounds(*box->cancelBtn_, "prompt-box_btn_refuse_normal", "prompt-box_btn_refuse_pressed");
            placeKeepingY(*box->cancelBtn_, kRateCancelFrame);
        } else if (type == MyAlertTypeUpdate) {
            setBackgrounds(*box->otherBtn_, "prompt-box_btn_updates_normal",
                           "prompt-box_btn_updates_pressed");
            moveX(*box->otherBtn_, kUpdateOtherX);
            moveX(*box->cancelBtn_, kUpdateCancelX);
        }
    }

    auto hostView = host->view();
    // The backdrop is a button with no action: it takes every touch that misses the box.
    auto back = std::make_shared<Button>(kBackdrop);
    back->setBackgroundColor(Color::black().withAlpha(0.5));
    // From here on the box counts as shown, and dismissal or the destructor knows which backdrop
    // to take out.
    box->backView_ = back;
    hostView->addSubview(back);

    Size size = box->frame().size;
    // Centres the box on kCenter: 360 by 200 gives x = 512 - 180 = 332 and y = 374 - 100 = 274.
    box->setFrame({kCenter.x - size.width / 2, kCenter.y - size.height / 2, size.width, size.height});
    hostView->insertSubviewAbove(box, back.get());

    box->msgL_->setFont(Font::named("STHeitiJ-Medium", kMessageFontSize));
    return box;
}

void MyAlertView::clickCancelBtn() {
    clicked(MyAlertClickCancel);
}

void MyAlertView::clickOtherBtn() {
    clicked(MyAlertClickOther);
}

// self keeps the box alive to the end, since the delegate or the removal may drop the last other
// owner while this method runs. The delegate is told first, with the box and its tag still in
// place; if it is gone, the box closes all the same.
void MyAlertView::clicked(int type) {
    auto self = std::static_pointer_cast<MyAlertView>(sharedFromThis());
    if (auto d = delegate_.lock()) d->clickAlert(*this, type);
    dismissFromSuperView();
}

// A delegate may call this from clickAlert, before clicked does: the second pass finds backView_
// empty and skips the backdrop. Clearing it also lets a notice be shown again.
void MyAlertView::dismissFromSuperView() {
    if (backView_) {
        backView_->removeFromSuperview();
        backView_.reset();
    }
    removeFromSuperview();
}

} // namespace qelu
