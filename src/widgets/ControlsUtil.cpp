/*
 * Makes ready-configured views, labels and buttons, and one-colour images. The functions are
 * independent and leave adding the result to a parent to the caller. The two button makers differ
 * in what they set: one a title over background images, the other just the images on a clear
 * background. The only state kept between calls is the image cache behind imageFromColor.
 */
#include "src/widgets/ControlsUtil.h"

#include "kit/base/Shared.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/Label.h"

#include <map>

namespace qelu {

using namespace kit::ui;

namespace {

// Pictures by cache key. The colour is not part of the key, so callers need a different key for
// each colour.
struct ColorImageCache {
    std::map<std::string, std::shared_ptr<const Image>> images;
};

// An empty weak pointer and one whose object is already gone both count as no target.
bool hasTarget(const std::weak_ptr<const void>& target) {
    return !target.expired();
}

} // namespace

std::shared_ptr<View> ControlsUtil::viewWithFrame(const Rect& frame, const Color& bgColor) {
    auto view = std::make_shared<View>(frame);
    view->setBackgroundColor(bgColor);
    return view;
}

// Alignment and number of lines are not set here; a caller that needs others than the label's own
// defaults sets them afterwards.
std::shared_ptr<Label> ControlsUtil::labelWithFrame(const Rect& frame, const std::string& text,
                                                    const Color& textColor, const Font& font,
                                                    const Color& bgColor) {
    auto label = std::make_shared<Label>(frame);
    label->setText(text);
    label->setFont(font);
    label->setTextColor(textColor);
    label->setBackgroundColor(bgColor);
    return label;
}

std::shared_ptr<Button> ControlsUtil::buttonWithFrameTitle(const Rect& frame, const std::string& title,
                                                           const Font& font, const Color& titleColorNormal,
                                                           std::shared_ptr<const Image> bgImageNormal,
                                                           std::shared_ptr<const Image> bgImageHighlighted,
                                                           std::weak_ptr<const void> target,
                                                           Control::Action touchAction) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(frame);
    button->setTitle(title, ControlStateNormal);
    button->setTitleColor(titleColorNormal, ControlStateNormal);
    button->setTitleFont(font);
    button->setBackgroundImage(std::move(bgImageNormal), ControlStateNormal);
    button->setBackgroundImage(std::move(bgImageHighlighted), ControlStateHighlighted);
    // An action without a live target, or a target without an action, leaves the button unwired.
    // The test is made once, at creation, and must come before the target is moved away.
    if (hasTarget(target) && touchAction)
        button->addTarget(std::move(target), "touchAction", std::move(touchAction),
                          ControlEventTouchUpInside);
    return button;
}

std::shared_ptr<Button> ControlsUtil::buttonWithFrameImage(const Rect& frame,
                                                           std::shared_ptr<const Image> imageNormal,
                                                           std::shared_ptr<const Image> imageHighlighted,
                                                           std::weak_ptr<const void> target,
                                                           Control::Action touchAction) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setBackgroundColor(Color::clear());
    button->setFrame(frame);
    button->setImage(std::move(imageNormal), ControlStateNormal);
    button->setImage(std::move(imageHighlighted), ControlStateHighlighted);
    // The action is registered under the fixed name "touchAction" whatever it does, so that is the
    // name to use when removing it.
    if (hasTarget(target) && touchAction)
        button->addTarget(std::move(target), "touchAction", std::move(touchAction),
                          ControlEventTouchUpInside);
    return button;
}

std::shared_ptr<const Image> ControlsUtil::imageFromColor(const Color& color,
                                                          const std::optional<std::string>& cacheKey) {
    auto cache = kit::shared<ColorImageCache>();
    if (cacheKey) {
        if (auto it = cache->images.find(*cacheKey); it != cache->images.end()) return it->second;
    }
    // Reached without a key or on the first use of one. Calls without a key make a new picture
    // each time and leave the cache alone.
    std::shared_ptr<const Image> image = Image::withColor(color, {1, 1});
    if (cacheKey) cache->images.emplace(*cacheKey, image);
    return image;
}

} // namespace qelu
