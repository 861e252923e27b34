// The common 2-second toast.

#include "src/protocol/TextHUD.h"
#include "src/protocol/Tools.h"

#include "kit/ui/ProgressHUD.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace qelu {

void Tools::showToast(std::string_view text, const std::shared_ptr<kit::ui::View>& view) {
    if (text.empty() || text == " " || !view) return;
    using kit::ui::ProgressHUD;
    // A new toast replaces the one before it, on this view and on the window.
    ProgressHUD::hideAllHUDsForView(*view, false);
    if (auto window = kit::ui::keyWindow()) ProgressHUD::hideAllHUDsForView(*window, false);

    auto hud = showTextHUD(*view, std::string(text));
    hud->passThroughTouches = true;
    hud->removeFromSuperViewOnHide = true;
    hud->hide(true, 2.0);
}

void Tools::showToastInWindow(std::string_view text) {
    showToast(text, kit::ui::keyWindow());
}

void Tools::cancelToastInWindow() {
    if (auto window = kit::ui::keyWindow()) kit::ui::ProgressHUD::hideAllHUDsForView(*window, false);
}

} // namespace qelu
