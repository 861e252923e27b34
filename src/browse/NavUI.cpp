#include "src/browse/NavUI.h"

#include "src/protocol/Tools.h"

#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"

#include <string>

namespace qelu {

using namespace kit::ui;

namespace {
const InterfaceRegistration kRegistration("NavUI", &NavUI::interface);
}

NavUI::NavUI(const Rect& frame) : View(frame) {
    // It lies over the home page's bottom row: taps go through to the page.
    setUserInteractionEnabled(false);
}

InterfaceObjects NavUI::interface(const std::shared_ptr<Responder>&) {
    auto strip = std::make_shared<NavUI>(kFrame);
    auto background = std::make_shared<ImageView>(Rect{{0, 0}, kFrame.size});
    background->setImage(Image::named("nav_ui_bg"));
    strip->addSubview(background);
    for (int i = 0; i < 4; ++i) {
        auto dot = std::make_shared<ImageView>(Rect{kDotXs[i], kDotY, kDotSize.width, kDotSize.height});
        dot->setImage(Image::named("nav_ui_dot"));
        strip->dots_[i] = dot;
        strip->addSubview(dot);
    }
    strip->select_ = std::make_shared<ImageView>(Rect{kDotXs[0], kDotY, kDotSize.width, kDotSize.height});
    strip->select_->setImage(Image::named("nav_ui_select"));
    strip->addSubview(strip->select_);
    return {{strip}};
}

std::shared_ptr<NavUI> NavUI::fromInterface(const std::shared_ptr<Responder>& owner) {
    (void)kRegistration;
    auto strip = std::dynamic_pointer_cast<NavUI>(InterfaceBuilder::loadFirst("NavUI", owner));
    return strip ? strip : std::static_pointer_cast<NavUI>(interface(owner).first());
}

void NavUI::freshUI(int index) {
    selectnumber_ = index;
    const std::string key = std::to_string(index);
    layer().removeAllAnimations();
    layer().removeAnimationForKey(key);
    if (index >= 0 && index < 4) Tools::animationWith(select_, dots_[index]->frame().origin);
    auto self = std::static_pointer_cast<NavUI>(sharedFromThis());
    layer().addAnimation(
        Tools::animationOpen("opacity", std::weak_ptr<LayerAnimationDelegate>(self), 1, 0, int(kFadeSeconds)),
        key);
}

void NavUI::animationDidStop(LayerAnimation& animation, bool finished) {
    // A later freshUI (or the root's own show under the same key) replaces the fade: only the
    // fade of the page shown last takes the strip away.
    if (!finished) return;
    if (layer().animationForKey(std::to_string(selectnumber_)).get() != &animation) return;
    removeFromSuperview();
}

} // namespace qelu
