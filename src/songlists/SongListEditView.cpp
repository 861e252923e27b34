/*
 * Runs the dialog that names a new song list or renames an existing one, and hands the accepted
 * name to its opener. interface() builds the views, songlistEditView() wires the buttons, and
 * show() fills the field, so songlist_, if there is one, must be set before show(). Each edit
 * checks the name again and shows or hides the error label, whose visibility confirm() also reads
 * as a veto. Both buttons end in dismiss(), so the cancel block runs after a successful confirm
 * too.
 */
#include "src/songlists/SongListEditView.h"

#include "src/model/SongList.h"
#include "src/protocol/Tools.h"
#include "src/songlists/SongListManager.h"
#include "src/widgets/OverlayView.h"

#include "kit/base/Text.h"
#include "kit/device/Device.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"

#include <algorithm>
#include <vector>

namespace qelu {

using namespace kit::ui;

namespace {

// The interface "SongListEditView": the panel, the title, the name field on its well, the
// error line under it and the two buttons.
const Rect kTitleFrame{0, 30, 424, 30};
// Centred in the title's width of 424: 42 + 340 leaves 42 on the right. The buttons are balanced
// likewise, with 111 outside each and 40 between them.
const Rect kFieldFrame{42, 96, 340, 44};
const Rect kErrorFrame{42, 148, 340, 22};
const Rect kCancelFrame{111, 226, 81, 42};
const Rect kConfirmFrame{232, 226, 81, 42};
const Size kInsetSize{8, 34};
const Color kErrorColor = Color::rgb255(222, 133, 1);
// Alpha is a fraction from 0 to 1, unlike the other parts. The .0 matters: 146 / 255 in integers
// is 0, which would make the overlay invisible.
const Color kOverlayColor = Color::rgb255(0, 0, 0, 146.0 / 255);

// Ties the name to the builder function during static initialisation, so that InterfaceBuilder can
// find it by name.
const InterfaceRegistration kRegistration("SongListEditView", &SongListEditView::interface);

std::shared_ptr<Button> makeButton(const Rect& frame, const char* normal, const char* pressed) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setFrame(frame);
    b->setImage(Image::named(normal), ControlStateNormal);
    b->setImage(Image::named(pressed), ControlStateHighlighted);
    return b;
}

std::vector<std::shared_ptr<SongList>> loadedSongLists() {
    return SongListManager::sharedInstance()->songlists();
}

// Length is counted in UTF-16 units, not bytes: 歌单 counts as 2 although it takes 6 bytes in UTF-8.
// The empty name is refused here, while textDidChange() lets it pass.
bool isWellFormed(const std::string& name) {
    const std::size_t units = kit::text::utf16Length(name);
    return units >= 1 && units <= SongListEditView::kMaxNameLength && !Tools::stringContainsEmoji(name);
}

} // namespace

// Creates no label, field or button. setStyle() and show() use those without a null check, so make
// dialogs through songlistEditView().
SongListEditView::SongListEditView(const Rect& frame) : View(frame) {}

SongListEditView::~SongListEditView() = default;

InterfaceObjects SongListEditView::interface(const std::shared_ptr<Responder>&) {
    auto dialog = std::make_shared<SongListEditView>(Rect{{0, 0}, kSize});
    dialog->setBackgroundColor(Color::clear());
    auto panel = std::make_shared<ImageView>(Rect{{0, 0}, kSize});
    panel->setImage(Image::named("songlist_edit_bg"));
    // Added first so that it lies behind everything else; the well goes in before the text field
    // for the same reason.
    dialog->addSubview(panel);

    dialog->titleLabel_ = std::make_shared<Label>(kTitleFrame);
    dialog->titleLabel_->setText(kCreateTitle);
    dialog->titleLabel_->setFont(Tools::fontWithHeitiMediumSize(22));
    dialog->titleLabel_->setTextColor(Color::rgb255(48, 51, 59));
    dialog->titleLabel_->setTextAlignment(TextAlignment::Center);
    dialog->titleLabel_->setBackgroundColor(Color::clear());
    dialog->addSubview(dialog->titleLabel_);

    auto well = std::make_shared<ImageView>(kFieldFrame);
    well->setImage(Image::named("songlist_edit_input_bg"));
    dialog->addSubview(well);
    dialog->textField_ = std::make_shared<TextField>(kFieldFrame);
    dialog->textField_->setFont(Font::systemFont(18));
    dialog->textField_->textColor = Color::rgb255(48, 51, 59);
    dialog->addSubview(dialog->textField_);

    dialog->errorLabel_ = std::make_shared<Label>(kErrorFrame);
    dialog->errorLabel_->setFont(Font::systemFont(14));
    dialog->errorLabel_->setBackgroundColor(Color::clear());
    // Must start hidden, because confirm() refuses for as long as this label is visible.
    dialog->errorLabel_->setHidden(true);
    dialog->addSubview(dialog->errorLabel_);

    dialog->cancelButton_ =
        makeButton(kCancelFrame, "prompt-box_btn_cancel_normal", "prompt-box_btn_cancel_pressed");
    dialog->confirmButton_ =
        makeButton(kConfirmFrame, "prompt-box_btn_create_normal", "prompt-box_btn_create_pressed");
    dialog->addSubview(dialog->cancelButton_);
    dialog->addSubview(dialog->confirmButton_);
    return {{dialog}};
}

