/*
 * Shows a question with one or two buttons over the page and reports the answer to a delegate.
 * showWithMessage takes a new alert from alertView, sets style, delegate, text and tag, and calls
 * show, which fits the label and puts the alert into the key window's first subview. A tap goes
 * through pressed, which calls the delegate with the button's index and then removes the alert.
 * The inner views are set by the builder and used unchecked, so an alert must come from alertView,
 * not from the bare constructor.
 */
#include "src/widgets/MVAlertView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"

namespace qelu {

using namespace kit::ui;

namespace {

// The interface: a dimmed full-screen layer (so the page beneath can't be used while the
// question is open) holding the panel in the middle of the landscape screen.
const Rect kScreen{0, 0, 1024, 768};
constexpr double kButtonY = 136;
constexpr double kButtonHeight = 42;
const Rect kLabelFrame{35, 28, 290, 30};

// Pictures, left edge and width of the two buttons for one style; their top and height are the
// same in both layouts.
struct StyleLayout {
    const char* cancelNormal;
    const char* cancelPressed;
    double cancelX, cancelWidth;
    const char* confirmNormal;
    const char* confirmPressed;
    double confirmX, confirmWidth;
};

// The buttons span 40 to 156 and 204 to 320, with 48 points between them. The confirm picture is
// the same in both states, so pressing it changes nothing on screen.
constexpr StyleLayout kContinuePlay{"prompt-box_btn_quitplay_normal",
                                    "prompt-box_btn_quitplay_pressed",
                                    40,
                                    116,
                                    "promptcontinueplay",
                                    "promptcontinueplay",
                                    204,
                                    116};
constexpr StyleLayout kConfirm{"prompt-box_btn_cancel_normal", "prompt-box_btn_cancel_pressed", 57,  81,
                               "prompt-box_btn_sure_normal",   "prompt-box_btn_sure_pressed",   221, 81};
// Measured in the panel's coordinates: the middle of the lone button, not its left edge.
constexpr double kCancelOnlyCenterX = 180;

void setImages(Button& button, const char* normal, const char* pressed) {
    button.setImage(Image::named(normal), ControlStateNormal);
    button.setImage(Image::named(pressed), ControlStateHighlighted);
}

} // namespace

struct MVAlertViewOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& /*owner*/) {
        auto alert = std::make_shared<MVAlertView>(kScreen);
        // The dimming sits in the background colour and not in the view's own alpha, so the panel
        // on top is not faded with it.
        alert->setBackgroundColor(Color::black().withAlpha(0.4));

        const Size panel = MVAlertView::kPanelSize;
        auto wrap =
            std::make_shared<View>(Rect((kScreen.width() - panel.width) / 2,
                                        (kScreen.height() - panel.height) / 2, panel.width, panel.height));
        auto background = std::make_shared<ImageView>(Rect(0, 0, panel.width, panel.height));
        background->setImage(Image::named("prompt-box_bg")->stretchable(12, 12));
        wrap->addSubview(background);

        auto label = std::make_shared<Label>(kLabelFrame);
        label->setFont(Font::systemFont(18));
        label->setTextColor(Color::rgb255(74, 85, 96));
        label->setTextAlignment(TextAlignment::Center);
        wrap->addSubview(label);

        auto cancel = Button::buttonWithType(ButtonType::Custom);
        cancel->setFrame({kConfirm.cancelX, kButtonY, kConfirm.cancelWidth, kButtonHeight});
        auto confirm = Button::buttonWithType(ButtonType::Custom);
        confirm->setFrame({kConfirm.confirmX, kButtonY, kConfirm.confirmWidth, kButtonHeight});
        // The builder starts from the confirm layout, which is therefore what an alert keeps when
        // setStyle gets a style it doesn't know.
        setImages(*cancel, kConfirm.cancelNormal, kConfirm.cancelPressed);
        setImages(*confirm, kConfirm.confirmNormal, kConfirm.confirmPressed);
        wrap->addSubview(cancel);
        wrap->addSubview(confirm);
        alert->addSubview(wrap);

        // The alert owns the buttons and they own these closures; a strong pointer in them would
        // form a ring and the alert would never be freed.
        std::weak_ptr<MVAlertView> weak = alert;
        cancel->addTarget(
            alert, "cancelButtonPressed:",
            [weak](Control&, const Touch*) {
                if (auto a = weak.lock()) a->cancelButtonPressed();
            },
            ControlEventTouchUpInside);
        confirm->addTarget(
            alert, "confirmButtonPressed:",
            [weak](Control&, const Touch*) {
                if (auto a = weak.lock()) a->confirmButtonPressed();
            },
            ControlEventTouchUpInside);

        alert->wrapView_ = wrap;
        alert->textLabel_ = label;
        alert->cancelButton_ = cancel;
        alert->confirmButton_ = confirm;
        return {{alert}};
    }
};

namespace {
const InterfaceRegistration kRegistration("MVAlertView", &MVAlertViewOutlets::build);
}

MVAlertView::MVAlertView(const Rect& frame) : View(frame) {}

