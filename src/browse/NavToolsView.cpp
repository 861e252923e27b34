/*
 * Builds the menu panel: a transparent view holding the bar image, three entry buttons and the
 * switch, of which only the switch starts visible. The panel is normally made by the interface
 * loader through the registered builder, and fromInterface calls that builder itself when the
 * loader yields no such panel. Buttons get their images here but no actions, and the entries all
 * start at the same origin, so they need laying out before they are unhidden.
 */
#include "src/browse/NavToolsView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"

namespace qelu {

using namespace kit::ui;

namespace {

// The base name yields both pictures: "nav_tools_btn_my" loads "nav_tools_btn_my_normal" and
// "nav_tools_btn_my_pressed", so a new button needs both images.
std::shared_ptr<Button> makeButton(const Rect& frame, const std::string& base) {
    auto b = Button::buttonWithType(ButtonType::Custom);
    b->setFrame(frame);
    b->setImage(Image::named(base + "_normal"), ControlStateNormal);
    b->setImage(Image::named(base + "_pressed"), ControlStateHighlighted);
    return b;
}

const InterfaceRegistration kRegistration("NavToolsView", &NavToolsView::interface);

} // namespace

NavToolsView::NavToolsView(const Rect& frame) : View(frame) {}

InterfaceObjects NavToolsView::interface(const std::shared_ptr<Responder>&) {
    auto view = std::make_shared<NavToolsView>(kFrame);
    view->setBackgroundColor(Color::clear());
    // The bar lies under the buttons and shows only while the menu is open.
    view->background_ = std::make_shared<ImageView>(kBackgroundFrame);
    view->background_->setImage(Image::named("nav_tools_bg"));
    view->background_->setHidden(true);
    view->addSubview(view->background_);
    const Rect entry{{0, 0}, kEntrySize};
    view->myButton_ = makeButton(entry, "nav_tools_btn_my");
    view->offlineButton_ = makeButton(entry, "nav_tools_btn_offline");
    view->moreButton_ = makeButton(entry, "nav_tools_btn_more");
    for (const auto& b : {view->myButton_, view->offlineButton_, view->moreButton_}) {
        b->setHidden(true);
        view->addSubview(b);
    }
    view->switchButton_ = makeButton(kSwitchFrame, "nav_tools_btn_switch");
    // Added last, so the switch lies above the entries, whose starting frames overlap its own.
    view->addSubview(view->switchButton_);
    return {{view}};
}

std::shared_ptr<NavToolsView> NavToolsView::fromInterface() {
    (void)kRegistration;
    auto view = std::dynamic_pointer_cast<NavToolsView>(InterfaceBuilder::loadFirst("NavToolsView", nullptr));
    return view ? view : std::static_pointer_cast<NavToolsView>(interface(nullptr).first());
}

} // namespace qelu