std::shared_ptr<SongListEditView> SongListEditView::songlistEditView() {
    (void)kRegistration;
    auto dialog =
        std::dynamic_pointer_cast<SongListEditView>(InterfaceBuilder::loadFirst("SongListEditView", nullptr));
    // Covers a lookup that finds nothing or an object of another type: the cast then gives null
    // and the dialog is built directly.
    if (!dialog) dialog = std::static_pointer_cast<SongListEditView>(interface(nullptr).first());
    // The dialog owns its buttons and they own these handlers, so a strong pointer in a handler
    // would form a cycle and the dialog would never be freed.
    std::weak_ptr<SongListEditView> weak = dialog;
    auto wire = [&](const std::shared_ptr<Button>& button, const char* name, void (SongListEditView::*fn)()) {
        button->addTarget(
            weak, name,
            [weak, fn](Control&, const Touch*) {
                if (auto self = weak.lock()) ((*self).*fn)();
            },
            ControlEventTouchUpInside);
    };
    wire(dialog->confirmButton_, "confirm:", &SongListEditView::confirm);
    wire(dialog->cancelButton_, "cancel:", &SongListEditView::cancel);
    return dialog;
}

// Style 0 means create and any other value rename, but this changes only title and button images.
// Whether the dialog acts as a rename depends on songlist_, so the two must be set to agree.
void SongListEditView::setStyle(int style) {
    const bool create = style == 0;
    titleLabel_->setText(create ? kCreateTitle : kRenameTitle);
    confirmButton_->setImage(
        Image::named(create ? "prompt-box_btn_create_normal" : "prompt-box_btn_sure_normal"),
        ControlStateNormal);
    confirmButton_->setImage(
        Image::named(create ? "prompt-box_btn_create_pressed" : "prompt-box_btn_sure_pressed"),
        ControlStateHighlighted);
}

void SongListEditView::setCancelBlock(CancelBlock cancel, OkBlock ok) {
    cancelBlock_ = std::move(cancel);
    okBlock_ = std::move(ok);
}

// Order matters: the keyboard observer and the text must be in place before
// becomeFirstResponder(), which can bring up the keyboard and start the check in
// textFieldDidBeginEditing().
void SongListEditView::show() {
    auto self = std::static_pointer_cast<SongListEditView>(sharedFromThis());
    std::weak_ptr<SongListEditView> weak = self;
    textField_->addTarget(
        weak, "textDidChange:",
        [weak](Control&, const Touch*) {
            if (auto dialog = weak.lock()) dialog->textDidChange();
        },
        ControlEventEditingChanged);
    textField_->setDelegate(std::weak_ptr<TextFieldDelegate>(self));
    // The number means nothing; the pointer serves as the observer's identity, and each show()
    // replaces it with a new one.
    keyboardObservation_ = std::make_shared<int>(0);
    kit::NotificationCenter::defaultCenter().addObserver(keyboardObservation_,
                                                         KeyboardWillChangeFrameNotification, nullptr,
                                                         [weak](const kit::Notification& n) {
                                                             if (auto dialog = weak.lock())
                                                                 dialog->keyboardChange(n);
                                                         });

    textField_->setLeftView(std::make_shared<View>(Rect{{0, 0}, kInsetSize}), TextFieldViewMode::Always);
    textField_->setRightView(std::make_shared<View>(Rect{{0, 0}, kInsetSize}), TextFieldViewMode::Always);
    // A new list gets a default name built from the number of loaded lists, 4 for four lists. That
    // name may already be taken, which the checks on the field catch.
    if (songlist_)
        textField_->setText(songlist_->name.value_or(""));
    else
        textField_->setText(kit::text::format(kDefaultNameFormat, int(loadedSongLists().size())));
    errorLabel_->setTextColor(kErrorColor);
    setFrame({kOrigin, frame().size});
    textField_->becomeFirstResponder();
    OverlayView::showWith(self, kOverlayColor);
}