std::shared_ptr<MVAlertView> MVAlertView::alertView() {
    auto alert = std::dynamic_pointer_cast<MVAlertView>(InterfaceBuilder::loadFirst("MVAlertView", nullptr));
    // The registration lives in this file, so the interface is always there; build it
    // directly should the name have been given to another builder meanwhile.
    if (!alert) alert = std::dynamic_pointer_cast<MVAlertView>(MVAlertViewOutlets::build(nullptr).first());
    return alert;
}

std::shared_ptr<MVAlertView> MVAlertView::showWithMessage(std::string message, int style,
                                                          std::weak_ptr<MVAlertViewDelegate> delegate,
                                                          int tag, kit::Value obj) {
    auto alert = alertView();
    alert->setStyle(style);
    alert->setObj(std::move(obj));
    alert->setDelegate(std::move(delegate));
    // The text has to be in place before show, which measures it.
    alert->textLabel_->setText(std::move(message));
    alert->setTag(tag);
    alert->show();
    return alert;
}

// The short form for a plain question: the same steps with the confirm style.
std::shared_ptr<MVAlertView> MVAlertView::showWithMessage(std::string message,
                                                          std::weak_ptr<MVAlertViewDelegate> delegate,
                                                          int tag, kit::Value obj) {
    return showWithMessage(std::move(message), MVAlertStyleConfirm, std::move(delegate), tag, std::move(obj));
}

void MVAlertView::setStyle(int style) {
    // Changes only the horizontal place and the width; top and height stay as the builder set
    // them.
    auto place = [](Button& button, double x, double width) {
        Rect f = button.frame();
        button.setFrame({x, f.y(), width, f.height()});
    };
    switch (style) {
    case MVAlertStyleContinuePlay:
    case MVAlertStyleConfirm: {
        const StyleLayout& s = style == MVAlertStyleContinuePlay ? kContinuePlay : kConfirm;
        setImages(*cancelButton_, s.cancelNormal, s.cancelPressed);
        place(*cancelButton_, s.cancelX, s.cancelWidth);
        setImages(*confirmButton_, s.confirmNormal, s.confirmPressed);
        place(*confirmButton_, s.confirmX, s.confirmWidth);
        break;
    }
    case MVAlertStyleCancelOnly: {
        setImages(*cancelButton_, kConfirm.cancelNormal, kConfirm.cancelPressed);
        place(*cancelButton_, kConfirm.cancelX, kConfirm.cancelWidth);
        setImages(*confirmButton_, kConfirm.confirmNormal, kConfirm.confirmPressed);
        place(*confirmButton_, kConfirm.confirmX, kConfirm.confirmWidth);
        // The centre is read after the button got its width. At 81 points wide and centred on 180,
        // it starts at 139.5.
        Point c = cancelButton_->center();
        cancelButton_->setCenter({kCancelOnlyCenterX, c.y});
        // No style shows this button again, so setStyle expects a fresh alert, which is what
        // showWithMessage gives it.
        confirmButton_->setHidden(true);
        break;
    }
    default:
        break;
    }
}

// Lets a long message grow over several lines, then centres the label in the panel. Text that fits
// one line keeps the builder's frame size.
void MVAlertView::adjustLabel() {
    Label& label = *textLabel_;
    // Measured with the label's own font and the same character wrapping it gets below; with other
    // settings the lines would break elsewhere and not fit the measured size.
    Size measured = sizeOfText(label.text(), label.font(), kMaxMessageSize, LineBreakMode::CharWrap);
    if (measured.height > kOneLineHeight) {
        Rect f = label.frame();
        label.setFrame({f.origin, measured});
        // Zero lifts the limit on the number of lines.
        label.setNumberOfLines(0);
        label.setLineBreakMode(LineBreakMode::CharWrap);
    }
    Rect f = label.frame();
    // Only x changes. In a panel 360 wide, for example, a label of 290 goes to (360 - 290) / 2 =
    // 35.
    label.setFrame({(wrapView_->frame().width() - f.width()) / 2, f.y(), f.width(), f.height()});
}

void MVAlertView::show() {
    adjustLabel();
    auto window = keyWindow();
    // Without a key window, or with an empty one, nothing is shown and no error is reported;
    // showWithMessage still returns the alert.
    if (!window || window->subviews().empty()) return;
    // The parent now holds a reference, so the alert lives on even if the caller drops the
    // returned pointer.
    window->subviews().front()->addSubview(sharedFromThis());
}

void MVAlertView::dismiss() {
    removeFromSuperview();
}

void MVAlertView::cancelButtonPressed() {
    // Delegates tell the buttons apart by these indexes: 0 for cancel, 1 for confirm. In the
    // cancel-only style the confirm button is hidden, so a tap brings 0.
    pressed(0);
}

void MVAlertView::confirmButtonPressed() {
    pressed(1);
}

void MVAlertView::pressed(int buttonIndex) {
    // The delegate may drop its last reference to us from the callback.
    auto self = std::static_pointer_cast<MVAlertView>(sharedFromThis());
    // A delegate that went away while the dialog was up is simply not called.
    if (auto d = delegate_.lock()) d->alertView(*this, buttonIndex);
    // Comes after the callback, so the delegate sees the alert still in place with its tag. If it
    // opens another alert from there, only this one is removed.
    dismiss();
}

} // namespace qelu
