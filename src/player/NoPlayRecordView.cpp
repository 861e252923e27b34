/*
 * Lays out a fixed-size picture over a button on a clear background and passes the button's tap to
 * the callback given at construction.
 */
#include "src/player/NoPlayRecordView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"

namespace qelu {

using namespace kit::ui;

namespace {
// Centred across the width: 40 points stay free on both sides of 157, which makes 237.
const Rect kTextFrame{40, 18, 157, 113};
const Rect kButtonFrame{0, 190, 237, 51};
} // namespace

NoPlayRecordView::NoPlayRecordView(std::function<void()> action) : View(Rect{0, 0, kWidth, kHeight}) {
    setBackgroundColor(Color::clear());
    text_ = std::make_shared<ImageView>(kTextFrame);
    text_->setImage(Image::named("text_noplayrecords"));
    addSubview(text_);

    button_ = Button::buttonWithType(ButtonType::Custom);
    button_->setFrame(kButtonFrame);
    button_->setImage(Image::named("noplayrecords_btn_normal"));
    button_->setImage(Image::named("noplayrecords_btn_pressed"), ControlStateHighlighted);
    // The view keeps the callback inside the button's handler. An empty one is allowed, since
    // calling it unchecked would throw.
    button_->addAction(ControlEventTouchUpInside, [action = std::move(action)](Control&, const Touch*) {
        if (action) action();
    });
    addSubview(button_);
}

NoPlayRecordView::~NoPlayRecordView() = default;

} // namespace qelu