bool SongListEditView::isSongListNameAvailable(const std::string& name) const {
    // Renaming, the lists bearing the list's own name are skipped: keeping it is allowed.
    const std::optional<std::string> own = songlist_ ? songlist_->name : std::nullopt;
    const auto lists = loadedSongLists();
    // The comparison is exact, so Rock and rock differ. With lists A and B, renaming A accepts A
    // and refuses B; when creating, own is empty and both are refused.
    return std::none_of(lists.begin(), lists.end(), [&](const std::shared_ptr<SongList>& list) {
        return list && list->name != own && list->name == name;
    });
}

void SongListEditView::showError(const char* text) {
    errorLabel_->setText(text);
    errorLabel_->setHidden(false);
}

// An emptied field hides the error, since its length is not over the limit; confirm() is where the
// empty name is turned down.
void SongListEditView::textDidChange() {
    const std::string& name = textField_->text();
    if (kit::text::utf16Length(name) > kMaxNameLength || Tools::stringContainsEmoji(name))
        showError(kFormatError);
    else if (isSongListNameAvailable(name))
        errorLabel_->setHidden(true);
    else
        showError(kTakenError);
}

// Only raises the error and never clears it; it is there for the prefilled name, which no edit has
// checked yet.
void SongListEditView::textFieldDidBeginEditing(TextField& field) {
    if (!isSongListNameAvailable(field.text())) showError(kTakenError);
}

void SongListEditView::confirm() {
    const std::string name = textField_->text();
    if (!isWellFormed(name)) {
        showError(kFormatError);
        return;
    }
    // Gives no message of its own: the edit callbacks put up the one for a taken name.
    if (!isSongListNameAvailable(name) || !errorLabel_->isHidden()) return;
    kit::Analytics::shared().event(songlist_ ? kRenameEvent : kCreateEvent);
    // The dialog may go with its opener's answer: keep it for the close.
    auto keep = sharedFromThis();
    if (okBlock_) okBlock_({{kNameKey, kit::Value(name)}});
    dismiss();
}

void SongListEditView::cancel() {
    dismiss();
}

// The block may release the last outside reference to the dialog, which would destroy cancelBlock_
// while it is still running; keep prevents that.
void SongListEditView::dismiss() {
    auto keep = sharedFromThis();
    if (cancelBlock_) cancelBlock_();
    OverlayView::dismiss();
}

void SongListEditView::keyboardChange(const kit::Notification& n) {
    auto keyboard = keyboardFrame(n, true);
    if (!keyboard) keyboard = keyboardFrame(n, false);
    // The keyboard's frame is in the portrait space: its visible height in landscape comes
    // from its x and width by the side the device is turned to.
    auto heightFor = [&](int orientation) -> std::optional<double> {
        // Reads keyboard unchecked, so call it only when a frame was found. With a screen height
        // of 768, orientation 3 with x 0 and width 352 gives 352, and orientation 4 with x 416
        // also gives 352.
        if (orientation == 3) return keyboard->x() + keyboard->width();
        if (orientation == 4) return kScreenHeight - keyboard->x();
        return std::nullopt;
    };
    double k = 0;
    if (keyboard) {
        const auto& device = kit::Device::current();
        auto visible = heightFor(device.orientation());
        // A device lying flat or upright matches neither side, so the interface's orientation
        // decides; if that fails too, the height counts as 0.
        if (!visible) visible = heightFor(device.interfaceOrientation());
        k = visible.value_or(0);
    }
    const Rect f = frame();
    // Rests the dialog's lower edge on the keyboard: screen 768, keyboard 352 and dialog 300 give
    // y 116, if the cap is no lower than 352. A height of 0, or one filling the screen, sends it
    // back to kOrigin.
    const Rect target =
        k > 0 && k < kScreenHeight
            ? Rect{f.x(), kScreenHeight - std::min(k, kMaxKeyboardHeight) - f.height(), f.width(), f.height()}
            : Rect{kOrigin, f.size};
    // The block captures target by reference, so it must not outlive this call.
    ViewAnimation::animate(kMoveSeconds, [&] { setFrame(target); });
}

} // namespace qelu
