/*
 * Adds a progress overlay to the view, switches it to text mode and returns it for the caller to
 * adjust.
 */
#include "src/protocol/TextHUD.h"

#include "kit/ui/ProgressHUD.h"

namespace qelu {

std::shared_ptr<kit::ui::ProgressHUD> showTextHUD(kit::ui::View& view, const std::string& text) {
    auto hud = kit::ui::ProgressHUD::showHUDAddedTo(view, true);
    hud->setMode(kit::ui::ProgressHUDMode::Text);
    hud->setLabelText(text);
    hud->margin = 10;
    hud->yOffset = 80;
    return hud;
}

} // namespace qelu
