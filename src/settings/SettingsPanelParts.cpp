/*
 * Paints a settings panel's patterned background and puts styled labels on it; addTitle is addLine
 * with the title's fixed frame, size and colour, so both kinds of label are made in one place.
 */
#include "src/settings/SettingsPanelParts.h"

#include "src/protocol/Tools.h"

#include "kit/ui/Image.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace qelu::settings_panel {

using namespace kit::ui;

void paintBackground(View& panel) {
    panel.setBackgroundColor(Color::pattern(Image::named("more_bg")));
}

std::shared_ptr<Label> addTitle(View& panel, const std::string& text) {
    auto title = addLine(panel, kTitleFrame, text, kTitleSize, kTitleColor);
    return title;
}

std::shared_ptr<Label> addLine(View& panel, const Rect& frame, const std::string& text, double size,
                               const Color& color) {
    auto label = std::make_shared<Label>(frame);
    label->setText(text);
    label->setFont(Tools::fontWithHeitiMediumSize(size));
    label->setTextColor(color);
    label->setBackgroundColor(Color::clear());
    panel.addSubview(label);
    // The panel shows this same label, so the caller can change its text later.
    return label;
}

} // namespace qelu::settings_panel
