/*
 * Builds a fixed-size placeholder in two steps, the constructor and then initWithTarget, which
 * adds the picture and a button running the caller's action.
 */
#include "src/widgets/NoContentView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"

namespace qelu {

using namespace kit::ui;

NoContentView::NoContentView() : View(Rect{{0, 0}, kSize}) {}

std::shared_ptr<NoContentView> NoContentView::noContentViewWithTarget(std::weak_ptr<const void> target,
                                                                      std::function<void()> action) {
    auto view = std::make_shared<NoContentView>();
    view->initWithTarget(std::move(target), std::move(action));
    return view;
}

void NoContentView::initWithTarget(std::weak_ptr<const void> target, std::function<void()> action) {
    setBackgroundColor(Color::clear());
    // The picture hangs from the top edge, centred across.
    imageView_ = std::make_shared<ImageView>(Image::named(kPicture));
    const Size picture = imageView_->frame().size;
    // A centre at half the picture's own height puts its top edge at 0; x is 237 / 2 = 118.5.
    imageView_->setCenter({kSize.width / 2, picture.height / 2});
    addSubview(imageView_);

    refresh_ = Button::buttonWithType(ButtonType::Custom);
    refresh_->setFrame(kRefreshFrame);
    refresh_->setImage(Image::named(kRefreshNormal), ControlStateNormal);
    refresh_->setImage(Image::named(kRefreshPressed), ControlStateHighlighted);
    // The button keeps the action, so an action that captures its target strongly would keep that
    // target alive despite the weak pointer.
    refresh_->addTarget(
        std::move(target), "noContentAction",
        [action = std::move(action)](Control&, const Touch*) {
            // Calling an empty std::function throws, so the test lets callers pass no action.
            if (action) action();
        },
        ControlEventTouchUpInside);
    addSubview(refresh_);
}

} // namespace qelu
