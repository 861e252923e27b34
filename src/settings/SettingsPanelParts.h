#pragma once
// What the settings page's own panels (account, about, rating) are built from, so they look
// like the page's other panels: the dark warm background, the title in the accent colour at
// the top left, and lines of text in the panel's light colour.

#include "kit/ui/Color.h"
#include "kit/ui/Geometry.h"

#include <memory>
#include <string>

namespace kit::ui {
class Label;
class View;
} // namespace kit::ui

namespace qelu::settings_panel {

inline const kit::ui::Rect kTitleFrame{36, 22, 300, 30};
inline constexpr double kTitleSize = 23;
inline const kit::ui::Color kTitleColor = kit::ui::Color::rgb255(232, 155, 40);
inline const kit::ui::Color kTextColor = kit::ui::Color::rgb255(243, 223, 204);
inline const kit::ui::Color kNoteColor = kit::ui::Color::rgb255(196, 182, 169);

// Gives the panel the settings background.
void paintBackground(kit::ui::View& panel);
// The title label, added to the panel (its font is set by the panel's initUI).
std::shared_ptr<kit::ui::Label> addTitle(kit::ui::View& panel, const std::string& text);
// A left-aligned line of text in the given colour.
std::shared_ptr<kit::ui::Label> addLine(kit::ui::View& panel, const kit::ui::Rect& frame,
                                        const std::string& text, double size,
                                        const kit::ui::Color& color = kTextColor);

} // namespace qelu::settings_panel
