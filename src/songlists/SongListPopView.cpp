/*
 * Builds the song-list strip in code and registers the builder under the name that fromInterface
 * loads. The builder stacks the shelf picture, the nine slots and the close button, in that order.
 * It fills the view's private slots_ and closeButton_ as a friend, so a view made with the
 * constructor alone has null slots and no close button. The parts inside a slot are reached by
 * tag, which makes the tags a contract with whoever fills them.
 */
#include "src/songlists/SongListPopView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Font.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"

namespace qelu {

using namespace kit::ui;

namespace {
// The strip: its shelf picture fills it; the slots sit on the shelf, the close button above
// the last slot's corner.
constexpr double kSlotY = 22;
// The pitch equals the slot width, so the slots touch without gaps: slot 8 runs from 895 to 1005
// in the strip of 1024. The drag's hit test relies on the same start and pitch.
constexpr double kSlotX = 15, kSlotPitch = 110;
constexpr double kSlotWidth = 110, kSlotHeight = 110;
// Inside a slot.
const Rect kSlotButtonFrame{5, 0, 100, 100};
const Rect kNameFrame{10, 58, 90, 20};
const Rect kCountFrame{10, 78, 90, 16};
const Rect kPlayFrame{33, 10, 44, 44};
const Rect kMarkFrame{78, 4, 24, 24};
const Rect kCloseFrame{988, 0, 30, 30};

// The code that fills the slots looks its views up by these numbers, so a change here must be made
// there too.
constexpr int kNameTag = 30, kCountTag = 36, kSlotButtonTag = 800, kPlayTag = 801, kMarkBase = 1000,
              kCloseTag = 20;

std::shared_ptr<Label> makeLabel(const Rect& frame, int tag, double size, const Color& color) {
    auto label = std::make_shared<Label>(frame);
    label->setTag(tag);
    label->setFont(Font::systemFont(size));
    label->setTextColor(color);
    label->setTextAlignment(TextAlignment::Center);
    label->setBackgroundColor(Color::clear());
    label->setUserInteractionEnabled(false);
    return label;
}

std::shared_ptr<View> makeSlot(int index) {
    auto slot = std::make_shared<View>(Rect(kSlotX + kSlotPitch * index, kSlotY, kSlotWidth, kSlotHeight));
    // Tap handlers read this tag from a button's parent to learn which slot was hit; the buttons
    // must therefore stay direct children of the slot.
    slot->setTag(index);
    slot->setBackgroundColor(Color::clear());

    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(kSlotButtonFrame);
    button->setTag(kSlotButtonTag);
    button->setBackgroundImage(Image::named("shortcut_btn_menu_site"), ControlStateNormal);
    slot->addSubview(button);

    // The labels lie over the slot button and take no touches, so a tap on the text still reaches
    // the button.
    slot->addSubview(makeLabel(kNameFrame, kNameTag, 14, Color::whiteColor()));
    slot->addSubview(makeLabel(kCountFrame, kCountTag, 12, Color::rgb255(190, 196, 204)));

    auto play = Button::buttonWithType(ButtonType::Custom);
    play->setFrame(kPlayFrame);
    play->setTag(kPlayTag);
    play->setImage(Image::named("shortcut_btn_play_normal"), ControlStateNormal);
    play->setImage(Image::named("shortcut_btn_play_pressed"), ControlStateHighlighted);
    play->setHidden(true);
    // Added after the slot button, so that where the two overlap a visible play button gets the
    // tap.
    slot->addSubview(play);

    auto mark = std::make_shared<ImageView>(kMarkFrame);
    mark->setTag(kMarkBase + index);
    mark->setImage(Image::named("shortcut_icon_added"));
    mark->setUserInteractionEnabled(false);
    mark->setHidden(true);
    slot->addSubview(mark);
    return slot;
}
} // namespace

struct SongListPopViewOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& /*owner*/) {
        auto popup =
            std::make_shared<SongListPopView>(Rect(0, 0, SongListPopView::kWidth, SongListPopView::kHeight));
        popup->setBackgroundColor(Color::clear());
        auto shelf =
            std::make_shared<ImageView>(Rect(0, 0, SongListPopView::kWidth, SongListPopView::kHeight));
        shelf->setImage(Image::named("shortcut_bg"));
        shelf->setUserInteractionEnabled(false);
        // The shelf goes in first to lie beneath everything else.
        popup->addSubview(shelf);
        for (int i = 0; i < SongListPopView::kSlots; ++i) {
            popup->slots_[std::size_t(i)] = makeSlot(i);
            popup->addSubview(popup->slots_[std::size_t(i)]);
        }
        auto close = Button::buttonWithType(ButtonType::Custom);
        close->setFrame(kCloseFrame);
        close->setTag(kCloseTag);
        close->setImage(Image::named("shortcut_btn_close_normal"), ControlStateNormal);
        close->setImage(Image::named("shortcut_btn_close_pressed"), ControlStateHighlighted);
        popup->closeButton_ = close;
        popup->addSubview(close);
        return {{popup}};
    }
};

namespace {
// Registers the builder while the program's static objects are set up, before a popup is asked
// for.
const InterfaceRegistration kRegistration(SongListPopView::kNibName, &SongListPopViewOutlets::build);
} // namespace

SongListPopView::SongListPopView(const Rect& frame) : View(frame) {}

std::shared_ptr<SongListPopView> SongListPopView::fromInterface(const std::shared_ptr<Responder>& owner) {
    auto view = std::dynamic_pointer_cast<SongListPopView>(InterfaceBuilder::loadFirst(kNibName, owner));
    // Should the loaded interface be missing or of another type, the strip is built directly.
    if (!view)
        view = std::dynamic_pointer_cast<SongListPopView>(SongListPopViewOutlets::build(owner).first());
    return view;
}

} // namespace qelu
